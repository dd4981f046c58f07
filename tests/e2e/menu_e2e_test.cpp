// The real program on a pseudo-terminal: title screen, magazine menu, the ways out, hostile
// input, terminal sizes, and the sample issues.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/program_fixture.h"
#include "support/pc_palette.h"
#include "support/pty_harness.h"

namespace qm::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Runs the built program on a pseudo-terminal and judges it by the emulated screen, the bytes it
// writes and its exit status. A typical test starts at the magazine menu, waits until MenuShown
// holds, sends keys or signals, and then checks the exit and the restored terminal. MenuRows holds
// the one picture of the menu; ShowsMenu compares the screen with it and explains a difference,
// and MenuShown makes that a condition to wait for. Each step waits for its screen before the next
// key, so that tests do not race the program. The folder has no issue files until a test calls
// WriteSamples.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The magazine menu as its 25 rows of 80 cells. Row 17 ends in issue 12's theme label,
// which the catalogue chooses; only its fixed start is compared.
std::vector<std::string> MenuRows() {
    const std::vector<std::string> lines = {
        "<A> #1  - Premier Issue           <G> #7  - Happy Holidays   ",
        "<B> #2  - Summer Reading          <H> #8  - True Crime       ",
        "<C> #3  - Books About Books       <I> #9  - Time Travel      ",
        "<D> #4  - Hooray For Hollywood    <J> #10 - Earth Day 1990   ",
        "<E> #5  - Halloween 1989          <K> #11 - Magazines        ",
        "<F> #6  - Computers & Robots      <L> #12 - ",
    };
    std::vector<std::string> rows;
    // The corner and 23 bars fill columns 1 to 24, so the title begins at column 25, where the
    // colour checks look for it.
    rows.push_back("╔" + Repeat("═", 23) + MenuTitle + Repeat("═", 25) + "╗");
    for (int r = 2; r <= 24; ++r) {
        if (r >= 7 && r <= 17 && r % 2 == 1) {
            const std::string& line = lines[static_cast<std::size_t>((r - 7) / 2)];
            // A full line is 61 cells: 1 for the frame, 8 blanks, 61, 9 blanks and the frame make
            // 80. Row 17 has only 9 + 44 = 53 cells here, so the theme label begins at column 54.
            rows.push_back("║        " + line + (r == 17 ? "" : "         ║"));
        } else {
            rows.push_back("║" + std::string(78, ' ') + "║");
        }
    }
    rows.push_back("╚" + Repeat("═", 28) + " <Esc> Return to DOS " + Repeat("═", 29) + "╝");
    return rows;
}

// The cells of the 80x25 screen, which stands at (left, top) in a larger terminal.
std::string ScreenText(const PtyProgram& p, int row, int left = 1, int top = 1) {
    // Rows count from 1 in both systems, hence the - 1: with top 3, row 1 of the screen is row 3
    // of the terminal.
    return p.Text(left, top + row - 1, 80);
}

::testing::AssertionResult ShowsMenu(const PtyProgram& p, int left = 1, int top = 1) {
    const std::vector<std::string> rows = MenuRows();
    for (int r = 1; r <= 25; ++r) {
        const std::string& want = rows[static_cast<std::size_t>(r - 1)];
        const std::string got = ScreenText(p, r, left, top);
        // The comparison runs over the bytes of the expected row, as a frame character takes three
        // bytes in UTF-8. For a full row that covers all 80 cells; for row 17 it stops before the
        // theme label. A row that is too short differs as well.
        if (got.compare(0, want.size(), want) != 0)
            return ::testing::AssertionFailure()
                   << "row " << r << " is\n[" << got << "]\nexpected\n[" << want << "]\nscreen:\n"
                   << p.Screen();
    }
    // The end of row 17 after the theme label: blanks up to the frame.
    if (p.Text(left + 70, top + 16, 10) != std::string(9, ' ') + "║")
        return ::testing::AssertionFailure() << "row 17 does not end in the frame\n" << p.Screen();
    return ::testing::AssertionSuccess();
}

bool MenuShown(const PtyProgram& p) {
    // The conversion must be written out because AssertionResult converts to bool only explicitly.
    // The menu is looked for at the top left corner, so a larger terminal needs a condition with
    // its own position.
    return static_cast<bool>(ShowsMenu(p));
}

struct Colours {
    Rgb fg, bg;
};

// A space shows only its background, so the terminal may hold any foreground for it.
void ExpectColours(const PtyProgram& p, int col, int row, Colours want) {
    const Cell c = p.CellAt(col, row);
    SCOPED_TRACE("cell " + std::to_string(col) + "," + std::to_string(row));
    if (c.ch != U' ') {
        EXPECT_EQ(ToString(c.fg), ToString(want.fg));
    }
    EXPECT_EQ(ToString(c.bg), ToString(want.bg));
    // A default background can have the same RGB value as black and pass the comparison above, so
    // it is tested separately.
    EXPECT_FALSE(c.bg_default) << "the terminal's own background, not the screen's";
}

// Bytes the program writes in `quiet` with no key typed.
std::size_t BytesWhileIdle(PtyProgram& p, std::chrono::milliseconds quiet) {
    const std::size_t mark = p.Mark();
    // The condition never holds, so the wait runs for its full time, and the difference from the
    // mark is what arrived meanwhile.
    p.WaitFor([](const PtyProgram&) { return false; }, quiet);
    return p.TotalBytes() - mark;
}

std::string ReadFile(const fs::path& path) {
    // Binary, so that CR LF pairs and control bytes stay as they are in the file. A file that
    // cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Quillmere : public ProgramTest {
  protected:
    Quillmere() : ProgramTest(QM_BINARY) {}

    // The qualified name is needed: inside the class the plain name finds this member, which takes
    // no arguments. It is not part of the setup, because several tests need a folder without
    // issues.
    void WriteSamples() const { e2e::WriteSamples(QM_SAMPLES, dir_); }
};

// --- Title screen and magazine menu ---

TEST_F(Quillmere, TitleScreenPromptIsWhiteOnBrown) {
    struct Case {
        const char* term;
        std::optional<std::string> colorterm;
        int bg_index;  // -1: direct colour, checked as RGB
    };
    const std::vector<Case> cases = {
        {"xterm-256color", "truecolor", -1},
        {"xterm-256color", "24bit", -1},
        // 256 or 8 in the entry, but the emulator keeps 24-bit colour, which goes first (the
        // 256-colour palette's brown, 130, where it is not kept: tests/faults/).
        {"xterm-256color", std::nullopt, -1},
        {"xterm", std::nullopt, -1},
        {"linux", std::nullopt, 3},  // which the Linux console shows as brown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " COLORTERM=" + c.colorterm.value_or("(unset)"));
        PtyOptions o = Options();
        o.term = c.term;
        o.colorterm = c.colorterm;
        PtyProgram p(o);
        ASSERT_TRUE(p.WaitForText(Prompt)) << p.Screen();
        ASSERT_TRUE(p.WaitSettled(100ms));
        EXPECT_EQ(p.Text(27, 25, 26), Prompt);  // centred: columns 27-52
        EXPECT_EQ(p.Text(26, 25, 1), " ");
        // The Linux console's entry lists no alternate screen, so none is asked for.
        EXPECT_EQ(p.AltScreen(), std::string_view(c.term) != "linux");
        EXPECT_FALSE(p.CursorVisible());
        for (int col : {27, 40, 52}) {
            const Cell cell = p.CellAt(col, 25);
            SCOPED_TRACE(col);
            EXPECT_EQ(ToString(cell.fg), ToString(White));
            if (c.bg_index < 0) {
                EXPECT_EQ(ToString(cell.bg), ToString(Brown));
            } else {
                EXPECT_EQ(cell.bg_index, c.bg_index);
            }
        }
    }
}

// Without colours the colour screen is drawn in bold and reverse video: a background
// other than black reversed, a bright foreground bold.
TEST_F(Quillmere, TerminalWithoutColoursShowsTheScreenInBoldAndReverse) {
    struct Case {
        const char* name;
        const char* term;
        std::vector<std::pair<std::string, std::string>> env;
    };
    const std::vector<Case> cases = {
        {"NO_COLOR", "xterm-256color", {{"NO_COLOR", "1"}}},
        {"vt100", "vt100", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyOptions o = Options();
        o.term = c.term;
        // With COLORTERM unset, the terminal name and NO_COLOR alone decide whether colours are
        // used.
        o.colorterm = std::nullopt;
        o.env_set = c.env;
        auto p = StartAtMenu(o);
        ASSERT_TRUE(p->WaitFor(MenuShown)) << ShowsMenu(*p).message();
        ASSERT_TRUE(p->WaitSettled(100ms));
        for (int row = 1; row <= 25; ++row) {
            for (int col = 1; col <= 80; ++col) {
                const Cell cell = p->CellAt(col, row);
                // Equal red, green and blue means no hue. Foreground and background must both
                // pass, so one coloured cell among the 2000 ends the test.
                const bool grey = cell.fg.r == cell.fg.g && cell.fg.g == cell.fg.b &&
                                  cell.bg.r == cell.bg.g && cell.bg.g == cell.bg.b;
                ASSERT_TRUE(grey) << "colour at " << col << "," << row << ": " << ToString(cell.fg)
                                  << " on " << ToString(cell.bg);
            }
        }
        EXPECT_TRUE(p->CellAt(26, 1).bold);  // bright white on red: bold, reversed
        EXPECT_TRUE(p->CellAt(26, 1).reverse);
        EXPECT_TRUE(p->CellAt(10, 7).bold);  // yellow on black: bold
        EXPECT_FALSE(p->CellAt(10, 7).reverse);
        EXPECT_FALSE(p->CellAt(1, 1).bold);  // cyan on black: plain
        EXPECT_FALSE(p->CellAt(1, 1).reverse);
        ASSERT_TRUE(p->Send("\x1b"));
        const ExitStatus s = p->WaitExit();
        EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
    }
}

TEST_F(Quillmere, CursorOfThePictureBlinks) {
    PtyProgram p(Options());
    ASSERT_TRUE(p.WaitForText(Prompt));
    EXPECT_EQ(p.Text(30, 9, 3), "C>_");  // the prompt on the pictured monitor
    // The host blinks the cell itself: it is seen off and on again. (The blink's period,
    // and which cells blink, are held to the host's clock by the headless tests.)
    const auto on = [](const PtyProgram& q) {
        const Cell c = q.CellAt(32, 9);
        return c.ch == U'_' && c.fg == LightGreen;
    };
    const auto off = [](const PtyProgram& q) { return q.CellAt(32, 9).ch == U' '; };
    EXPECT_TRUE(p.WaitFor(off, 2s)) << p.Screen();
    EXPECT_TRUE(p.WaitFor(on, 2s)) << p.Screen();
    EXPECT_EQ(p.Text(30, 9, 2), "C>");  // its neighbours do not blink
    ExpectColours(p, 30, 9, {LightGreen, Black});
}

TEST_F(Quillmere, KeyAtTitleScreenLeadsToMagazineMenu) {
    auto p = StartAtMenu();
    ASSERT_TRUE(p->WaitFor(MenuShown)) << ShowsMenu(*p).message();
    ASSERT_TRUE(p->WaitSettled(100ms));
    EXPECT_TRUE(ShowsMenu(*p));
    EXPECT_TRUE(p->AltScreen());
    EXPECT_FALSE(p->CursorVisible());
    EXPECT_EQ(p->CellAt(1, 1).ch, U'╔');
    ExpectColours(*p, 1, 1, {Cyan, Black});
    ExpectColours(*p, 80, 13, {Cyan, Black});
    ExpectColours(*p, 25, 1, {White, Red});  // the title over the frame
    ExpectColours(*p, 26, 1, {White, Red});
    ExpectColours(*p, 53, 1, {White, Red});
    ExpectColours(*p, 10, 7, {Yellow, Black});  // menu lines
    // Column 62 is the last letter of the second entry on this row: 9 cells up to the first entry,
    // 44 to the label, and the 9 letters of Magazines.
    ExpectColours(*p, 62, 15, {Yellow, Black});
    EXPECT_EQ(p->CellAt(62, 15).ch, U's');
    ExpectColours(*p, 30, 25, {White, Green});  // the way out
    ExpectColours(*p, 31, 25, {White, Green});
    ExpectColours(*p, 49, 25, {White, Green});
    // This cell is a space, so only its background is compared.
    ExpectColours(*p, 40, 12, {Black, Black});  // the cleared screen is black
}

TEST_F(Quillmere, MissingIssueShowsRedPanelForThreeSeconds) {
    auto p = StartAtMenu();
    ASSERT_TRUE(p->WaitFor(MenuShown));
    ASSERT_TRUE(p->Send("a"));
    ASSERT_TRUE(p->WaitForText("Quillmere #1 not in default directory", 2s)) << p->Screen();
    const auto shown = Clock::now();
    EXPECT_EQ(p->Text(21, 17, 39), " Quillmere #1 not in default directory ");
    EXPECT_EQ(p->Text(10, 15, 61), "╔" + Repeat("═", 59) + "╗");
    EXPECT_EQ(p->Text(10, 16, 61), "║" + std::string(59, ' ') + "║");
    EXPECT_EQ(p->Text(10, 19, 61), "╚" + Repeat("═", 59) + "╝");
    EXPECT_EQ(p->Text(10, 13, 61), MenuRows()[12].substr(std::string("║        ").size(), 61));
    ExpectColours(*p, 21, 17, {White, Red});
    ExpectColours(*p, 22, 17, {White, Red});
    ExpectColours(*p, 10, 15, {White, Red});
    ExpectColours(*p, 40, 18, {White, Red});

    // Esc typed while the panel shows is kept for the menu, which it ends once the three
    // seconds are over.
    ASSERT_TRUE(p->Send("\x1b"));
    const ExitStatus s = p->WaitExit(6s);
    const auto waited = Clock::now() - shown;
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s) << "\n" << p->Screen();
    EXPECT_GE(waited, 2500ms);
    EXPECT_LE(waited, 4500ms);
}

TEST_F(Quillmere, KeysTypedAheadAreKept) {
    // Typed before the program has even set up the terminal: the first ends the title
    // screen, the second chooses issue 11.
    WriteSamples();
    PtyProgram p(Options());
    ASSERT_TRUE(p.Send("xk"));
    ASSERT_TRUE(p.WaitForRow(2, " Quillmere #11 - Magazines ", 3s)) << p.Screen();
    ASSERT_TRUE(p.Send("\x1b"));
    ASSERT_TRUE(p.WaitFor(MenuShown)) << ShowsMenu(p).message();
    ASSERT_TRUE(p.Send("\x1b"));
    const ExitStatus s = p.WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
}

TEST_F(Quillmere, ABurstOfKeysInOneWriteReachesTheProgramWhole) {
    // 25 Downs in one write (a paste, tmux send-keys, a macro) while the article menu of a
    // 30-article issue waits for a key: each one moves the bar, on the full screen and in
    // the lines alike. Only keys typed while the program is busy meet the 15-key buffer.
    WriteSamples();
    std::string downs;
    for (int i = 0; i < 25; ++i) downs += "\x1b[B";
    for (const bool lines : {false, true}) {
        SCOPED_TRACE(lines ? "--screen-reader" : "full screen");
        PtyOptions o = Options();
        if (lines) o.args = {"--screen-reader"};
        PtyProgram p(o);
        ASSERT_TRUE(p.WaitForText("Press any key when ready")) << p.Screen();
        ASSERT_TRUE(p.Send("x"));
        ASSERT_TRUE(p.WaitForText("Magazine Selection")) << p.Screen();
        ASSERT_TRUE(p.Send("h"));
        ASSERT_TRUE(p.WaitForText("1 of 30")) << p.Screen();
        ASSERT_TRUE(p.WaitSettled(100ms));
        ASSERT_TRUE(p.Send(downs));
        // "Article Selection: 26 of 30" on the screen; the lines name the entry first.
        EXPECT_TRUE(p.WaitForText("26 of 30", 5s)) << p.Screen();
        EXPECT_TRUE(p.WaitSettled(300ms));
        EXPECT_FALSE(p.ScreenContains("27 of 30")) << p.Screen();
        ASSERT_TRUE(p.Send("\x1b"));
        ASSERT_TRUE(p.WaitForText("Magazine Selection")) << p.Screen();
        ASSERT_TRUE(p.Send("\x1b"));
        const ExitStatus s = p.WaitExit();
        EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
    }
}

TEST_F(Quillmere, EscAtMenuEndsWithTerminalRestored) {
    auto p = StartAtMenu();
    ASSERT_TRUE(p->WaitFor(MenuShown));
    ASSERT_TRUE(p->Send("\x1b"));
    const ExitStatus s = p->WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
    ExpectTerminalRestored(*p);
    // An empty title means that the program has left the window title alone.
    EXPECT_EQ(p->Title(), "");
}

// --- Ways out ---

TEST_F(Quillmere, FatalSignalsRestoreTheTerminal) {
    struct Case {
        int sig;
        bool reraised;  // a crash signal must end the program by itself again
    };
    const std::vector<Case> cases = {
        {SIGTERM, false}, {SIGHUP, false}, {SIGQUIT, false}, {SIGSEGV, true}, {SIGABRT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        auto p = StartAtMenu();
        ASSERT_TRUE(p->WaitFor(MenuShown));
        ASSERT_TRUE(p->WaitSettled(100ms));
        p->Signal(c.sig);
        const ExitStatus s = p->WaitExit(2s);
        const bool by_signal = s.signaled && s.signal == c.sig;
        const bool by_code = s.exited && s.code == 128 + c.sig;
        // Either ending will do for a request to stop: SIGTERM, 15, may appear as the signal or as
        // exit code 128 + 15 = 143. SIGSEGV and SIGABRT must be seen as signals, so that the
        // parent learns of the crash.
        EXPECT_TRUE(by_signal || (by_code && !c.reraised)) << ToString(s);
        ExpectTerminalRestored(*p);
    }
}

TEST_F(Quillmere, SuspendGivesTheTerminalBackAndResumeRepaints) {
    // The program runs as a job of a shell here, since something has to regain the terminal and
    // later resume it. The namespace is written out because the fixture has a StartAtMenu of its
    // own that would be found first.
    const auto job = e2e::StartAtMenu(AsShellJob(Options()), MenuShown);
    PtyProgram& p = *job;
    ASSERT_TRUE(p.WaitFor(MenuShown)) << ShowsMenu(p).message();
    ASSERT_TRUE(p.WaitSettled(100ms));

    EXPECT_GT(p.SignalForeground(SIGTSTP), 0);  // Ctrl-Z as the terminal driver sends it
    // 148 is 128 + 20, the number of SIGTSTP on Linux, as a shell reports a stopped job.
    ASSERT_TRUE(p.WaitForText("[stopped 148]")) << p.Screen();
    ExpectTerminalRestored(p);

    ASSERT_TRUE(p.Send("\r"));  // the shell's read ends; fg resumes the reader
    // Both conditions are needed: the program has to enter the alternate screen again and repaint
    // all of the menu, although nothing in its own picture has changed.
    ASSERT_TRUE(p.WaitFor([](const PtyProgram& q) { return q.AltScreen() && MenuShown(q); }))
        << p.Screen();
    EXPECT_FALSE(p.CursorVisible());
    ExpectColours(p, 10, 7, {Yellow, Black});
    ASSERT_TRUE(p.Send("\x1b"));  // and it still reads keys
    ASSERT_TRUE(p.WaitForText("[status 0]")) << p.Screen();
    // This is the exit of the shell; the program's own status was the 0 printed in the line
    // before.
    const ExitStatus s = p.WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
    ExpectTerminalRestored(p);
}

TEST_F(Quillmere, CtrlZSuspendsAsInLessAndFgRedrawsTheScreenExactly) {
    // The terminal's suspend key, which raw mode passes on as character 26: the job stops
    // with the terminal given back, and on fg the screen is drawn again as it was. At the
    // title it is no "any key".
    auto job = std::make_unique<PtyProgram>(AsShellJob(Options()));
    PtyProgram& p = *job;
    ASSERT_TRUE(p.WaitForText(Prompt)) << p.Screen();
    ASSERT_TRUE(p.WaitSettled(100ms));
    std::vector<std::string> title;
    for (int r = 1; r <= 25; ++r) title.push_back(p.Row(r));
    ASSERT_TRUE(p.Send("\x1a"));
    ASSERT_TRUE(p.WaitForText("[stopped 148]")) << p.Screen();
    ExpectTerminalRestored(p);
    ASSERT_TRUE(p.Send("\r"));  // the shell's read ends; fg resumes the reader
    ASSERT_TRUE(p.WaitFor([](const PtyProgram& q) { return q.AltScreen(); })) << p.Screen();
    ASSERT_TRUE(p.WaitSettled(200ms));
    // The title, still waiting for its key; row 9 holds the picture's blinking cursor.
    for (int r = 1; r <= 25; ++r) {
        if (r == 9) continue;
        EXPECT_EQ(p.Row(r), title[static_cast<std::size_t>(r - 1)]) << "row " << r;
    }
    ASSERT_TRUE(p.Send("x"));
    ASSERT_TRUE(p.WaitFor(MenuShown)) << ShowsMenu(p).message();
    ASSERT_TRUE(p.Send("\x1b"));
    ASSERT_TRUE(p.WaitForText("[status 0]")) << p.Screen();
    EXPECT_TRUE(p.WaitExit().exited);
}

TEST_F(Quillmere, BreakRequestEndsWithCode255) {
    auto p = StartAtMenu();
    ASSERT_TRUE(p->WaitFor(MenuShown));
    ASSERT_TRUE(p->WaitSettled(100ms));
    p->Signal(SIGINT);
    const ExitStatus s = p->WaitExit(2s);
    // An interrupt is the break key, so it ends with 255 and not with 128 + 2 = 130, the form
    // accepted for the other signals.
    EXPECT_TRUE(s.exited && s.code == 255) << ToString(s);
    ExpectTerminalRestored(*p);
}

TEST_F(Quillmere, BreakRequestAtTitleScreenEndsWithCode255) {
    // The same break at the first key read of the program, before any menu exists.
    PtyProgram p(Options());
    ASSERT_TRUE(p.WaitForText(Prompt));
    p.Signal(SIGINT);
    const ExitStatus s = p.WaitExit(2s);
    EXPECT_TRUE(s.exited && s.code == 255) << ToString(s) << "\n" << p.Screen();
    ExpectTerminalRestored(p);
}

TEST_F(Quillmere, HangUpEndsTheProgramWithinASecond) {
    auto p = StartAtMenu();
    ASSERT_TRUE(p->WaitFor(MenuShown));
    // Closing the master side takes the terminal away, so there is nothing left to check for
    // restored modes. What counts is that the process ends, by SIGHUP or with 128 + 1 = 129.
    p->CloseMaster();
    const ExitStatus s = p->WaitExit(1s);
    EXPECT_FALSE(s.timed_out) << "still polling a terminal that is gone";
    EXPECT_TRUE((s.signaled && s.signal == SIGHUP) || (s.exited && s.code == 129)) << ToString(s);
}

TEST_F(Quillmere, StandardStreamNotATerminalIsRefused) {
    struct Case {
        const char* name;
        bool stdin_redirected;
    };
    for (const Case& c : {Case{"stdin from /dev/null", true}, Case{"stdout into a file", false}}) {
        SCOPED_TRACE(c.name);
        PtyOptions o = Options();
        const fs::path out = dir_ / "stdout.txt";
        if (c.stdin_redirected) {
            o.stdin_path = "/dev/null";
        } else {
            o.stdout_path = out.string();
        }
        // Standard error is kept apart from the terminal, so the count of terminal bytes below can
        // be required to be 0 although a message was written.
        o.capture_stderr = true;
        PtyProgram p(o);
        const ExitStatus s = p.WaitExit();
        EXPECT_TRUE(s.exited && s.code == 1) << ToString(s);
        EXPECT_NE(p.Stderr().find("terminal"), std::string::npos) << p.Stderr();
        EXPECT_EQ(p.TotalBytes(), 0u) << "wrote to the terminal: " << p.BytesSince(0);
        // The refusal must come before any drawing, so the file that stands in for the screen
        // stays empty too.
        if (!c.stdin_redirected) {
            EXPECT_EQ(ReadFile(out), "");
        }
        ExpectTerminalRestored(p);
    }
}

TEST_F(Quillmere, CommandLineArguments) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* on_stdout;  // nullptr: nothing expected there
        const char* on_stderr;
    };
    const std::vector<Case> cases = {
        {{"--help"}, 0, "Usage: quillmere", nullptr},
        {{"--help"}, 0, "Esc steps back one screen, and quits at the magazine menu", nullptr},
        {{"--help"}, 0, "quillmere-samples", nullptr},
        {{"--help"}, 0, "man quillmere", nullptr},
        {{"--help"}, 0, "--monochrome", nullptr},
        {{"--help"}, 0, "--open PLACE     start at PLACE, written LETTER/ARTICLE/LINE", nullptr},
        {{"--help"}, 0, "--resume         start at the last place read", nullptr},
        {{"-h"}, 0, "PgUp, PgDn by page", nullptr},
        {{"--version"}, 0, "quillmere 1.0.0", nullptr},
        {{"--bogus"}, 2, nullptr, "unexpected argument '--bogus'"},
        {{"--help", "extra"}, 2, nullptr, "unexpected argument 'extra' after '--help'"},
        {{"--help", "--version"}, 2, nullptr, "unexpected argument '--version' after '--help'"},
        {{"--version", "-h"}, 2, nullptr, "unexpected argument '-h' after '--version'"},
        {{"--monochrome", "--help"},
         2,
         nullptr,
         "unexpected argument '--help' after '--monochrome'"},
        {{"--monochrome", "-x"}, 2, nullptr, "unexpected argument '-x'"},
        {{"QLM-01.ASC"}, 2, nullptr, "unexpected argument 'QLM-01.ASC'"},
        {{"--open"}, 2, nullptr, "a place is needed '--open'"},
        {{"--open", "k", "--open=a"}, 2, nullptr, "a second place '--open=a'"},
        {{"--resume", "--open=a"}, 2, nullptr, "--open and --resume cannot go together"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        PtyOptions o = Options();
        o.args = c.args;
        o.capture_stderr = true;
        PtyProgram p(o);
        const ExitStatus s = p.WaitExit();
        EXPECT_TRUE(s.exited && s.code == c.code) << ToString(s);
        const std::string out = p.BytesSince(0);
        if (c.on_stdout != nullptr) {
            EXPECT_NE(out.find(c.on_stdout), std::string::npos) << out;
        }
        if (c.on_stderr != nullptr) {
            EXPECT_NE(p.Stderr().find(c.on_stderr), std::string::npos) << p.Stderr();
        }
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << "escape bytes: " << out;
        ExpectTerminalRestored(p);
    }
}

// --- Hostile input and terminal sizes ---

TEST_F(Quillmere, IgnoredInputLeavesMenuAsItWas) {
    auto p = StartAtMenu();
    ASSERT_TRUE(p->WaitFor(MenuShown));
    ASSERT_TRUE(p->WaitSettled(150ms));
    const std::size_t full_draw = p->TotalBytes();  // the title screen and the menu
    const std::string before = p->Screen();
    const std::size_t mark = p->Mark();

    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"unknown CSI", "\x1b[99~"},
        {"unknown CSI with many parameters", "\x1b[1;2;3;4;5;6;7;8;9Z"},
        {"unknown SS3", "\x1bOj"},
        {"overlong CSI", "\x1b[" + std::string(300, '1') + "~"},
        {"private CSI", "\x1b[?1;2c"},
        {"mouse report", "\x1b[<0;10;7M"},
        {"keys that do nothing at the menu",
         "\x1b[B\x1b[C\x1b[F\x1b[6~\x1b[2~\x1b[3~\x1bOP\x1b[17~"},
        {"partial CSI, then silence", "\x1b[1;"},
        // Ctrl-Z (1Ah) is the terminal's suspend key: CtrlZSuspendsAsInLess... below.
        {"control characters", std::string("\x00\x01\x03\x08\x09\x0d\x7f", 7)},
        {"high bytes", "\x80\x9b\xc3\xa9\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(p->Send(c.bytes));
        ASSERT_TRUE(p->WaitSettled(150ms));
        ASSERT_TRUE(p->Running());
        EXPECT_TRUE(ShowsMenu(*p));
    }
    std::string burst;
    const std::string ignored = "mnopqrstuvwxyzMNOPQRSTUVWXYZ0123456789 \r\x7f\x03-=[];',./";
    for (int i = 0; i < 500; ++i) burst += ignored[static_cast<std::size_t>(i) % ignored.size()];
    ASSERT_TRUE(p->Send(burst));
    ASSERT_TRUE(p->WaitSettled(200ms));
    ASSERT_TRUE(p->Running());
    EXPECT_EQ(p->Screen(), before);
    EXPECT_TRUE(ShowsMenu(*p));
    ExpectColours(*p, 10, 7, {Yellow, Black});
    // Nothing changed, so the host has nothing to send.
    EXPECT_EQ(p->TotalBytes() - mark, 0u) << "after a full drawing of " << full_draw << " bytes";
    EXPECT_EQ(p->Title(), "");
    EXPECT_EQ(p->Bells(), 0);

    ASSERT_TRUE(p->Send("\x1b"));
    const ExitStatus s = p->WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
}

TEST_F(Quillmere, IdleMenuWritesNothing) {
    auto p = StartAtMenu();
    ASSERT_TRUE(p->WaitFor(MenuShown));
    ASSERT_TRUE(p->WaitSettled(150ms));
    // Blinking, clock or polling work must not reach the terminal while the picture stays the
    // same.
    EXPECT_EQ(BytesWhileIdle(*p, 600ms), 0u);
    EXPECT_TRUE(p->Running());
}

TEST_F(Quillmere, SequenceSplitAcrossWritesIsOneKey) {
    WriteSamples();
    // On a terminal that never answers the primary attributes, the wait alone tells a lone
    // ESC; one that answers tells it by its answer (tests/terminal/key_decoder_test.cpp).
    PtyOptions o = Options();
    o.answer_attributes = false;
    o.env_set = {{"ESCDELAY", "1000"}};  // a long lone-Esc delay keeps the test clear of timing
    auto p = StartAtMenu(o);
    ASSERT_TRUE(p->WaitFor(MenuShown));
    ASSERT_TRUE(p->Send("\x1b"));
    EXPECT_EQ(BytesWhileIdle(*p, 150ms), 0u);
    ASSERT_TRUE(p->Running()) << "the first half was taken for Esc";
    ASSERT_TRUE(p->Send("[D"));  // Left: scan code 75, "K", issue 11
    ASSERT_TRUE(p->WaitForRow(2, " Quillmere #11 - Magazines ", 2s)) << p->Screen();
    EXPECT_FALSE(p->ScreenContains("[D"));
    // Back to the magazine menu and out: the first Esc is decided by the second.
    ASSERT_TRUE(p->Send("\x1b\x1b"));
    const ExitStatus s = p->WaitExit(3s);
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
}

TEST_F(Quillmere, SmallTerminalShowsNoticeUntilLargeEnough) {
    // Started directly: at this size the title screen is not shown, so there is no prompt that
    // StartAtMenu could wait for.
    PtyProgram p(Options(60, 20));
    ASSERT_TRUE(p.WaitForText("80x25")) << p.Screen();
    // The notice replaces the screen; no part of the title screen may show beside it.
    EXPECT_FALSE(p.ScreenContains("Press any key"));
    p.Resize(80, 25);
    ASSERT_TRUE(p.WaitForText(Prompt)) << p.Screen();
    EXPECT_FALSE(p.ScreenContains("80x25"));
    ASSERT_TRUE(p.Send("x"));
    ASSERT_TRUE(p.WaitFor(MenuShown)) << ShowsMenu(p).message();

    p.Resize(79, 25);  // one column short is too small as well
    ASSERT_TRUE(p.WaitForText("80x25")) << p.Screen();
    p.Resize(80, 23);
    ASSERT_TRUE(p.WaitForText("80x23")) << p.Screen();  // the notice tells the size it has
    p.Resize(80, 25);
    // The menu returns without a key, so the program has kept its picture while the notice was
    // shown.
    ASSERT_TRUE(p.WaitFor(MenuShown, 3s)) << ShowsMenu(p).message();
    ExpectColours(p, 10, 7, {Yellow, Black});
    ASSERT_TRUE(p.Send("\x1b"));
    const ExitStatus s = p.WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
    ExpectTerminalRestored(p);
}

TEST_F(Quillmere, LargerTerminalShowsScreenCentred) {
    auto p = StartAtMenu(Options(100, 30));
    // The inner function copies left and top, because it is used after this call has returned and
    // references to them would be dead by then.
    const auto centred = [](int left, int top) {
        return [=](const PtyProgram& q) { return static_cast<bool>(ShowsMenu(q, left, top)); };
    };
    // The free space is halved and rounded down: (100 - 80) / 2 = 10 gives column 11, and (30 -
    // 25) / 2 = 2 gives row 3. At 120x40 the same sum gives column 21 and row 8.
    ASSERT_TRUE(p->WaitFor(centred(11, 3))) << ShowsMenu(*p, 11, 3).message();
    EXPECT_EQ(p->CellAt(11, 3).ch, U'╔');
    // The opposite corner: 11 + 79 = 90 and 3 + 24 = 27.
    EXPECT_EQ(p->CellAt(90, 27).ch, U'╝');
    EXPECT_EQ(p->Row(1), std::string(100, ' '));
    EXPECT_EQ(p->Row(30), std::string(100, ' '));
    EXPECT_EQ(p->Text(1, 15, 10), std::string(10, ' '));
    ExpectColours(*p, 5, 15, {Black, Black});  // the margin is black, not the default colour
    ExpectColours(*p, 95, 28, {Black, Black});
    ExpectColours(*p, 20, 9, {Yellow, Black});  // menu line 1 at column 10 of the screen

    p->Resize(120, 40);  // re-centred when the terminal grows
    ASSERT_TRUE(p->WaitFor(centred(21, 8))) << ShowsMenu(*p, 21, 8).message();
    // Row 7 belonged to the menu at its old place, rows 3 to 27, so this finds remains of the
    // earlier drawing.
    EXPECT_EQ(p->Row(7), std::string(120, ' '));
    ASSERT_TRUE(p->Send("\x1b"));
    const ExitStatus s = p->WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
}

// --- With the sample issues ---

TEST_F(Quillmere, IssueElevenOpensItsArticleMenu) {
    WriteSamples();
    struct Case {
        const char* name;
        std::string key;
    };
    const std::vector<Case> cases = {
        {"k", "k"},
        {"K", "K"},
        {"Left (scan code 75, K)", "\x1b[D"},
    };
    // One run serves all the cases, so each later case also checks that the menu works again after
    // an issue has been left.
    auto p = StartAtMenu();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(p->WaitFor(MenuShown)) << ShowsMenu(*p).message();
        ASSERT_TRUE(p->Send(c.key));
        ASSERT_TRUE(p->WaitForRow(2, " Quillmere #11 - Magazines ")) << p->Screen();
        const std::string header = " Quillmere #11 - Magazines ";
        // The header has 27 cells, and 27 / 2 is 13, so it begins at column 27 and ends at 53.
        const int left = 40 - static_cast<int>(header.size()) / 2;
        EXPECT_EQ(p->Text(left, 2, static_cast<int>(header.size())), header);
        ExpectColours(*p, left, 2, {White, Red});
        ExpectColours(*p, left + 1, 2, {White, Red});
        ASSERT_TRUE(p->WaitForRow(24, " <Esc> Magazine Selection Menu ")) << p->Screen();
        ASSERT_TRUE(p->WaitForRow(4, " Article Selection: 1 of ")) << p->Screen();
        ASSERT_TRUE(p->WaitSettled(100ms));
        // The count line is rewritten on every pass of the key loop, to the same text.
        EXPECT_EQ(BytesWhileIdle(*p, 300ms), 0u);
        // One Esc leads back to the magazine menu, where the next round, or the check after the
        // loop, waits for it.
        ASSERT_TRUE(p->Send("\x1b"));
    }
    ASSERT_TRUE(p->WaitFor(MenuShown)) << ShowsMenu(*p).message();
    ASSERT_TRUE(p->Send("\x1b"));
    const ExitStatus s = p->WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
    ExpectTerminalRestored(*p);
}

TEST_F(Quillmere, AltKeysSentAsAnEscPrefixOrWithLockStatesChooseTheirIssue) {
    // Alt+F1 to Alt+F5 choose issues H to L: as urxvt sends them (ESC before the key's
    // sequence), as xterm with metaSendsEscape does, and as kitty's keyboard protocol
    // does with Num Lock or Caps Lock on.
    WriteSamples();
    struct Case {
        const char* name;
        std::string keys;
        const char* header;
    };
    // On a PC, Alt+F1 to Alt+F5 have the scan codes 68h to 6Ch, which are the letters h to l. In
    // the last two cases the modifier is 1 plus its bits: Alt 2 and Num Lock 128 give 131, Alt 2
    // and Caps Lock 64 give 67.
    const std::vector<Case> cases = {
        {"urxvt's Alt+F1", "\x1b\x1b[11~", " Quillmere #8 - True Crime "},
        {"urxvt's Alt+F3", "\x1b\x1b[13~", " Quillmere #10 - Earth Day 1990 "},
        {"urxvt's Alt+F5", "\x1b\x1b[15~", " Quillmere #12 - Pruett & Van Hoek "},
        {"xterm's Alt+F1 as ESC SS3 P", "\x1b\x1bOP", " Quillmere #8 - True Crime "},
        {"the Linux console's Alt+F2", "\x1b\x1b[[B", " Quillmere #9 - Time Travel "},
        {"kitty's Alt+F3 with Num Lock", "\x1b[1;131R", " Quillmere #10 - Earth Day 1990 "},
        {"kitty's Alt+F1 with Caps Lock", "\x1b[1;67P", " Quillmere #8 - True Crime "},
    };
    auto p = StartAtMenu();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(p->WaitFor(MenuShown)) << ShowsMenu(*p).message();
        ASSERT_TRUE(p->Send(c.keys));
        ASSERT_TRUE(p->WaitForRow(2, c.header)) << p->Screen();
        // The count line shows that the article menu is ready, so the Esc that follows is meant
        // for it.
        ASSERT_TRUE(p->WaitForRow(4, " Article Selection: 1 of ")) << p->Screen();
        ASSERT_TRUE(p->Send("\x1b"));
    }
    // Alt+Up in an article menu is one key, not Esc and then Up.
    ASSERT_TRUE(p->WaitFor(MenuShown)) << ShowsMenu(*p).message();
    ASSERT_TRUE(p->Send("k"));
    ASSERT_TRUE(p->WaitForRow(2, " Quillmere #11 - Magazines ")) << p->Screen();
    ASSERT_TRUE(p->Send("\x1b\x1b[A"));
    ASSERT_TRUE(p->WaitSettled(300ms));
    // Taken as two keys, the ESC would have led back to the magazine menu and this header would be
    // gone.
    EXPECT_NE(p->Row(2).find(" Quillmere #11 - Magazines "), std::string::npos) << p->Screen();
    ASSERT_TRUE(p->Send("\x1b"));
    ASSERT_TRUE(p->WaitFor(MenuShown)) << ShowsMenu(*p).message();
    ASSERT_TRUE(p->Send("\x1b"));
    const ExitStatus s = p->WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
}

TEST_F(Quillmere, ADoubleByteCharacterIsNeverTypedAsItsTrailByte) {
    // Shift JIS katakana A is 83h 41h; 41h alone would be A, which opens issue 1.
    const fs::path locales = dir_ / "locales";
    fs::create_directories(locales);
    const std::string make = "localedef -c -i ja_JP -f SHIFT_JIS '" +
                             (locales / "ja_JP.SJIS").string() + "' >/dev/null 2>&1";
    // A locale that localedef cannot make is found missing, and skipped, where it is used.
    [[maybe_unused]] const int made = std::system(make.c_str());
    if (!fs::exists(locales / "ja_JP.SJIS")) GTEST_SKIP() << "localedef cannot make ja_JP.SJIS";
    WriteSamples();
    PtyOptions o = Options();
    o.env_set = {{"LOCPATH", locales.string()}, {"LC_ALL", "ja_JP.SJIS"}};
    // Frames in line drawing: the menu told by its text alone.
    const auto menuText = [](const PtyProgram& q) {
        return q.Row(1).find("Quillmere Magazine Selection") != std::string::npos &&
               q.Row(7).find("<A> #1  - Premier Issue") != std::string::npos;
    };
    auto p = StartAtMenu(o);
    ASSERT_TRUE(p->WaitFor(menuText)) << p->Screen();
    ASSERT_TRUE(p->Send("\x83\x41\x83\x41"));
    ASSERT_TRUE(p->WaitSettled(300ms));
    EXPECT_TRUE(menuText(*p)) << p->Screen();
    ASSERT_TRUE(p->Send("a"));
    ASSERT_TRUE(p->WaitForRow(2, " Quillmere #1 - Premier Issue ")) << p->Screen();
    ASSERT_TRUE(p->Send("\x1b"));
    ASSERT_TRUE(p->WaitFor(menuText)) << p->Screen();
    ASSERT_TRUE(p->Send("\x1b"));
    const ExitStatus s = p->WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
}

TEST_F(Quillmere, UnreadableIssueEndsWithFailureLineAfterRestore) {
    struct Case {
        const char* name;
        const char* key;
        const char* file;
        bool make_directory;  // else the file is removed once its article menu is open
        int code;
        const char* why;  // the line on standard error after the failure line
    };
    const std::vector<Case> cases = {
        {"file removed while its menu is open", "k", "QLM-11.TXT", false, 2,
         "quillmere: QLM-11.TXT: No such file or directory"},
        {"a directory bears the file's name", "a", "QLM-01.ASC", true, 5,
         "quillmere: QLM-01.ASC: Is a directory"},
    };
    // Written once for both cases. The first leaves QLM-11.TXT removed, which does no harm to the
    // second, as that uses another file.
    WriteSamples();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir_ / c.file;
        // The directory has to be in place before the start, while the other case removes its file
        // only after the article menu is open. The failure thus comes in both when Enter opens the
        // article.
        if (c.make_directory) {
            fs::remove(file);
            fs::create_directory(file);
        }
        auto p = StartAtMenu();
        ASSERT_TRUE(p->WaitFor(MenuShown));
        ASSERT_TRUE(p->Send(c.key));
        ASSERT_TRUE(p->WaitForRow(24, " <Esc> Magazine Selection Menu ")) << p->Screen();
        if (!c.make_directory) fs::remove(file);
        ASSERT_TRUE(p->Send("\r"));
        const ExitStatus s = p->WaitExit();
        EXPECT_TRUE(s.exited && s.code == c.code) << ToString(s);
        ExpectTerminalRestored(*p);
        // The line is written after the terminal is given back, so it stays in the shell.
        char code[8];
        // The code is printed with three digits, so 2 appears as 002 and 5 as 005.
        std::snprintf(code, sizeof code, "%03d", c.code);
        const std::string screen = p->Screen();
        const std::size_t at = screen.find(std::string("Runtime error ") + code + " at ");
        ASSERT_NE(at, std::string::npos) << screen;
        // The text before the address has 14 + 3 + 4 = 21 characters. The address has 10: four
        // hexadecimal digits, a colon, four more and a full stop. Its form is checked, not its
        // value.
        const std::string where = screen.substr(at + 21, 10);
        EXPECT_EQ(where.size(), 10u);
        EXPECT_EQ(where.find_first_not_of("0123456789ABCDEF:."), std::string::npos) << where;
        EXPECT_EQ(where[4], ':') << where;
        EXPECT_EQ(where[9], '.') << where;
        // The failure line stays as it is, alone on its row; the reason follows on the next.
        int row = 1;
        while (row < 25 && p->Row(row).rfind("Runtime error", 0) != 0) ++row;
        ASSERT_LT(row, 25) << screen;
        EXPECT_EQ(p->Row(row + 1).rfind(c.why, 0), 0u) << screen;
    }
}

// Ending where no issue file was ever found says so, and how to make a sample set; a
// folder that holds an issue says nothing.
TEST_F(Quillmere, EndWithoutAnyIssueFileSaysHowToMakeSamples) {
    struct Case {
        const char* name;
        bool samples;
        const char* keys;  // at the magazine menu, before Esc
        bool hint;
    };
    const std::vector<Case> cases = {
        {"empty folder, Esc at once", false, "", true},
        {"empty folder, an issue chosen", false, "c", true},
        {"the sample set", true, "", false},
    };
    // The order matters: the cases share one folder, so those that need it empty must run before
    // the sample set is written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.samples) WriteSamples();
        PtyOptions o = Options();
        // The hint is then read from standard error by itself, apart from what the terminal shows.
        o.capture_stderr = true;
        auto p = StartAtMenu(o);
        ASSERT_TRUE(p->WaitFor(MenuShown));
        if (*c.keys != '\0') {
            ASSERT_TRUE(p->Send(c.keys));
            ASSERT_TRUE(p->WaitForText("not in default directory")) << p->Screen();
        }
        // In the second case the message may still be on the screen; the Esc is kept and acts at
        // the menu afterwards.
        ASSERT_TRUE(p->Send("\x1b"));
        const ExitStatus s = p->WaitExit();
        EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
        ExpectTerminalRestored(*p);
        const std::string err = p->Stderr();
        if (c.hint) {
            EXPECT_NE(err.find("quillmere: no issue file (QLM-01.ASC, QLM-02.TXT ... "
                               "QLM-12.TXT) was found in the current folder"),
                      std::string::npos)
                << err;
            EXPECT_NE(err.find("'quillmere-samples DIR' writes a sample set"), std::string::npos)
                << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

TEST_F(Quillmere, FileContentCannotTakeOverTheTerminal) {
    WriteSamples();
    // Every line of issue 11 becomes control sequences: a title, a clear, leaving the
    // alternate screen, a colour, a bell, an 8-bit CSI. They must show as characters.
    const std::string injection =
        "\x1b]2;pwned\x07\x1b[2J\x1b[?1049l\x1b[31mRED\x9b"
        "2J";
    const fs::path file = dir_ / "QLM-11.TXT";
    const std::string text = ReadFile(file);
    std::string changed;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        // With no line end left, the length is npos and the rest of the file is taken as the last
        // line.
        const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
        // A line that holds 1Ah, the end-of-file mark of DOS text files, is kept, so the file
        // still ends where it did.
        changed += line.find('\x1a') == std::string::npos ? injection : line;
        // Leaving before the line end is added keeps a last line without CR LF as it was.
        if (end == std::string::npos) break;
        changed += "\r\n";
        at = end + 2;
    }
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the program starts.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << changed;

    auto p = StartAtMenu();
    ASSERT_TRUE(p->WaitFor(MenuShown));
    ASSERT_TRUE(p->Send("k"));
    ASSERT_TRUE(p->WaitForRow(2, " Quillmere #11 - Magazines ")) << p->Screen();
    ASSERT_TRUE(p->Send("\r"));
    ASSERT_TRUE(p->WaitForRow(25, "Esc-Return to menu")) << p->Screen();
    ASSERT_TRUE(p->WaitSettled(150ms));
    // Each control byte appears as its character in code page 437: 1Bh as a left arrow, 07h as a
    // bullet, 9Bh as a cent sign. The letters and digits after them stay ordinary text.
    EXPECT_TRUE(p->ScreenContains("     ←]2;pwned•←[2J←[?1049l←[31mRED¢2J")) << p->Screen();
    // These three checks match parts of the injected line: the title sequence, the one that leaves
    // the alternate screen, and the bell byte. None may have reached the terminal as a command.
    EXPECT_EQ(p->Title(), "");
    EXPECT_TRUE(p->AltScreen());
    EXPECT_EQ(p->Bells(), 0);
    ExpectColours(*p, 8, 1, {Cyan, Black});  // pager text colour, not the file's red

    ASSERT_TRUE(p->Send("\x1b"));
    ASSERT_TRUE(p->WaitForRow(2, " Quillmere #11 - Magazines ")) << p->Screen();
    ASSERT_TRUE(p->Send("\x1b"));
    ASSERT_TRUE(p->WaitFor(MenuShown)) << ShowsMenu(*p).message();
    ASSERT_TRUE(p->Send("\x1b"));
    const ExitStatus s = p->WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
    ExpectTerminalRestored(*p);
}

}  // namespace
}  // namespace qm::e2e
