// What the program asks of the terminal and what it leaves behind: replies that come late or
// never, the keyboard protocol pushed and popped on every way out, a terminal without an
// alternate screen, a window too small for the screen, and a load that takes long.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

#include "faults/fault_rig.h"
#include "support/readable_bytes.h"

namespace qm::faults {
namespace {

// A second terminal that the test types into itself, standing in for a slow link: what
// reaches the program's input, and when, is the test's to say.
class KeysTerminal {
  public:
    KeysTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        name_ = ptsname(master_);
        slave_ = open(name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~KeysTerminal() {
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    KeysTerminal(const KeysTerminal&) = delete;
    KeysTerminal& operator=(const KeysTerminal&) = delete;

    bool Ready() const { return slave_ >= 0; }
    const std::string& Path() const { return name_; }
    bool Type(std::string_view bytes) const {
        return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // The bytes waiting in its input, as the shell would read them next.
    std::string Unread() const {
        std::string left;
        char buffer[256];
        for (ssize_t n; (n = read(slave_, buffer, sizeof buffer)) > 0;) left.append(buffer, n);
        return left;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

constexpr std::string_view Replies = "\x1b[?1u\x1b[?2026;2$y\x1b[?62;22c";

TEST_F(FaultTest, RepliesStillOnTheirWayAreReadAndDroppedOnTheWayOut) {
    struct Case {
        const char* name;
        std::string early;  // typed before Esc
        std::string late;   // typed 100 ms after Esc
    };
    const std::vector<Case> cases = {
        {"all replies after Esc", "", std::string(Replies)},
        {"half a reply before Esc, the rest after", std::string(Replies.substr(0, 9)),
         std::string(Replies.substr(9))},
        {"no reply at all", "", ""},
        {"the start of a reply and no more", "\x1b[?62", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeysTerminal keys;
        ASSERT_TRUE(keys.Ready());
        PtyOptions o = Options();
        o.stdin_path = keys.Path();
        PtyProgram p(o);
        ASSERT_TRUE(p.WaitForText(Prompt)) << p.Screen();
        ASSERT_TRUE(keys.Type("x"));
        ASSERT_TRUE(p.WaitFor(MenuShown)) << p.Screen();
        ASSERT_TRUE(keys.Type(c.early));
        ASSERT_TRUE(keys.Type("\x1b"));
        std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(keys.Type(c.late));
        const ExitStatus s = p.WaitExit(5s);
        EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
        EXPECT_EQ(qm::testing::Readable(keys.Unread()), "") << "left for the shell";
        ExpectTerminalRestored(p);
    }
}

// Where the title screen's prompt, white on brown, has its first letter.
std::pair<int, int> PromptCell(const PtyProgram& p) {
    for (int r = 1; r <= p.Rows(); ++r) {
        const std::size_t at = p.Row(r).find("Press any key");
        if (at != std::string::npos) return {static_cast<int>(at) + 1, r};
    }
    return {0, 0};
}

TEST_F(FaultTest, AnXtermThatKeepsMoreColoursThanItsEntrySaysShowsBrown) {
    const std::string colours256 = "\x1bP1$r0;48:5:130m\x1b\\";
    const std::string colours16M = "\x1bP1$r0;48:2::170:85:0m\x1b\\";
    const std::string da1 = "\x1b[?62;22c";
    enum class Want { Ansi, Indexed, Direct };
    struct Case {
        const char* name;
        std::string replies;
        Want want;
    };
    const std::vector<Case> cases = {
        {"256 colours", colours256 + da1, Want::Indexed},
        {"24-bit colour", colours16M + da1, Want::Direct},
        {"no answer", da1, Want::Ansi},
        {"an answer after the last reply", da1 + colours256, Want::Ansi},
        {"8 colours", "\x1bP1$r0;43m\x1b\\" + da1, Want::Ansi},
        {"the query refused", "\x1bP0$r\x1b\\" + da1, Want::Ansi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeysTerminal keys;  // the replies come from there, when the test says
        ASSERT_TRUE(keys.Ready());
        PtyOptions o = Options();
        o.term = "xterm";  // its entry: 8 colours
        o.colorterm.reset();
        o.stdin_path = keys.Path();
        PtyProgram p(o);
        ASSERT_TRUE(p.WaitForText(Prompt)) << p.Screen();
        const auto [col, row] = PromptCell(p);
        ASSERT_GT(col, 0);
        ASSERT_EQ(p.CellAt(col, row).bg_index, 3) << "brown as ANSI yellow, before any reply";
        ASSERT_TRUE(keys.Type(c.replies));
        const auto shows = [&](const PtyProgram& q) {
            const Cell cell = q.CellAt(col, row);
            switch (c.want) {
                case Want::Indexed:
                    return cell.bg_index >= 16 && cell.bg.r > cell.bg.g && cell.bg.g > cell.bg.b;
                case Want::Direct:
                    return cell.bg_index < 0 && cell.bg == e2e::Brown;
                case Want::Ansi:
                    return cell.bg_index == 3;
            }
            return false;
        };
        if (c.want == Want::Ansi) {
            EXPECT_FALSE(p.WaitFor([&](const PtyProgram& q) { return !shows(q); }, 500ms))
                << ToString(p.CellAt(col, row).bg);
        } else {
            EXPECT_TRUE(p.WaitFor(shows, 3s)) << ToString(p.CellAt(col, row).bg);
        }
        ASSERT_TRUE(keys.Type("x"));
        ASSERT_TRUE(p.WaitFor(MenuShown)) << p.Screen();
        ASSERT_TRUE(keys.Type("\x1b"));
        const ExitStatus s = p.WaitExit(5s);
        EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
    }
}

TEST_F(FaultTest, KeyboardProtocolIsOnWhileTheProgramRunsAndOffOnEveryWayOut) {
    enum class Way { Esc, Terminate, Crash };
    struct Case {
        const char* name;
        Way way;
    };
    const std::vector<Case> cases = {
        {"Esc at the magazine menu", Way::Esc},
        {"terminated", Way::Terminate},
        {"a crash", Way::Crash},
    };
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyOptions o = Options();
        o.keyboard_protocol = true;
        auto p = StartAtMenu(o);
        ASSERT_TRUE(p->WaitFor([](const PtyProgram& q) { return q.KeyboardFlags() == 1; }))
            << "disambiguate escape codes is on";
        switch (c.way) {
            case Way::Esc: {
                // The terminal reports Esc as CSI 27 u, which needs no wait to be told apart.
                ASSERT_TRUE(p->Send("\x1b[27u"));
                const ExitStatus s = p->WaitExit(5s);
                EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
                break;
            }
            case Way::Terminate:
            case Way::Crash: {
                const int sig = c.way == Way::Terminate ? SIGTERM : SIGSEGV;
                p->Signal(sig);
                const ExitStatus s = p->WaitExit(5s);
                EXPECT_TRUE(s.signaled && s.signal == sig) << ToString(s);
                break;
            }
        }
        EXPECT_EQ(p->KeyboardFlags(), 0);
        ExpectTerminalRestored(*p);
    }
}

TEST_F(FaultTest, KeyboardProtocolIsOffWhileTheProgramIsSuspended) {
    // A job-control shell runs the reader as its job, as an interactive shell would.
    PtyOptions o = Options();
    o.keyboard_protocol = true;
    o.program = "/bin/bash";
    o.args = {"-m", "-c",
              "\"$0\"; echo \"[stopped $?]\"; read line; fg >/dev/null; echo \"[status $?]\"",
              QM_BINARY};
    PtyProgram p(o);
    ASSERT_TRUE(p.WaitForText(Prompt)) << p.Screen();
    ASSERT_TRUE(p.Send("x"));
    ASSERT_TRUE(p.WaitFor(MenuShown)) << p.Screen();
    ASSERT_TRUE(p.WaitFor([](const PtyProgram& q) { return q.KeyboardFlags() == 1; }));
    EXPECT_GT(p.SignalForeground(SIGTSTP), 0);
    ASSERT_TRUE(p.WaitForText("[stopped 148]")) << p.Screen();
    EXPECT_EQ(p.KeyboardFlags(), 0) << "left on while the shell has the terminal";
    ASSERT_TRUE(p.Send("\r"));  // the shell's read ends; fg resumes the reader
    ASSERT_TRUE(p.WaitFor([](const PtyProgram& q) {
        return q.AltScreen() && q.KeyboardFlags() == 1 && MenuShown(q);
    })) << p.Screen();
    ASSERT_TRUE(p.Send("\x1b[27u"));
    ASSERT_TRUE(p.WaitForText("[status 0]")) << p.Screen();
    EXPECT_EQ(p.KeyboardFlags(), 0);
}

TEST_F(FaultTest, TerminalWithoutAnAlternateScreenIsLeftClearWithTheCursorHome) {
    PtyOptions o = Options(80, 25);
    o.term = "vt100";  // its entry has no alternate screen
    auto p = StartAtMenu(o);
    ASSERT_FALSE(p->AltScreen());
    ASSERT_TRUE(p->Send("\x1b"));
    const ExitStatus s = p->WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
    for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(p->Row(r), std::string(80, ' ')) << "row " << r << "\n" << p->Screen();
    }
    EXPECT_EQ(p->CursorPos(), std::make_pair(1, 1));
    EXPECT_TRUE(p->CursorVisible());
}

TEST_F(FaultTest, WindowTooSmallLetsNoKeyActUnseenAndEscEndsTheProgram) {
    PtyProgram p(Options(60, 20));
    ASSERT_TRUE(p.WaitForText("80x25")) << p.Screen();
    // Would end the title screen, then open issue 11 and its fourth article.
    ASSERT_TRUE(p.Send("xk\x1b[B\x1b[B\x1b[B\r"));
    ASSERT_TRUE(p.WaitSettled(300ms));
    p.Resize(80, 25);
    ASSERT_TRUE(p.WaitForText(Prompt)) << p.Screen();
    EXPECT_FALSE(p.WaitFor([](const PtyProgram& q) { return !q.ScreenContains(Prompt); }, 500ms))
        << "a key acted behind the notice\n"
        << p.Screen();

    p.Resize(70, 25);
    ASSERT_TRUE(p.WaitForText("80x25")) << p.Screen();
    ASSERT_TRUE(p.Send("\x1b"));
    const ExitStatus s = p.WaitExit(3s);
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
    ExpectTerminalRestored(p);
}

// Issue 11 as a link to a pseudo-file of a quarter of a terabyte: its load would take hours.
class LongLoad : public FaultTest {
  protected:
    void SetUp() override {
        FaultTest::SetUp();
        if (IsSkipped()) return;
        if (access("/proc/self/pagemap", R_OK) != 0) GTEST_SKIP() << "no /proc/self/pagemap";
        fs::remove(dir_ / "QLM-11.TXT");
        fs::create_symlink("/proc/self/pagemap", dir_ / "QLM-11.TXT");
    }

    // At the article menu, Enter: the load starts and its notice shows.
    std::unique_ptr<PtyProgram> Loading() {
        auto p = StartAtMenu();
        OpenIssue11Menu(*p);
        EXPECT_TRUE(p->Send("\r"));
        EXPECT_TRUE(p->WaitForText("Looking For Article")) << p->Screen();
        return p;
    }
};

TEST_F(LongLoad, NoticeBlinksAndTypedKeysWaitWhileTheFileIsRead) {
    auto p = Loading();
    // The notice is shown and hidden in turn, as the blink attribute has it.
    const auto hidden = [](const PtyProgram& q) {
        return !q.ScreenContains("Looking For Article");
    };
    const auto shown = [](const PtyProgram& q) { return q.ScreenContains("Looking For Article"); };
    for (int phase = 0; phase < 2; ++phase) {
        ASSERT_TRUE(p->WaitFor(hidden, 3s)) << "the blink stopped\n" << p->Screen();
        ASSERT_TRUE(p->WaitFor(shown, 3s)) << p->Screen();
    }
    ASSERT_TRUE(p->Send("\x1b"));  // queued for the pager, which the load has not reached
    ASSERT_TRUE(p->WaitFor(hidden, 3s));
    ASSERT_TRUE(p->WaitFor(shown, 3s));
    EXPECT_TRUE(p->Running());
}

TEST_F(LongLoad, BreakRequestAndHangUpEndTheProgramDuringTheLoad) {
    struct Case {
        const char* name;
        bool hangUp;
    };
    for (const Case& c : {Case{"break request", false}, Case{"hang-up", true}}) {
        SCOPED_TRACE(c.name);
        auto p = Loading();
        if (c.hangUp) {
            p->CloseMaster();
        } else {
            p->Signal(SIGINT);
        }
        const ExitStatus s = p->WaitExit(3s);
        ASSERT_FALSE(s.timed_out) << "the load went on";
        if (c.hangUp) {
            EXPECT_TRUE((s.signaled && s.signal == SIGHUP) || (s.exited && s.code == 129))
                << ToString(s);
        } else {
            EXPECT_TRUE(s.exited && s.code == 255) << ToString(s);
            ExpectTerminalRestored(*p);
        }
    }
}

}  // namespace
}  // namespace qm::faults
