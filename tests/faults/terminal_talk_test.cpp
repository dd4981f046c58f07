// What the program asks of the terminal and what it leaves behind: replies that come late or
// never, the keyboard protocol pushed and popped on every way out, a terminal without an
// alternate screen, a window too small for the screen, and a load that takes long.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <thread>

#include "faults/fault_rig.h"
#include "support/readable_bytes.h"
#include "support/vterm_screen.h"

namespace qm::faults {
namespace {

// A terminal of the test's own, standing in for one at the end of a slow link: the
// program's input and output are both on it, what it writes is shown by a libvterm screen
// here, and that screen's answers to the program's queries are kept back: the replies
// reach the program only when, and as, the test types them.
class SlowLink {
  public:
    SlowLink() : screen_(80, 25) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        name_ = ptsname(master_);
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        ioctl(master_, TIOCSWINSZ, &size);
        slave_ = open(name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~SlowLink() {
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    SlowLink(const SlowLink&) = delete;
    SlowLink& operator=(const SlowLink&) = delete;

    bool Ready() const { return slave_ >= 0; }
    // `o` with the program's standard input and output there.
    PtyOptions On(PtyOptions o) const {
        o.stdin_path = o.stdout_path = name_;
        return o;
    }
    bool Type(std::string_view bytes) const {
        return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Shows what the program wrote until `pred` holds or `timeout` runs out.
    bool WaitFor(const std::function<bool(const test::VtermScreen&)>& pred,
                 std::chrono::milliseconds timeout = 5000ms) {
        const auto end = Clock::now() + timeout;
        for (;;) {
            char buffer[4096];
            for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) {
                screen_.Feed({buffer, static_cast<std::size_t>(n)});
                written_.append(buffer, static_cast<std::size_t>(n));
            }
            if (pred(screen_)) return true;
            if (Clock::now() >= end) return false;
            pollfd fd{master_, POLLIN, 0};
            poll(&fd, 1, 10);
        }
    }
    bool WaitForText(std::string_view text) {
        return WaitFor([&](const test::VtermScreen& s) { return Find(s, text).first >= 0; });
    }
    // Until the program has written `bytes`.
    bool WaitForBytes(std::string_view bytes) {
        return WaitFor(
            [&](const test::VtermScreen&) { return written_.find(bytes) != std::string::npos; });
    }
    // Row and column (0-based) where `text` starts on the screen, or -1, -1.
    static std::pair<int, int> Find(const test::VtermScreen& s, std::string_view text) {
        for (int r = 0; r < s.rows(); ++r) {
            const std::size_t at = s.Text(r).find(text);
            if (at != std::string::npos) return {r, static_cast<int>(at)};
        }
        return {-1, -1};
    }
    const test::VtermScreen& Screen() const { return screen_; }
    test::VtermScreen& Screen() { return screen_; }
    // All the program has written so far.
    const std::string& Written() const { return written_; }
    // The bytes waiting in its input once the program has ended, as the shell would read
    // them next.
    std::string Unread() const {
        // Out of canonical mode first: a reply holds no line end, and in canonical mode the
        // bytes of a line that has not ended cannot be read.
        termios modes{};
        if (tcgetattr(slave_, &modes) == 0) {
            modes.c_lflag &= ~static_cast<tcflag_t>(ICANON);
            modes.c_cc[VMIN] = 0;
            modes.c_cc[VTIME] = 0;
            tcsetattr(slave_, TCSANOW, &modes);
        }
        std::string left;
        char buffer[256];
        for (ssize_t n; (n = read(slave_, buffer, sizeof buffer)) > 0;) left.append(buffer, n);
        return left;
    }
    // Waits for the program to end, showing its output meanwhile.
    ExitStatus WaitExit(PtyProgram& p) {
        WaitFor([&](const test::VtermScreen&) { return !p.Running(); });
        return p.WaitExit(1s);
    }

  private:
    test::VtermScreen screen_;
    std::string written_;
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

bool MenuOnScreen(const test::VtermScreen& s) {
    return SlowLink::Find(s, MenuTitle).first >= 0;
}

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
        SlowLink link;
        ASSERT_TRUE(link.Ready());
        PtyProgram p(link.On(Options()));
        ASSERT_TRUE(link.WaitForText(Prompt));
        ASSERT_TRUE(link.Type("x"));
        ASSERT_TRUE(link.WaitFor(MenuOnScreen));
        ASSERT_TRUE(link.Type(c.early));
        ASSERT_TRUE(link.Type("\x1b"));
        std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(link.Type(c.late));
        const ExitStatus s = link.WaitExit(p);
        EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
        EXPECT_EQ(qm::testing::Readable(link.Unread()), "") << "left for the shell";
        EXPECT_FALSE(link.Screen().AltScreen());
        EXPECT_TRUE(link.Screen().CursorVisible());
    }
}

// Milliseconds since `since`.
long MsSince(Clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

TEST_F(FaultTest, ALoneEscIsToldByTheTerminalsAnswerWhichNeverReachesTheShell) {
    struct Case {
        const char* name;
        const char* escDelay;
        bool answeredAtStart;
        int answerAfterMs;  // the answer to the question after the ESC; -1: none
        long endsWithinMs;  // after the ESC, or after the answer where there is one
    };
    const std::vector<Case> cases = {
        // The ESC delay far off: the answer alone can have ended it so soon.
        {"answered at once", "3000", true, 0, 500},
        // Decided by the ESC delay; the way out waits for the answer still due.
        {"answered after the decision", "50", true, 400, 300},
        // Not asked where the start-up went unanswered: the ESC delay alone, and no
        // wait at the way out for answers that will not come.
        {"never answered", "50", false, -1, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlowLink link;
        ASSERT_TRUE(link.Ready());
        PtyOptions o = Options();
        o.env_set = {{"ESCDELAY", c.escDelay}};
        PtyProgram p(link.On(o));
        ASSERT_TRUE(link.WaitForText(Prompt));
        if (c.answeredAtStart) {
            ASSERT_TRUE(link.Type("\x1b[?2026;2$y\x1b[?62;22c"));  // no keyboard protocol
        }
        std::this_thread::sleep_for(1100ms);  // past any wait for the start-up answers
        ASSERT_TRUE(link.Type("x"));
        ASSERT_TRUE(link.WaitFor(MenuOnScreen));
        const std::size_t mark = link.Written().size();
        ASSERT_TRUE(link.Type("\x1b"));
        auto since = Clock::now();
        if (c.answerAfterMs >= 0) {
            ASSERT_TRUE(link.WaitFor([&](const test::VtermScreen&) {
                return link.Written().find("\x1b[c", mark) != std::string::npos;
            })) << "no question after the ESC";
            std::this_thread::sleep_for(std::chrono::milliseconds(c.answerAfterMs));
            if (c.answerAfterMs > 0) {
                EXPECT_TRUE(p.Running()) << "the way out waits for it";
            }
            ASSERT_TRUE(link.Type("\x1b[?62;22c"));
            since = Clock::now();
        }
        const ExitStatus s = link.WaitExit(p);
        const long took = MsSince(since);
        std::cout << "[ measured ] " << c.name << ": ended " << took << " ms after the "
                  << (c.answerAfterMs >= 0 ? "answer" : "ESC") << "\n";
        EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
        EXPECT_LT(took, c.endsWithinMs);
        if (c.answerAfterMs < 0) {
            EXPECT_EQ(link.Written().find("\x1b[c", mark), std::string::npos) << "asked anyway";
        }
        EXPECT_EQ(qm::testing::Readable(link.Unread()), "") << "left for the shell";
    }
}

TEST_F(FaultTest, OverASlowLinkTheAnswerKeepsKeysWholeAndTellsEscInARoundTrip) {
    // Every byte 100 ms late, each way; ESCDELAY at its 1000 ms bound, which the answer cuts
    // short. Left's rest comes before the answer to the question its ESC raised: Left
    // (issue K); a real Esc is told when the answer comes, a round trip after the ESC.
    constexpr auto OneWay = 100ms;
    SlowLink link;
    ASSERT_TRUE(link.Ready());
    PtyOptions o = Options();
    o.env_set = {{"ESCDELAY", "1000"}};
    PtyProgram p(link.On(o));
    ASSERT_TRUE(link.WaitForText(Prompt));
    ASSERT_TRUE(link.Type("\x1b[?2026;2$y\x1b[?62;22c"));
    std::this_thread::sleep_for(1100ms);
    ASSERT_TRUE(link.Type("x"));
    ASSERT_TRUE(link.WaitFor(MenuOnScreen));
    const auto answerAfter = [&](std::size_t mark) {
        EXPECT_TRUE(link.WaitFor([&](const test::VtermScreen&) {
            return link.Written().find("\x1b[c", mark) != std::string::npos;
        })) << "no question after the ESC";
        std::this_thread::sleep_for(2 * OneWay);  // the question out and its answer back
        EXPECT_TRUE(link.Type("\x1b[?62;22c"));
    };
    std::size_t mark = link.Written().size();
    ASSERT_TRUE(link.Type("\x1b"));
    std::this_thread::sleep_for(OneWay);
    ASSERT_TRUE(link.Type("[D"));  // before the answer, which is on its way
    answerAfter(mark);
    ASSERT_TRUE(link.WaitForText("Quillmere #11")) << "Left was taken for Esc and [D";
    EXPECT_TRUE(p.Running());
    // Esc, and Esc again at the magazine menu.
    for (const bool last : {false, true}) {
        mark = link.Written().size();
        ASSERT_TRUE(link.Type("\x1b"));
        const auto typed = Clock::now();
        answerAfter(mark);
        if (last) {
            link.WaitExit(p);
        } else {
            ASSERT_TRUE(link.WaitFor(MenuOnScreen));
        }
        const long took = MsSince(typed);
        std::cout << "[ measured ] Esc over the slow link told in " << took << " ms\n";
        EXPECT_LT(took, 2 * 100 + 150) << "the round trip, not the 1000 ms bound";
    }
    EXPECT_EQ(qm::testing::Readable(link.Unread()), "") << "left for the shell";
}

TEST_F(FaultTest, AnAnswerThatComesLateAfterAnEarlyQuitIsStillDropped) {
    // Esc at the menu before the start-up questions are answered: the way out waits a
    // second from the asking, so an answer 700 ms late does not reach the shell.
    SlowLink link;
    ASSERT_TRUE(link.Ready());
    PtyProgram p(link.On(Options()));
    ASSERT_TRUE(link.WaitForText(Prompt));
    const auto started = Clock::now();
    ASSERT_TRUE(link.Type("x"));
    ASSERT_TRUE(link.WaitFor(MenuOnScreen));
    ASSERT_TRUE(link.Type("\x1b"));
    std::this_thread::sleep_for(700ms - (Clock::now() - started));
    ASSERT_TRUE(p.Running());
    ASSERT_TRUE(link.Type(Replies));
    const ExitStatus s = link.WaitExit(p);
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
    EXPECT_EQ(qm::testing::Readable(link.Unread()), "") << "left for the shell";
}

TEST_F(FaultTest, ASplitReplyIsWaitedForAndNeverTyped) {
    // The primary attributes reply byte by byte, further apart than the ESC delay: the ESC
    // it starts with is no Esc, and none of it reaches the program or the shell.
    struct Case {
        const char* name;
        std::string reply;
        int gapMs;
    };
    const std::vector<Case> cases = {
        {"7-bit, 80 ms apart", "\x1b[?62;22c", 80},
        {"8-bit CSI, 80 ms apart", "\x9b?62;22c", 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlowLink link;
        ASSERT_TRUE(link.Ready());
        PtyProgram p(link.On(Options()));
        // From the start: the first byte waits in the terminal until the program reads,
        // just after it has asked.
        for (const char b : c.reply) {
            ASSERT_TRUE(link.Type(std::string(1, b)));
            std::this_thread::sleep_for(std::chrono::milliseconds(c.gapMs));
        }
        ASSERT_TRUE(link.WaitForText(Prompt));
        // Time for a byte taken as a key to act: none may (any key leaves the title).
        link.WaitFor([&](const test::VtermScreen&) { return !p.Running(); }, 300ms);
        ASSERT_TRUE(p.Running()) << "the reply ended the program";
        ASSERT_FALSE(MenuOnScreen(link.Screen())) << "part of the reply typed as a key";
        ASSERT_TRUE(link.Type("x"));  // the title's any key
        ASSERT_TRUE(link.WaitFor(MenuOnScreen));
        ASSERT_TRUE(link.Type("\x1b"));
        const ExitStatus s = link.WaitExit(p);
        EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
        EXPECT_EQ(qm::testing::Readable(link.Unread()), "") << "left for the shell";
    }
}

TEST_F(FaultTest, AFatalSignalWaitsForRepliesStillOnTheirWay) {
    {
        // The terminal answers 250 ms after the questions; SIGTERM comes at 100 ms.
        SlowLink link;
        ASSERT_TRUE(link.Ready());
        PtyProgram p(link.On(Options()));
        ASSERT_TRUE(link.WaitForBytes("\x1b[c"));  // the last question, after the handlers
        const auto asked = Clock::now();
        std::this_thread::sleep_until(asked + 100ms);
        p.Signal(SIGTERM);
        std::this_thread::sleep_until(asked + 250ms);
        ASSERT_TRUE(link.Type(Replies));
        const ExitStatus s = link.WaitExit(p);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
        EXPECT_TRUE(s.signaled && s.signal == SIGTERM) << ToString(s);
        const std::string left = link.Unread();
        EXPECT_EQ(qm::testing::Readable(left), "") << "left for the shell";
        EXPECT_FALSE(link.Screen().AltScreen());
        std::cout << "[ measured ] replies 250 ms late, SIGTERM at 100 ms: ended " << ms.count()
                  << " ms after the questions, " << left.size()
                  << " reply bytes left for the shell\n";
    }
    // The signal once the program runs, the replies some time after it.
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        SlowLink link;
        ASSERT_TRUE(link.Ready());
        PtyProgram p(link.On(Options()));
        ASSERT_TRUE(link.WaitForText(Prompt));
        const auto signalled = Clock::now();
        p.Signal(sig);
        std::this_thread::sleep_for(150ms);
        ASSERT_TRUE(link.Type(Replies));
        const ExitStatus s = link.WaitExit(p);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled);
        EXPECT_TRUE(s.signaled && s.signal == sig) << ToString(s);
        const std::string left = link.Unread();
        EXPECT_EQ(qm::testing::Readable(left), "") << "left for the shell";
        EXPECT_FALSE(link.Screen().AltScreen());
        EXPECT_TRUE(link.Screen().CursorVisible());
        std::cout << "[ measured ] signal " << sig << ", replies 150 ms after it: ended "
                  << ms.count() << " ms after the signal, " << left.size()
                  << " bytes left for the shell\n";
    }
    // With no reply at all the wait has its bound.
    SlowLink link;
    ASSERT_TRUE(link.Ready());
    PtyProgram p(link.On(Options()));
    ASSERT_TRUE(link.WaitForText(Prompt));
    p.Signal(SIGTERM);
    const ExitStatus s = link.WaitExit(p);
    EXPECT_TRUE(s.signaled && s.signal == SIGTERM) << ToString(s);
    EXPECT_FALSE(link.Screen().AltScreen());
}

// Alternate scroll is on in the pager alone: there a wheel (and Shift+PgUp in xterm)
// scrolls the article; at a menu the same Ups and Downs would move the bar or open an issue.
TEST_F(FaultTest, AlternateScrollIsOnInThePagerAloneAndOffOnEveryWayOut) {
    for (const int way : {0, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(way);
        auto p = StartAtMenu(Options());
        EXPECT_FALSE(AlternateScroll(*p)) << "on at the magazine menu";
        OpenIssue11Menu(*p);
        EXPECT_FALSE(AlternateScroll(*p)) << "on at the article menu";
        OpenArticle4(*p);
        EXPECT_TRUE(ScrollBecomes(*p, true)) << "a wheel in the pager types Up and Down";
        if (way == 0) {
            ASSERT_TRUE(p->Send("\x1b"));
            ASSERT_TRUE(p->WaitForRow(2, Issue11Header)) << p->Screen();
            EXPECT_TRUE(ScrollBecomes(*p, false)) << "left on at the article menu";
            ASSERT_TRUE(p->Send("\x1b"));
            ASSERT_TRUE(p->WaitFor(MenuShown)) << p->Screen();
            ASSERT_TRUE(p->Send("\x1b"));
        } else {
            p->Signal(way);
        }
        const ExitStatus s = p->WaitExit(5s);
        EXPECT_TRUE(way == 0 ? s.exited && s.code == 0 : s.signaled && s.signal == way)
            << ToString(s);
        EXPECT_FALSE(AlternateScroll(*p)) << "left on";
        ExpectTerminalRestored(*p);
    }
    // Not sent where there is no alternate screen.
    PtyOptions o = Options();
    o.term = "vt100";
    auto p = StartAtMenu(o);
    OpenArticle4(*p);
    EXPECT_EQ(p->BytesSince(0).find("\x1b[?1007"), std::string::npos);
    LeaveFromPager(*p);
}

TEST_F(FaultTest, AlternateScrollIsOffWhileTheProgramIsSuspended) {
    const auto job = StartAtMenu(AsShellJob(Options()));
    PtyProgram& p = *job;
    const std::vector<std::string> store = OpenArticle4(p);
    EXPECT_TRUE(ScrollBecomes(p, true));
    EXPECT_GT(p.SignalForeground(SIGTSTP), 0);
    ASSERT_TRUE(p.WaitForText("[stopped 148]")) << p.Screen();
    EXPECT_FALSE(AlternateScroll(p)) << "left on while the shell has the terminal";
    ASSERT_TRUE(p.Send("\r"));
    ASSERT_TRUE(p.WaitFor([&](const PtyProgram& q) {
        return q.AltScreen() && ShowsPage(q, store, 1);
    })) << p.Screen();
    EXPECT_TRUE(ScrollBecomes(p, true)) << "on again after the resume";
    ASSERT_TRUE(p.Send("\x1b"));
    ASSERT_TRUE(p.WaitForRow(2, Issue11Header)) << p.Screen();
    EXPECT_TRUE(ScrollBecomes(p, false));
    ASSERT_TRUE(p.Send("\x1b"));
    ASSERT_TRUE(p.WaitFor(MenuShown)) << p.Screen();
    ASSERT_TRUE(p.Send("\x1b"));
    ASSERT_TRUE(p.WaitForText("[status 0]")) << p.Screen();
    EXPECT_FALSE(AlternateScroll(p));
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
        SlowLink link;
        ASSERT_TRUE(link.Ready());
        PtyOptions o = Options();
        o.term = "xterm";  // its entry: 8 colours
        o.colorterm.reset();
        PtyProgram p(link.On(o));
        ASSERT_TRUE(link.WaitForText("Press any key"));
        const std::pair<int, int> at = SlowLink::Find(link.Screen(), "Press any key");
        const int row = at.first;  // plain names: a lambda below reads them
        const int col = at.second;
        ASSERT_TRUE(link.Screen().At(row, col).bgIndexed);
        ASSERT_EQ(link.Screen().At(row, col).bgIndex, 3) << "brown as ANSI yellow at first";
        ASSERT_TRUE(link.Type(c.replies));
        const auto shows = [&](const test::VtermScreen& s) {
            const test::TermCell cell = s.At(row, col);
            const uint32_t r = cell.bgShown >> 16, g = (cell.bgShown >> 8) & 0xFF,
                           b = cell.bgShown & 0xFF;
            switch (c.want) {
                case Want::Indexed:
                    return cell.bgIndexed && cell.bgIndex >= 16 && r > g && g > b;
                case Want::Direct:
                    return !cell.bgIndexed && cell.bgRgb == 0xAA5500;
                case Want::Ansi:
                    return cell.bgIndexed && cell.bgIndex == 3;
            }
            return false;
        };
        if (c.want == Want::Ansi) {
            EXPECT_FALSE(
                link.WaitFor([&](const test::VtermScreen& s) { return !shows(s); }, 500ms));
        } else {
            EXPECT_TRUE(link.WaitFor(shows, 3s));
        }
        ASSERT_TRUE(link.Type("x"));
        ASSERT_TRUE(link.WaitFor(MenuOnScreen));
        ASSERT_TRUE(link.Type("\x1b"));
        const ExitStatus s = link.WaitExit(p);
        EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
    }
}

// In the C locale the terminal is asked whether it reads UTF-8 before anything else: a
// two-byte character at the first column and the cursor's place after it. One column on
// is UTF-8; two, or no answer, or an answer too late, are ASCII and DEC line drawing,
// which an 8-bit terminal shows right. What the question wrote is gone by the first frame,
// and a late answer is read and dropped: not a key, nothing left for the shell.
TEST_F(FaultTest, InTheCLocaleTheTerminalIsAskedWhetherItReadsUtf8) {
    constexpr std::string_view Probe = "\r\xC3\xA9\x1b[6n\r  \r";
    struct Case {
        const char* name;
        bool utf8;            // the terminal reads UTF-8
        std::string replies;  // typed once the question is out
        int delayMs;          // before the replies
        bool split;           // in two writes, the cursor report cut in its middle
        bool wantUtf8;
    };
    const std::string rest = std::string(Replies);
    const std::vector<Case> cases = {
        {"a UTF-8 terminal: one column", true, "\x1b[7;2R" + rest, 0, false, true},
        {"an 8-bit terminal: two columns", false, "\x1b[7;3R" + rest, 0, false, false},
        {"the cursor report in two writes", true, "\x1b[7;2R" + rest, 0, true, true},
        {"no cursor report, the primary attributes", false, rest, 0, false, false},
        {"nothing answered", false, "", 0, false, false},
        {"answered after the bound", true, "\x1b[7;2R" + rest, 800, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlowLink link;
        ASSERT_TRUE(link.Ready());
        link.Screen().SetUtf8(c.utf8);
        PtyOptions o = Options();
        o.env_set.emplace_back("LC_ALL", "C");
        PtyProgram p(link.On(o));
        ASSERT_TRUE(link.WaitFor(
            [&](const test::VtermScreen&) {
                return link.Written().find(Probe) != std::string::npos;
            },
            2s));
        EXPECT_LT(link.Written().find(Probe), link.Written().find("\x1b[?u"))
            << "the question goes before the others";
        std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
        if (c.split) {
            ASSERT_TRUE(link.Type(c.replies.substr(0, 4)));
            ASSERT_TRUE(link.Type(c.replies.substr(4)));
        } else {
            ASSERT_TRUE(link.Type(c.replies));
        }
        ASSERT_TRUE(link.WaitForText(Prompt)) << "the title screen";
        std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(link.WaitForText(Prompt)) << "a late reply taken for a key";
        ASSERT_TRUE(link.Type("x"));
        ASSERT_TRUE(link.WaitFor(MenuOnScreen));
        const test::VtermScreen& s = link.Screen();
        EXPECT_EQ(s.At(0, 0).ch, c.wantUtf8 ? U'╔' : U'┌');
        EXPECT_EQ(s.At(24, 79).ch, c.wantUtf8 ? U'╝' : U'┘');
        for (int r = 0; r < 25; ++r) {
            EXPECT_EQ(s.Text(r).find("\u00C3"), std::string::npos) << "the question's mark";
            EXPECT_EQ(s.Text(r).find("\u00E9"), std::string::npos) << "the question's mark";
        }
        const std::string out = link.Written().substr(link.Written().find(Probe) + Probe.size());
        std::size_t eightBit = 0;
        for (const char ch : out) eightBit += static_cast<uint8_t>(ch) >= 0x80 ? 1 : 0;
        if (eightBit > 0 && !c.wantUtf8) {
            const std::size_t at = static_cast<std::size_t>(
                std::find_if(out.begin(), out.end(),
                             [](char ch) { return static_cast<uint8_t>(ch) >= 0x80; }) -
                out.begin());
            ADD_FAILURE() << qm::testing::Readable(out.substr(at > 20 ? at - 20 : 0, 40));
        }
        EXPECT_EQ(eightBit > 0, c.wantUtf8) << "UTF-8 exactly where the terminal reads it";
        ASSERT_TRUE(link.Type("\x1b"));
        const ExitStatus st = link.WaitExit(p);
        EXPECT_TRUE(st.exited && st.code == 0) << ToString(st);
        EXPECT_EQ(qm::testing::Readable(link.Unread()), "") << "left for the shell";
        EXPECT_FALSE(link.Screen().AltScreen());
    }
}

// Where the terminal does not keep a 24-bit colour but answers for its palette's colour 3,
// that colour (ANSI yellow, which the 16-colour screen shows brown in) is made the PC's
// brown for the run and given back exactly as the terminal said it on every way out, and
// set again after a suspend. Inside GNU screen or tmux, whose palette every window shares,
// colour 3 is neither asked for nor set (under screen only DA1 goes to the outer terminal,
// in screen's device control string); where nothing answers, nothing is set.
TEST_F(FaultTest, BrownByThePaletteWhereNo24BitColourIsKeptAndGivenBackOnEveryWayOut) {
    const std::string da1 = "\x1b[?62;22c";
    const std::string kept16 = "\x1bP1$r0m\x1b\\";  // mlterm's answer: no 24-bit colour
    const std::string kept24 = "\x1bP1$r0;48:2::170:85:0m\x1b\\";
    const std::string yellow = "\x1b]4;3;rgb:cdcd/cdcd/0000\x07";
    const std::string set = "\x1b]4;3;rgb:aa/55/00\x07";
    const auto through = [](const std::string& s) { return "\x1bP" + s + "\x1b\\"; };
    enum class Out { Esc, Term, Hup, Suspend };
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
        std::string replies;
        std::string wantSet;      // "" nothing set
        std::string wantRestore;  // on the way out
        Out out;
        std::string term = "xterm";  // 8 colours in its entry
    };
    const std::vector<Case> cases = {
        {"mlterm: 24-bit not kept, Esc",
         {},
         kept16 + yellow + da1,
         set,
         "\x1b]4;3;rgb:cdcd/cdcd/0000\x07",
         Out::Esc},
        {"mlterm: SIGTERM",
         {},
         kept16 + yellow + da1,
         set,
         "\x1b]4;3;rgb:cdcd/cdcd/0000\x07",
         Out::Term},
        {"mlterm: SIGHUP",
         {},
         kept16 + yellow + da1,
         set,
         "\x1b]4;3;rgb:cdcd/cdcd/0000\x07",
         Out::Hup},
        {"mlterm: suspended and resumed",
         {},
         kept16 + yellow + da1,
         set,
         "\x1b]4;3;rgb:cdcd/cdcd/0000\x07",
         Out::Suspend},
        {"two hex digits a component, ended by ST",
         {},
         kept16 + "\x1b]4;3;rgb:c0/80/00\x1b\\" + da1,
         set,
         "\x1b]4;3;rgb:c0/80/00\x07",
         Out::Esc},
        {"24-bit colour kept", {}, kept24 + yellow + da1, "", "", Out::Esc},
        {"no palette answer", {}, kept16 + da1, "", "", Out::Esc},
        // The palette there is shared by every window: never changed.
        {"inside GNU screen", {{"STY", "1.pts-0.host"}}, yellow + da1, "", "", Out::Esc},
        {"inside tmux", {{"TMUX", "/tmp/tmux-0/default,1,0"}}, yellow + da1, "", "", Out::Esc},
        // 256 colours: brown is colour 130, and colour 3 is never asked for nor set.
        {"256 colours, 24-bit not kept", {}, kept16 + da1, "", "", Out::Esc, "xterm-256color"},
        {"256 colours, 24-bit kept", {}, kept24 + da1, "", "", Out::Esc, "xterm-256color"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlowLink link;
        ASSERT_TRUE(link.Ready());
        PtyOptions o = Options();
        o.term = c.term;
        o.colorterm.reset();
        o.env_set.insert(o.env_set.end(), c.env.begin(), c.env.end());
        o.env_unset = {"STY", "TMUX"};
        PtyProgram p(link.On(o));
        ASSERT_TRUE(link.WaitForText(Prompt));
        const std::string asked = link.Written();
        const bool tmux = !c.env.empty() && c.env[0].first == "TMUX";
        const bool screen = !c.env.empty() && c.env[0].first == "STY";
        const bool sixteen = c.term == "xterm";
        EXPECT_EQ(asked.find("\x1b]4;3;?") != std::string::npos, !tmux && !screen && sixteen)
            << qm::testing::Readable(asked);
        EXPECT_EQ(asked.find("\x1bP$qm") != std::string::npos, !tmux && !screen);
        if (screen) {
            EXPECT_NE(asked.find(through("\x1b[c")), std::string::npos);
        }
        ASSERT_TRUE(link.Type(c.replies));
        if (!sixteen) std::this_thread::sleep_for(150ms);  // the title drawn again, if at all
        ASSERT_TRUE(link.Type("x"));
        ASSERT_TRUE(link.WaitFor(MenuOnScreen));
        std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(link.WaitFor(MenuOnScreen));
        if (!sixteen) {
            // 24-bit colour preferred wherever it is kept, 256 colours otherwise.
            const bool kept = c.replies.find("48:2:") != std::string::npos;
            EXPECT_EQ(link.Written().find("48;2;170;85;0", asked.size()) != std::string::npos,
                      kept);
            if (!kept) {
                EXPECT_EQ(link.Written().find("48;2;"), std::string::npos);
            }
            EXPECT_NE(link.Written().find("48;5;130"), std::string::npos);
        }
        const std::size_t setAt =
            c.wantSet.empty() ? std::string::npos : link.Written().find(c.wantSet);
        if (c.wantSet.empty()) {
            EXPECT_EQ(link.Written().find("\x1b]4;3;rgb"), std::string::npos) << "a colour set";
        } else {
            EXPECT_NE(setAt, std::string::npos) << qm::testing::Readable(link.Written());
        }
        const std::size_t mark = link.Written().size();
        switch (c.out) {
            case Out::Esc:
                ASSERT_TRUE(link.Type("\x1b"));
                break;
            case Out::Term:
                p.Signal(SIGTERM);
                break;
            case Out::Hup:
                p.Signal(SIGHUP);
                break;
            case Out::Suspend: {
                // Its own session's group is orphaned, so the stop itself is discarded: the
                // terminal is given back and taken again at once.
                p.Signal(SIGTSTP);
                std::size_t given = std::string::npos;
                ASSERT_TRUE(link.WaitFor([&](const test::VtermScreen&) {
                    given = link.Written().find(c.wantRestore, mark);
                    return given != std::string::npos &&
                           link.Written().find(set, given) != std::string::npos;
                })) << "given back, then brown again";
                p.Signal(SIGCONT);
                ASSERT_TRUE(link.WaitFor(MenuOnScreen));
                ASSERT_TRUE(link.Type("\x1b"));
                break;
            }
        }
        const ExitStatus st = link.WaitExit(p);
        EXPECT_TRUE(st.exited || st.signaled) << ToString(st);
        const std::string after = link.Written().substr(mark);
        if (c.wantRestore.empty()) {
            EXPECT_EQ(after.find("\x1b]4;"), std::string::npos);
        } else {
            // The last word on colour 3 is the terminal's own.
            const std::size_t restore = after.rfind(c.wantRestore);
            EXPECT_NE(restore, std::string::npos) << qm::testing::Readable(after);
            EXPECT_EQ(after.find(set, restore == std::string::npos ? 0 : restore),
                      std::string::npos);
        }
        EXPECT_EQ(qm::testing::Readable(link.Unread()), "") << "left for the shell";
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
    PtyOptions o = Options();
    o.keyboard_protocol = true;
    const auto job = StartAtMenu(AsShellJob(o));
    PtyProgram& p = *job;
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
