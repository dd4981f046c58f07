// `quillmere --screen-reader` on a pseudo-terminal: the road of one request as plain lines,
// with no escape sequence at all, the chosen article named before its position after each
// Down, one line per Down in the pager and the new page's lines for PgDn; the where-am-I
// key, the bell and the word it means, the way out, keys typed in a double-byte locale and
// the dumb terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program_fixture.h"

namespace qm::e2e {
namespace {

using namespace std::chrono_literals;

class ScreenReaderTest : public ProgramTest {
  protected:
    ScreenReaderTest() : ProgramTest(QM_BINARY) {}
    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped()) return;
        WriteSamples(QM_SAMPLES, dir_);
        defaults_.args = {"--screen-reader"};
    }
};

// The output since `mark` holds `text`.
PtyProgram::Predicate Told(std::size_t mark, std::string text) {
    return [mark, text](const PtyProgram& p) {
        return p.BytesSince(mark).find(text) != std::string::npos;
    };
}

// The lines written since `mark`, without their line ends (the terminal makes each LF a
// CR LF).
std::vector<std::string> LinesSince(const PtyProgram& p, std::size_t mark) {
    std::vector<std::string> lines;
    const std::string bytes = p.BytesSince(mark);
    std::size_t at = 0;
    for (std::size_t lf = bytes.find('\n'); lf != std::string::npos; lf = bytes.find('\n', at)) {
        std::string line = bytes.substr(at, lf - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = lf + 1;
    }
    return lines;
}

// Every control the output holds, as code points of UTF-8: C0 and C1 alike but for the
// line end and the bell.
std::vector<uint32_t> Controls(const std::string& bytes) {
    std::vector<uint32_t> found;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        uint32_t cp = b;
        std::size_t n = 1;
        if (b >= 0xC0 && b < 0xE0 && i + 1 < bytes.size()) {
            cp = (b & 0x1Fu) << 6 | (static_cast<uint8_t>(bytes[i + 1]) & 0x3Fu);
            n = 2;
        } else if (b >= 0xE0 && b < 0xF0 && i + 2 < bytes.size()) {
            cp = (b & 0x0Fu) << 12 | (static_cast<uint8_t>(bytes[i + 1]) & 0x3Fu) << 6 |
                 (static_cast<uint8_t>(bytes[i + 2]) & 0x3Fu);
            n = 3;
        }
        const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0);
        if (control && cp != '\r' && cp != '\n' && cp != '\a') found.push_back(cp);
        i += n;
    }
    return found;
}

// From issue 11's fourth article, Esc three times: the article menu's entry, the magazine
// menu, and the shell with code 0; then the whole run, which must hold no ESC byte.
void StepBackToTheShell(PtyProgram& p) {
    std::size_t mark = p.Mark();
    ASSERT_TRUE(p.Send("\x1b"));
    ASSERT_TRUE(p.WaitFor(Told(mark, "What's News, 4 of 22\r\n"))) << p.BytesSince(mark);
    mark = p.Mark();
    ASSERT_TRUE(p.Send("\x1b"));
    ASSERT_TRUE(p.WaitFor(Told(mark, "<Esc> Return to DOS\r\n"))) << p.BytesSince(mark);
    ASSERT_TRUE(p.Send("\x1b"));
    const ExitStatus s = p.WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
    const std::string all = p.BytesSince(0);
    EXPECT_EQ(std::count(all.begin(), all.end(), '\x1b'), 0);
}

TEST_F(ScreenReaderTest, TellsTheRoadAsPlainLines) {
    PtyProgram p(Options());
    ASSERT_TRUE(p.WaitFor(Told(0, "Press any key when ready\r\n"))) << p.BytesSince(0);
    std::size_t mark = p.Mark();
    ASSERT_TRUE(p.Send(" "));
    ASSERT_TRUE(p.WaitFor(Told(mark, "<Esc> Return to DOS\r\n"))) << p.BytesSince(mark);
    mark = p.Mark();
    ASSERT_TRUE(p.Send("k"));
    ASSERT_TRUE(p.WaitFor(Told(mark, "<Esc> Magazine Selection Menu\r\n"))) << p.BytesSince(mark);
    EXPECT_NE(p.BytesSince(mark).find("Important Quillmere Info, 1 of 22\r\n"), std::string::npos);

    // Each Down names the article the bar moved to, then its position, and no more.
    const std::vector<std::string> titles = {"Distribution Directory", "Editorial", "What's News"};
    for (std::size_t i = 0; i < titles.size(); ++i) {
        mark = p.Mark();
        const std::string position = std::to_string(i + 2) + " of 22";
        ASSERT_TRUE(p.Send("\x1b[B"));
        ASSERT_TRUE(p.WaitFor(Told(mark, position + "\r\n"))) << p.BytesSince(mark);
        ASSERT_TRUE(p.WaitSettled(200ms));
        const std::string told = p.BytesSince(mark);
        EXPECT_LT(told.find(titles[i]), told.find(position)) << told;
        EXPECT_EQ(LinesSince(p, mark), std::vector<std::string>{titles[i] + ", " + position});
    }

    mark = p.Mark();
    ASSERT_TRUE(p.Send("\r"));
    ASSERT_TRUE(p.WaitFor(Told(mark, "Begin\r\n"))) << p.BytesSince(mark);
    const std::vector<std::string> firstPage = LinesSince(p, mark);
    ASSERT_GE(firstPage.size(), 3u);
    EXPECT_EQ(firstPage[0], "Looking For Article");
    EXPECT_EQ(firstPage[1], "What's News");

    // PgDn: the 23 lines that came onto the screen, then the indicator.
    mark = p.Mark();
    ASSERT_TRUE(p.Send("\x1b[6~"));
    ASSERT_TRUE(p.WaitFor(Told(mark, "More\r\n"))) << p.BytesSince(mark);
    ASSERT_TRUE(p.WaitSettled(200ms));
    const std::vector<std::string> page = LinesSince(p, mark);
    ASSERT_EQ(page.size(), 24u) << p.BytesSince(mark);
    EXPECT_EQ(page.back(), "More");

    // Down: exactly one new line each time; a blank one says so.
    for (const char* expected : {"blank", "What We Liked"}) {
        mark = p.Mark();
        ASSERT_TRUE(p.Send("\x1b[B"));
        ASSERT_TRUE(
            p.WaitFor([mark](const PtyProgram& q) { return !LinesSince(q, mark).empty(); }));
        ASSERT_TRUE(p.WaitSettled(200ms));
        EXPECT_EQ(LinesSince(p, mark), std::vector<std::string>{expected}) << p.BytesSince(mark);
    }

    StepBackToTheShell(p);

    // The whole road: text and line ends, not one escape sequence or other control.
    const std::string all = p.BytesSince(0);
    EXPECT_EQ(Controls(all), std::vector<uint32_t>{});
    EXPECT_FALSE(p.AltScreen());
    const auto modes = p.ModesNow();
    ASSERT_TRUE(modes.has_value());
    EXPECT_EQ(p.ModesDiff(*modes), "");
}

TEST_F(ScreenReaderTest, ABeepIsTheBellAndTheEdgeItMeans) {
    PtyProgram p(Options());
    ASSERT_TRUE(p.WaitFor(Told(0, "Press any key when ready\r\n")));
    ASSERT_TRUE(p.Send(" k"));
    ASSERT_TRUE(p.WaitFor(Told(0, "<Esc> Magazine Selection Menu\r\n"))) << p.BytesSince(0);
    ASSERT_TRUE(p.WaitSettled(200ms));
    std::size_t mark = p.Mark();
    ASSERT_TRUE(p.Send("\x1b[A"));  // Up on article 1
    ASSERT_TRUE(p.WaitFor(Told(mark, "\a")));
    ASSERT_TRUE(p.WaitSettled(400ms));
    EXPECT_EQ(p.BytesSince(mark), "\afirst\r\n");

    mark = p.Mark();
    ASSERT_TRUE(p.Send("\r"));
    ASSERT_TRUE(p.WaitFor(Told(mark, "Begin\r\n"))) << p.BytesSince(mark);
    ASSERT_TRUE(p.WaitSettled(200ms));
    mark = p.Mark();
    ASSERT_TRUE(p.Send("\x1b[5~"));  // PgUp at the top of the pager
    ASSERT_TRUE(p.WaitFor(Told(mark, "\a")));
    ASSERT_TRUE(p.WaitSettled(400ms));
    EXPECT_EQ(p.BytesSince(mark), "\atop\r\n");
}

// `=` asks where the reader is, as in `less`: typed to the program as every key is (the
// title takes it as any key), and answered with the place once the program has taken it.
TEST_F(ScreenReaderTest, TheWhereAmIKeySaysThePlace) {
    PtyProgram p(Options());
    ASSERT_TRUE(p.WaitFor(Told(0, "Press any key when ready\r\n")));
    std::size_t mark = p.Mark();
    ASSERT_TRUE(p.Send("="));
    ASSERT_TRUE(p.WaitFor(Told(mark, "Magazine menu, 12 issues\r\n"))) << p.BytesSince(mark);
    EXPECT_NE(p.BytesSince(mark).find("<Esc> Return to DOS\r\n"), std::string::npos)
        << "the title took it as any key";

    mark = p.Mark();
    ASSERT_TRUE(p.Send("k\x1b[B\x1b[B\x1b[B"));
    ASSERT_TRUE(p.WaitFor(Told(mark, "What's News, 4 of 22\r\n"))) << p.BytesSince(mark);
    ASSERT_TRUE(p.WaitSettled(200ms));
    mark = p.Mark();
    ASSERT_TRUE(p.Send("="));
    ASSERT_TRUE(p.WaitFor(Told(mark, "What's News, 4 of 22\r\n"))) << p.BytesSince(mark);
    ASSERT_TRUE(p.WaitSettled(200ms));
    EXPECT_EQ(LinesSince(p, mark),
              (std::vector<std::string>{"Quillmere #11 - Magazines, article menu",
                                        "What's News, 4 of 22"}));

    mark = p.Mark();
    ASSERT_TRUE(p.Send("\r"));
    ASSERT_TRUE(p.WaitFor(Told(mark, "Begin\r\n"))) << p.BytesSince(mark);
    ASSERT_TRUE(p.WaitSettled(200ms));
    mark = p.Mark();
    ASSERT_TRUE(p.Send("\x1b[6~="));  // PgDn, then where am I
    ASSERT_TRUE(p.WaitFor(Told(mark, "%\r\n"))) << p.BytesSince(mark);
    ASSERT_TRUE(p.WaitSettled(200ms));
    const std::vector<std::string> lines = LinesSince(p, mark);
    ASSERT_GE(lines.size(), 3u);
    // The page that came first, then the answer: the number and name, the
    // article's title and its n of N, the lines in sight, the article's length and how far.
    EXPECT_EQ(lines[lines.size() - 4], "More");
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"Quillmere #11 - Magazines", "What's News, 4 of 22",
                                        "Lines 24 to 47 of 144, 32%"}));
    std::cout << "# = in the pager after PgDn wrote: " << lines[lines.size() - 3] << " / "
              << lines[lines.size() - 2] << " / " << lines.back() << "\n";

    StepBackToTheShell(p);
}

TEST_F(ScreenReaderTest, EverySignalGivesTheModesBack) {
    for (const int sig : {SIGTERM, SIGHUP, SIGSEGV}) {
        PtyProgram p(Options());
        ASSERT_TRUE(p.WaitFor(Told(0, "Press any key when ready\r\n")));
        p.Signal(sig);
        const ExitStatus s = p.WaitExit();
        EXPECT_TRUE(s.signaled && s.signal == sig) << ToString(s);
        const auto modes = p.ModesNow();
        ASSERT_TRUE(modes.has_value());
        EXPECT_EQ(p.ModesDiff(*modes), "") << "after signal " << sig;
        const std::string all = p.BytesSince(0);
        EXPECT_EQ(std::count(all.begin(), all.end(), '\x1b'), 0);
    }
}

// A pipe of the test's own for the program's lines, reached through /proc by its path.
struct LinePipe {
    int read = -1;
    int write = -1;
    LinePipe() {
        int fds[2];
        if (pipe(fds) != 0) return;
        read = fds[0];
        write = fds[1];
    }
    ~LinePipe() {
        if (read >= 0) close(read);
        if (write >= 0) close(write);
    }
    LinePipe(const LinePipe&) = delete;
    LinePipe& operator=(const LinePipe&) = delete;
    std::string Path() const {
        return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(write);
    }
};

TEST_F(ScreenReaderTest, AWriteErrorEndsTheRunWithCode74AndSaysWhy) {
    struct Case {
        const char* name;
        bool full;  // /dev/full, or else a pipe whose reader has gone
        const char* reason;
    };
    for (const Case& c : {Case{"/dev/full", true, "No space left on device"},
                          Case{"a closed pipe, SIGPIPE ignored", false, "Broken pipe"}}) {
        SCOPED_TRACE(c.name);
        LinePipe lines;
        ASSERT_GE(lines.write, 0);
        close(lines.read);
        lines.read = -1;
        PtyOptions o = Options();
        o.stdout_path = c.full ? "/dev/full" : lines.Path();
        o.capture_stderr = true;
        o.ignore_sigpipe = true;
        PtyProgram p(o);
        const ExitStatus s = p.WaitExit(3s);
        EXPECT_TRUE(s.exited && s.code == 74) << ToString(s);
        EXPECT_NE(
            p.Stderr().find(std::string("quillmere: cannot write to standard output: ") + c.reason),
            std::string::npos)
            << p.Stderr();
    }
}

TEST_F(ScreenReaderTest, AWriteBlockedOnAFullPipeStillEndsOnTheBreakAndTheSignals) {
    struct Case {
        const char* name;
        int sig;
        bool exited;  // with `code`, or else ended by the signal itself
        int code;
    };
    const Case cases[] = {
        {"the break", SIGINT, true, 255},
        {"SIGTERM", SIGTERM, false, SIGTERM},
        {"SIGHUP", SIGHUP, false, SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinePipe lines;
        ASSERT_GE(lines.write, 0);
        // Full before the program starts: its first telling blocks.
        fcntl(lines.write, F_SETPIPE_SZ, 4096);
        fcntl(lines.write, F_SETFL, O_NONBLOCK);
        const std::string filler(65536, 'x');
        while (write(lines.write, filler.data(), filler.size()) > 0) {
        }
        fcntl(lines.write, F_SETFL, 0);
        PtyOptions o = Options();
        o.stdout_path = lines.Path();
        PtyProgram p(o);
        std::this_thread::sleep_for(300ms);  // the telling of the title waits for room
        ASSERT_TRUE(p.Running());
        p.Signal(c.sig);
        const ExitStatus s = p.WaitExit(2s);
        if (c.exited) {
            EXPECT_TRUE(s.exited && s.code == c.code) << ToString(s);
        } else {
            EXPECT_TRUE(s.signaled && s.signal == c.code) << ToString(s);
        }
        const auto modes = p.ModesNow();
        ASSERT_TRUE(modes.has_value());
        EXPECT_EQ(p.ModesDiff(*modes), "") << "the modes given back";
    }
}

TEST_F(ScreenReaderTest, SuspendGivesTheModesBackAndResumeTellsTheScreenAgain) {
    // A job-control shell runs the reader as its job, as an interactive shell would.
    PtyProgram p(AsShellJob(Options()));
    ASSERT_TRUE(p.WaitFor(Told(0, "Press any key when ready\r\n"))) << p.BytesSince(0);
    ASSERT_TRUE(p.Send(" "));
    ASSERT_TRUE(p.WaitFor(Told(0, "<Esc> Return to DOS\r\n"))) << p.BytesSince(0);
    ASSERT_TRUE(p.WaitSettled(100ms));

    EXPECT_GT(p.SignalForeground(SIGTSTP), 0);  // Ctrl-Z as the terminal driver sends it
    ASSERT_TRUE(p.WaitFor(Told(0, "[stopped 148]"))) << p.BytesSince(0);
    const auto modes = p.ModesNow();
    ASSERT_TRUE(modes.has_value());
    EXPECT_EQ(p.ModesDiff(*modes), "");

    const std::size_t mark = p.Mark();
    ASSERT_TRUE(p.Send("\r"));  // the shell's read ends; fg resumes the reader
    ASSERT_TRUE(p.WaitFor(Told(mark, "<Esc> Return to DOS\r\n"))) << p.BytesSince(mark);
    EXPECT_NE(p.BytesSince(mark).find("Quillmere Magazine Selection\r\n"), std::string::npos)
        << "the screen told whole again";
    ASSERT_TRUE(p.Send("\x1b"));  // and it still reads keys
    ASSERT_TRUE(p.WaitFor(Told(mark, "[status 0]"))) << p.BytesSince(mark);
    EXPECT_TRUE(p.WaitExit().exited);
    const std::string all = p.BytesSince(0);
    EXPECT_EQ(std::count(all.begin(), all.end(), '\x1b'), 0);
}

TEST_F(ScreenReaderTest, ADoubleByteCharacterIsNeverTypedAsItsTrailByte) {
    // Keys are read in the locale's set, as on the full screen: Shift JIS katakana A is
    // 83h 41h, and 41h alone would be A, which opens issue 1.
    const std::filesystem::path locales = dir_ / "locales";
    std::filesystem::create_directories(locales);
    const std::string make = "localedef -c -i ja_JP -f SHIFT_JIS '" +
                             (locales / "ja_JP.SJIS").string() + "' >/dev/null 2>&1";
    // A locale that localedef cannot make is found missing, and skipped, where it is used.
    [[maybe_unused]] const int made = std::system(make.c_str());
    if (!std::filesystem::exists(locales / "ja_JP.SJIS")) {
        GTEST_SKIP() << "localedef cannot make ja_JP.SJIS";
    }
    PtyOptions o = Options();
    o.env_set = {{"LOCPATH", locales.string()}, {"LC_ALL", "ja_JP.SJIS"}};
    PtyProgram p(o);
    ASSERT_TRUE(p.WaitFor(Told(0, "Press any key when ready\r\n"))) << p.BytesSince(0);
    ASSERT_TRUE(p.Send(" "));
    ASSERT_TRUE(p.WaitFor(Told(0, "<Esc> Return to DOS\r\n"))) << p.BytesSince(0);
    ASSERT_TRUE(p.WaitSettled(100ms));
    std::size_t mark = p.Mark();
    ASSERT_TRUE(p.Send("\x83\x41\x83\x41"));
    ASSERT_TRUE(p.WaitSettled(300ms));
    EXPECT_EQ(p.BytesSince(mark).find("Premier Issue"), std::string::npos) << p.BytesSince(mark);
    mark = p.Mark();
    ASSERT_TRUE(p.Send("a"));
    ASSERT_TRUE(p.WaitFor(Told(mark, "<Esc> Magazine Selection Menu\r\n"))) << p.BytesSince(mark);
    EXPECT_NE(p.BytesSince(mark).find("Premier Issue"), std::string::npos) << p.BytesSince(mark);
    ASSERT_TRUE(p.Send("\x1b"));
    ASSERT_TRUE(p.WaitFor(Told(mark, "<Esc> Return to DOS\r\n"))) << p.BytesSince(mark);
    ASSERT_TRUE(p.Send("\x1b"));
    const ExitStatus s = p.WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
}

TEST_F(ScreenReaderTest, ADumbTerminalRefusesTheFullScreenAndNamesTheLines) {
    PtyOptions full = Options();
    full.args.clear();
    full.term = "dumb";
    full.capture_stderr = true;
    PtyProgram refused(full);
    const ExitStatus s = refused.WaitExit();
    EXPECT_TRUE(s.exited && s.code == 1) << ToString(s);
    EXPECT_NE(refused.Stderr().find("--screen-reader"), std::string::npos) << refused.Stderr();

    PtyOptions lines = Options();
    lines.term = "dumb";
    PtyProgram p(lines);
    ASSERT_TRUE(p.WaitFor(Told(0, "Press any key when ready\r\n"))) << p.BytesSince(0);
    ASSERT_TRUE(p.Send(" \x1b"));
    const ExitStatus end = p.WaitExit();
    EXPECT_TRUE(end.exited && end.code == 0) << ToString(end);
}

}  // namespace
}  // namespace qm::e2e
