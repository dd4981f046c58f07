// The pty harness against programs whose behaviour is known: the shell, cat and a small
// helper that performs one terminal action per argument.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/pty_harness.h"

namespace qm::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs real programs under the harness and compares the emulated screen, exit status, raw bytes
// and terminal modes with known values. Helper and Shell fill in the options, and no two tests
// share a PtyProgram. Helper steps run in order: a printed marker such as "ready" tells the test
// how far the helper has come, and a key step holds it there until the test sends a byte. Checks
// made after WaitExit see the final screen, since that call drains the output before it returns an
// exit status.
PtyOptions Helper(std::vector<std::string> steps) {
    PtyOptions o;
    o.program = QM_PTY_HELPER;
    o.args = std::move(steps);
    return o;
}

// The script travels as one argument, so only the shell that runs it interprets its quotes. A
// doubled backslash in the C++ text reaches printf as a single one, and printf turns \033 into
// ESC.
PtyOptions Shell(const std::string& script) {
    PtyOptions o;
    o.program = "/bin/sh";
    o.args = {"-c", script};
    return o;
}

TEST(PtyHarness, ShowsTextAtItsPlaceAndReportsTheExitCode) {
    // Z goes into the last cell of the 80x25 screen. This must not scroll it: the terminal holds
    // the wrap back until another character comes, so rows 1 and 3 stay where they are.
    PtyProgram p(Shell("printf 'hello\\r\\n\\033[3;5Hthere\\033[25;80HZ'; exit 7"));
    const ExitStatus s = p.WaitExit();
    ASSERT_TRUE(s.exited) << ToString(s);
    EXPECT_EQ(s.code, 7);
    EXPECT_EQ(p.Row(1), "hello" + std::string(75, ' '));
    // The cursor was put in column 5, so four blanks and five letters make the nine characters
    // compared.
    EXPECT_EQ(p.Row(3).substr(0, 9), "    there");
    EXPECT_EQ(p.CellAt(80, 25).ch, U'Z');
    EXPECT_EQ(p.Row(26), "");  // outside the screen
}

TEST(PtyHarness, DecodesExitCodesAndSignals) {
    struct Case {
        std::vector<std::string> steps;
        bool exited;
        int code_or_signal;
    };
    // 0 and 255 are the two ends of what an exit code can hold. For the raise steps the number is
    // compared with the signal instead.
    const std::vector<Case> cases = {
        {{"exit:0"}, true, 0},
        {{"exit:255"}, true, 255},
        {{"raise:15"}, false, SIGTERM},
        {{"raise:6"}, false, SIGABRT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps[0]);
        PtyProgram p(Helper(c.steps));
        const ExitStatus s = p.WaitExit();
        ASSERT_FALSE(s.timed_out);
        EXPECT_EQ(s.exited, c.exited) << ToString(s);
        EXPECT_EQ(s.signaled, !c.exited) << ToString(s);
        EXPECT_EQ(c.exited ? s.code : s.signal, c.code_or_signal) << ToString(s);
    }
}

TEST(PtyHarness, ExecFailureIsExitCode127) {
    PtyOptions o;
    o.program = "/nonexistent/program";
    // The fork succeeds, so the constructor does not throw; only the child sees the failed execve
    // and reports it by its exit code.
    PtyProgram p(o);
    const ExitStatus s = p.WaitExit();
    EXPECT_TRUE(s.exited && s.code == 127) << ToString(s);
}

TEST(PtyHarness, SetsEnvironmentAndWorkingDirectory) {
    // These change the environment of the test process itself, which the constructor copies when
    // it runs. They must therefore come before PtyProgram, and are unset at the end so that later
    // tests do not inherit them.
    setenv("QM_E2E_INHERITED", "yes", 1);
    setenv("QM_E2E_DROPPED", "yes", 1);
    setenv("COLORTERM", "truecolor", 1);  // from the shell the tests run in: never leaks in
    struct Case {
        const char* name;
        std::optional<std::string> colorterm;
        std::vector<std::string> expected_rows;
    };
    const std::vector<Case> cases = {
        {"defaults",
         std::nullopt,
         {"TERM=xterm-256color", "COLORTERM unset", "QM_E2E_INHERITED=yes", "QM_E2E_DROPPED unset",
          "QM_E2E_SET=1", "cwd=/tmp"}},
        {"colorterm set",
         "24bit",
         {"TERM=xterm-256color", "COLORTERM=24bit", "QM_E2E_INHERITED=yes", "QM_E2E_DROPPED unset",
          "QM_E2E_SET=1", "cwd=/tmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyOptions o = Helper({"env:TERM", "env:COLORTERM", "env:QM_E2E_INHERITED",
                               "env:QM_E2E_DROPPED", "env:QM_E2E_SET", "cwd"});
        o.colorterm = c.colorterm;
        o.env_set = {{"QM_E2E_SET", "1"}};
        o.env_unset = {"QM_E2E_DROPPED"};
        o.cwd = "/tmp";
        PtyProgram p(o);
        ASSERT_TRUE(p.WaitExit().exited);
        // Step i prints on row i + 1, so expected_rows must keep the order of the steps given to
        // Helper.
        for (std::size_t i = 0; i < c.expected_rows.size(); ++i) {
            const std::string row = p.Row(static_cast<int>(i) + 1);
            // Rows are padded to the full width, so trailing blanks are cut first. For a blank row
            // npos + 1 wraps to 0 and gives an empty string.
            EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), c.expected_rows[i]);
        }
    }
    unsetenv("QM_E2E_INHERITED");
    unsetenv("QM_E2E_DROPPED");
    unsetenv("COLORTERM");
}

TEST(PtyHarness, ReadsColoursAndAttributesOfCells) {
    // The letters A to E stand in columns 1 to 5 of row 1. From B on each sequence starts with 0,
    // which resets what the letter before had set.
    PtyProgram p(
        Shell("printf '\\033[38;2;255;255;255;48;2;170;85;0mA"  // truecolour white on brown
              "\\033[0;38;5;15;48;5;130mB"                      // 256-colour white on index 130
              "\\033[0;31;42mC"                                 // ANSI red on green
              "\\033[0;1;4;5;7mD"                               // bold underline blink reverse
              "\\033[0mE'"));
    ASSERT_TRUE(p.WaitExit().exited);
    const Cell a = p.CellAt(1, 1);
    EXPECT_EQ(a.ch, U'A');
    EXPECT_EQ(ToString(a.fg), "FFFFFF");
    // 170, 85, 0 in hexadecimal is AA5500. The index stays -1 because the colour was given
    // directly and not taken from the palette.
    EXPECT_EQ(ToString(a.bg), "AA5500");
    EXPECT_EQ(a.bg_index, -1);

    const Cell b = p.CellAt(2, 1);
    EXPECT_EQ(b.fg_index, 15);
    EXPECT_EQ(b.bg_index, 130);

    const Cell c = p.CellAt(3, 1);
    // The ANSI codes count from 30 for the foreground and 40 for the background: 31 is index 1 and
    // 42 is index 2.
    EXPECT_EQ(c.fg_index, 1);
    EXPECT_EQ(c.bg_index, 2);
    EXPECT_FALSE(c.bold || c.underline || c.blink || c.reverse);

    const Cell d = p.CellAt(4, 1);
    EXPECT_TRUE(d.bold && d.underline && d.blink && d.reverse);

    const Cell e = p.CellAt(5, 1);
    EXPECT_TRUE(e.fg_default && e.bg_default);
    EXPECT_FALSE(e.bold || e.reverse);
}

TEST(PtyHarness, ReadsLineDrawingAsUtf8) {
    PtyProgram p(Shell("printf '\\342\\225\\224\\342\\225\\220\\342\\225\\227 \\342\\226\\210'"));
    ASSERT_TRUE(p.WaitExit().exited);
    // Row returns bytes while CellAt counts cells. Four characters of three bytes and one space
    // make 13 bytes, yet the block stands in column 5.
    EXPECT_EQ(p.Row(1).substr(0, 13), "╔═╗ █");
    EXPECT_EQ(p.CellAt(1, 1).ch, U'╔');
    EXPECT_EQ(p.CellAt(5, 1).ch, U'█');
}

TEST(PtyHarness, TracksAlternateScreenCursorAndTitle) {
    // The first key step holds the helper on the alternate screen and the second after it has
    // left; without them the states would pass before the test could look.
    PtyProgram p(Helper({"raw", "print:main", "alt", "hide", "title:hello", "print:on alt", "key",
                         "noalt", "show", "key"}));
    ASSERT_TRUE(p.WaitForText("on alt"));
    EXPECT_TRUE(p.AltScreen());
    EXPECT_FALSE(p.CursorVisible());
    EXPECT_EQ(p.Title(), "hello");
    EXPECT_FALSE(p.ScreenContains("main"));

    ASSERT_TRUE(p.Send("x"));
    ASSERT_TRUE(p.WaitForText("main"));  // the main screen is back, with what it held
    EXPECT_FALSE(p.AltScreen());
    EXPECT_TRUE(p.CursorVisible());
    EXPECT_FALSE(p.ScreenContains("on alt"));
    // Releases the second key step, so that the helper can run to its end.
    ASSERT_TRUE(p.Send("y"));
    EXPECT_TRUE(p.WaitExit().exited);
}

TEST(PtyHarness, SendsKeysAndSeesModeChanges) {
    PtyProgram p(Helper({"raw", "print:ready", "key", "key", "restore", "print:done", "key"}));
    ASSERT_TRUE(p.WaitForText("ready"));
    // "ready" is printed after the raw step, so these are the raw modes.
    const auto raw = p.ModesNow();
    ASSERT_TRUE(raw.has_value());
    EXPECT_NE(p.ModesDiff(*raw), "");  // raw mode differs from the terminal's start modes
    // With ICANON off a key arrives without Enter. With ISIG off Ctrl-C raises no signal, which
    // would otherwise end the helper below.
    EXPECT_EQ(raw->c_lflag & (ICANON | ECHO | ISIG), 0u);

    ASSERT_TRUE(p.Send("\x1b"));
    ASSERT_TRUE(p.WaitForText("key=1B"));
    ASSERT_TRUE(p.Send("\x03"));  // Ctrl-C arrives as a byte in raw mode
    ASSERT_TRUE(p.WaitForText("key=03"));
    // "done" is printed after restore, so the modes are already back when it shows on the screen.
    ASSERT_TRUE(p.WaitForText("done"));
    const auto back = p.ModesNow();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(p.ModesDiff(*back), "");
    ASSERT_TRUE(p.Send("q\r"));  // cooked again: the read waits for a whole line
    ASSERT_TRUE(p.WaitExit().exited);
    const auto after = p.ModesNow();  // still readable after the program has ended
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(p.ModesDiff(*after), "");
}

TEST(PtyHarness, ModesLeftRawAfterExitAreReported) {
    // There is no restore step. The slave that the harness holds open keeps the terminal and its
    // modes alive after the exit, so the raw mode left behind can still be read.
    PtyProgram p(Helper({"raw", "exit:0"}));
    ASSERT_TRUE(p.WaitExit().exited);
    const auto after = p.ModesNow();
    ASSERT_TRUE(after.has_value());
    EXPECT_NE(p.ModesDiff(*after).find("c_lflag"), std::string::npos) << p.ModesDiff(*after);
}

TEST(PtyHarness, SendsMoreThanTheInputQueueHolds) {
    // More than the 4096 bytes that a Linux terminal's input queue takes, so Send has to wait for
    // room and go on in parts.
    const int n = 20000;
    PtyProgram p(Helper({"raw", "print:ready", "keys:" + std::to_string(n)}));
    ASSERT_TRUE(p.WaitForText("ready"));
    // The last byte differs from the others: 'z' is 7A, so the count together with last=7A shows
    // that nothing was lost and that the end came last.
    std::string burst(n - 1, 'k');
    burst += 'z';
    ASSERT_TRUE(p.Send(burst, 5000ms));
    ASSERT_TRUE(p.WaitForText("got=20000 last=7A")) << p.Screen();
}

TEST(PtyHarness, AnswersTerminalQueries) {
    // A device status report is answered with ESC [ 0 n, as a terminal would.
    PtyProgram p(Helper({"raw", "print:\\e[5n", "keys:4"}));
    // The reply is four bytes long and ends in 'n', which is 6E. It passes from the emulator
    // through the reply callback to the program's input.
    ASSERT_TRUE(p.WaitForText("got=4 last=6E")) << p.Screen();
}

// Each case ends with a DA1 request, which the emulator answers whether or not the protocol is on.
// The helper thus has a reply to read even when the query gets none, and the order of the two
// replies can be checked.
TEST(PtyHarness, AnswersTheKeyboardProtocolQueryBeforeTheDeviceAttributes) {
    struct Case {
        const char* name;
        bool protocol;
        std::vector<std::string> steps;  // after "raw"; the query and DA1 at the end
        std::string answer;              // to CSI ? u, before the DA1 reply
        int flagsAfter;
    };
    // In the case with three set sequences the flags go from 1 to 8 (replaced), 11 (8 or-ed with
    // 3) and 9 (2 taken out). In the split case the pause lets the two halves arrive in separate
    // reads, so the parser must keep its state between them.
    const std::vector<Case> cases = {
        {"a terminal without it", false, {"print:\\e[>1u\\e[?u\\e[c"}, "", 0},
        {"nothing pushed", true, {"print:\\e[?u\\e[c"}, "\\e[?0u", 0},
        {"pushed", true, {"print:\\e[>1u\\e[?u\\e[c"}, "\\e[?1u", 1},
        {"pushed twice, popped once",
         true,
         {"print:\\e[>1u\\e[>5u\\e[<u\\e[?u\\e[c"},
         "\\e[?1u",
         1},
        {"popped more than pushed", true, {"print:\\e[>1u\\e[<3u\\e[?u\\e[c"}, "\\e[?0u", 0},
        {"set, or-ed and and-ed out",
         true,
         {"print:\\e[>1u\\e[=8u\\e[=3;2u\\e[=2;3u\\e[?u\\e[c"},
         "\\e[?9u",
         9},
        {"the query split across writes",
         true,
         {"print:\\e[>1u\\e[", "sleep:50", "print:?u\\e[c"},
         "\\e[?1u",
         1},
        {"other sequences ending in u", true, {"print:\\e[1u\\e[?1;2u\\e[?u\\e[c"}, "\\e[?0u", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Raw mode comes first because the replies contain no newline: a cooked terminal would
        // hold them back, and would echo them onto the screen.
        std::vector<std::string> steps = {"raw"};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        steps.push_back("da1");
        PtyOptions o = Helper(steps);
        o.keyboard_protocol = c.protocol;
        PtyProgram p(o);
        ASSERT_TRUE(p.WaitForText("answers=")) << p.Screen();
        ASSERT_TRUE(p.WaitExit().exited);
        const std::string row = p.Row(1);
        // 8 is the length of "answers=".
        const std::string answers = row.substr(row.find("answers=") + 8);
        // libvterm's own DA1 reply follows the keyboard protocol's answer.
        EXPECT_EQ(answers.substr(0, c.answer.size()), c.answer) << answers;
        // The helper shows ESC as the two characters \e, so the start of the DA1 reply takes four
        // characters here.
        EXPECT_EQ(answers.substr(c.answer.size(), 4), "\\e[?") << answers;
        EXPECT_EQ(p.KeyboardFlags(), c.flagsAfter);
    }
}

TEST(PtyHarness, TimeStampsEachReadOfTheOutput) {
    PtyProgram p(Helper({"raw", "print:first", "key", "print:second"}));
    ASSERT_TRUE(p.WaitForText("first"));
    // The helper is held at its key step, so the next output belongs to the answer. The time is
    // taken before Send, so that no chunk of the answer can carry an earlier one.
    const std::size_t mark = p.Mark();
    const auto sent = Clock::now();
    ASSERT_TRUE(p.Send("k"));
    ASSERT_TRUE(p.WaitForText("second")) << p.Screen();
    const std::vector<OutputChunk> all = p.ChunksSince(0);
    const std::vector<OutputChunk> answer = p.ChunksSince(mark);
    ASSERT_FALSE(answer.empty());
    // The chunk with "first" lies before the mark, so the full list must be longer.
    ASSERT_GT(all.size(), answer.size());
    EXPECT_EQ(all.front().offset, 0u);
    EXPECT_GE(all.front().at, p.Started());
    EXPECT_EQ(answer.front().offset, mark);
    EXPECT_GE(answer.front().at, sent);
    for (std::size_t i = 1; i < all.size(); ++i) {
        // Offsets rise strictly because a chunk is recorded only when at least one byte follows;
        // two times may be equal.
        EXPECT_GT(all[i].offset, all[i - 1].offset);
        EXPECT_GE(all[i].at, all[i - 1].at);
    }
}

TEST(PtyHarness, ResizesTerminalAndEmulator) {
    PtyProgram p(Helper({"size", "winch"}));
    // Shows that the size was set before the program started, without a resize.
    ASSERT_TRUE(p.WaitForText("size=80x25"));
    p.Resize(100, 30);
    EXPECT_EQ(p.Cols(), 100);
    EXPECT_EQ(p.Rows(), 30);
    ASSERT_TRUE(p.WaitForText("size=100x30")) << p.Screen();
    // Row 30 exists only after the emulator has grown. A blank takes one byte, so a blank row is
    // as many bytes long as the screen has columns.
    EXPECT_EQ(p.Row(30).size(), 100u);
    ASSERT_TRUE(p.WaitExit().exited);
}

TEST(PtyHarness, DeliversSignals) {
    PtyProgram p(Helper({"waitsig"}));
    // Without this wait the signal could come before the helper is prepared for it, and end it by
    // the default action.
    ASSERT_TRUE(p.WaitForText("ready"));
    p.Signal(SIGTERM);
    ASSERT_TRUE(p.WaitForText("sig=15"));
    // exited, not signaled: the helper handled SIGTERM and then ended by itself.
    EXPECT_TRUE(p.WaitExit().exited);
}

TEST(PtyHarness, SignalsTheForegroundJobOfAShell) {
    // A job-control shell runs the helper in a process group of its own.
    PtyOptions o;
    o.program = "/bin/bash";
    // -m turns on job control, which a shell started with -c does not have by default, and gives
    // the job a process group of its own in the foreground. The echo keeps the shell alive after
    // the job and prints the job's exit code, expected to be 0.
    o.args = {"-m", "-c", std::string(QM_PTY_HELPER) + " waitsig; echo \"[after $?]\""};
    PtyProgram job(o);
    ASSERT_TRUE(job.WaitForText("ready")) << job.Screen();
    const pid_t group = job.SignalForeground(SIGTERM);
    EXPECT_GT(group, 0);
    EXPECT_NE(group, job.Pid());  // the helper's group, not the shell's
    ASSERT_TRUE(job.WaitForText("sig=15"));
    ASSERT_TRUE(job.WaitForText("[after 0]"));
    EXPECT_TRUE(job.WaitExit().exited);
}

TEST(PtyHarness, ClosingTheMasterHangsUpTheProgram) {
    PtyOptions o;
    o.program = "/bin/cat";
    PtyProgram p(o);
    // The terminal is in cooked mode, where it turns the carriage return into the newline that
    // completes the line for cat.
    ASSERT_TRUE(p.Send("abc\r"));
    // This may be the terminal's echo or the copy cat writes; either shows that the pty works.
    ASSERT_TRUE(p.WaitForText("abc"));
    p.CloseMaster();
    const ExitStatus s = p.WaitExit(1000ms);
    EXPECT_FALSE(s.timed_out);  // cat gets SIGHUP or EIO and ends
    // CloseMaster gave up both ends, so there is no terminal left to ask for its modes or to write
    // to.
    EXPECT_FALSE(p.ModesNow().has_value());
    EXPECT_FALSE(p.Send("x"));
}

TEST(PtyHarness, StdinFromFileAndStderrCaptured) {
    PtyOptions o = Helper({"tty", "err:to stderr\\n", "print:to stdout"});
    o.stdin_path = "/dev/null";
    o.capture_stderr = true;
    PtyProgram p(o);
    ASSERT_TRUE(p.WaitExit().exited);
    EXPECT_TRUE(p.ScreenContains("stdin-tty=0"));
    EXPECT_TRUE(p.ScreenContains("to stdout"));
    EXPECT_FALSE(p.ScreenContains("to stderr"));
    // A pipe does no output processing, so the newline stays alone; the pty would have sent a
    // carriage return before it.
    EXPECT_EQ(p.Stderr(), "to stderr\n");
}

TEST(PtyHarness, StdoutIntoAFile) {
    // mkdtemp writes the name it chose over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/qm-harness-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/out";
    PtyOptions o = Helper({"print:to file", "err:to pty"});
    o.stdout_path = path;
    PtyProgram p(o);
    ASSERT_TRUE(p.WaitExit().exited);
    // Only stdout was redirected; stderr still goes to the pty.
    EXPECT_TRUE(p.ScreenContains("to pty"));
    EXPECT_FALSE(p.ScreenContains("to file"));
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[32] = {};
    // "to file" has seven bytes, so the count also rules out anything extra. One byte of the
    // zeroed buffer is left unread and ends the string for the comparison below.
    EXPECT_EQ(std::fread(buf, 1, sizeof buf - 1, f), 7u);
    std::fclose(f);
    EXPECT_STREQ(buf, "to file");
    unlink(path.c_str());
    rmdir(dir);
}

TEST(PtyHarness, CountsBytesAndKeepsThemFromAMark) {
    PtyProgram p(Helper({"raw", "print:first", "key", "print:\\e[1mX\\a", "flood:100000", "key"}));
    ASSERT_TRUE(p.WaitForText("first"));
    ASSERT_TRUE(p.WaitSettled(100ms));
    const std::size_t mark = p.Mark();
    // The five letters of "first" and nothing else: the helper is waiting for a key.
    EXPECT_EQ(p.TotalBytes(), 5u);
    ASSERT_TRUE(p.Send("k"));
    // This holds a little before the flood is complete, since the bytes in front of it count too.
    // The wait after it takes in the rest, and the last key step keeps the helper from writing
    // more.
    ASSERT_TRUE(p.WaitFor([&](const PtyProgram& q) { return q.TotalBytes() >= mark + 100000; }));
    ASSERT_TRUE(p.WaitSettled(100ms));
    const std::string since = p.BytesSince(mark);
    // 'k' is 6B. The head is 14 bytes long: eight for the key report with its line end, four for
    // the bold sequence, X and the bell. All output since the mark is thus 100014 bytes.
    const std::string head = "key=6B\r\n\x1b[1mX\a";
    EXPECT_EQ(since.substr(0, head.size()), head);
    EXPECT_EQ(since.size(), head.size() + 100000);
    EXPECT_EQ(p.Bells(), 1);
    ASSERT_TRUE(p.Send("k"));
    EXPECT_TRUE(p.WaitExit().exited);
}

TEST(PtyHarness, WaitsAreBounded) {
    PtyProgram p(Helper({"sleep:60000"}));
    const auto start = Clock::now();
    EXPECT_FALSE(p.WaitForText("never", 200ms));
    EXPECT_FALSE(p.WaitExit(200ms).exited);
    EXPECT_TRUE(p.WaitExit(200ms).timed_out);
    // Three waits of 200 ms take about 0.6 s. The limit leaves room for a slow machine and is
    // still far below the 60 s for which the helper sleeps.
    EXPECT_LT(Clock::now() - start, 2s);
}

TEST(PtyHarness, WaitEndsEarlyWhenTheProgramHasEnded) {
    PtyProgram p(Helper({"print:bye", "exit:0"}));
    const auto start = Clock::now();
    EXPECT_FALSE(p.WaitForText("never", 10s));
    // Far less than the 10 s allowed above, so the wait must have ended because the program did.
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_TRUE(p.ScreenContains("bye"));  // the last output was read before giving up
}

TEST(PtyHarness, DestructorKillsARunningProgram) {
    pid_t pid = -1;
    {
        PtyProgram p(Helper({"sleep:60000"}));
        // Copied out of the block because p no longer exists when the checks below run.
        pid = p.Pid();
        ASSERT_TRUE(p.Running());
    }
    // Reaped by the destructor: the process no longer exists (not even as a zombie).
    EXPECT_EQ(kill(pid, 0), -1);
    // Fails when this process has no such child left to collect.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
}

TEST(PtyHarness, DestructorKillsTheJobOfAShellToo) {
    pid_t group = -1;
    {
        PtyOptions o;
        o.program = "/bin/bash";
        // The final true gives the shell something to do after the helper, so that it starts the
        // helper as a job instead of replacing itself with it.
        o.args = {"-m", "-c", std::string(QM_PTY_HELPER) + " print:started sleep:60000; true"};
        PtyProgram p(o);
        ASSERT_TRUE(p.WaitForText("started"));
        group = p.SignalForeground(0);  // signal 0 only finds the group
        ASSERT_GT(group, 0);
        // Were the groups the same, killing the shell's group would be enough and the test would
        // not reach the destructor's handling of jobs.
        ASSERT_NE(group, p.Pid());
    }
    // Gone, and collected: not even a zombie is left.
    EXPECT_EQ(kill(-group, 0), -1);
}

}  // namespace
}  // namespace qm::e2e
