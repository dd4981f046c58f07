// Ways out with the terminal given back, however the program ends or is left: every signal
// that ends a process, a terminal that no one reads, a terminal left non-blocking, input and
// output on two different terminals, and a small stack.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "faults/fault_rig.h"

namespace qm::faults {
namespace {

constexpr const char* PgDn = "\x1b[6~";
constexpr const char* PgUp = "\x1b[5~";

// No core files from the crash signals in the test's directory.
void NoCoreFiles() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

bool EndedBy(const ExitStatus& s, int sig) {
    return (s.signaled && s.signal == sig) || (s.exited && s.code == 128 + sig);
}

class WaysOut : public FaultTest {
  protected:
    // Page after page with the output left unread, until the terminal's buffer is full and
    // the program waits for it.
    static void FillTheTerminal(PtyProgram& p) {
        const std::size_t before = p.TotalBytes();
        for (int i = 0; i < 150; ++i) {
            ASSERT_TRUE(p.Send(i % 2 == 0 ? PgDn : PgUp));
            std::this_thread::sleep_for(3ms);
        }
        EXPECT_EQ(p.TotalBytes(), before);
    }
};

TEST_F(WaysOut, EverySignalThatEndsTheProcessGivesTheTerminalBackFirst) {
    NoCoreFiles();
    std::vector<int> signals = {SIGHUP,  SIGQUIT,   SIGILL,  SIGTRAP,   SIGABRT,      SIGBUS,
                                SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2,   SIGPIPE,      SIGALRM,
                                SIGTERM, SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF,      SIGIO,
                                SIGSYS,  SIGSTKFLT, SIGPWR,  SIGRTMIN,  SIGRTMIN + 1, SIGRTMAX};
    for (const int sig : signals) {
        SCOPED_TRACE(std::to_string(sig) + " " + strsignal(sig));
        auto p = StartAtMenu();
        ASSERT_TRUE(p->WaitSettled(100ms));
        p->Signal(sig);
        const ExitStatus s = p->WaitExit(3s);
        EXPECT_TRUE(EndedBy(s, sig)) << ToString(s);
        ExpectTerminalRestored(*p);
    }
}

TEST_F(WaysOut, SignalsEndAProgramWhoseTerminalIsNotRead) {
    struct Case {
        const char* name;
        std::vector<int> signals;  // sent one right after the other
    };
    const std::vector<Case> cases = {
        {"terminate", {SIGTERM}},
        {"terminate, then a hang-up", {SIGTERM, SIGHUP}},
        {"quit, then terminate", {SIGQUIT, SIGTERM}},
    };
    NoCoreFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = StartAtMenu();
        OpenArticle4(*p);
        ASSERT_TRUE(p->WaitSettled(100ms));
        FillTheTerminal(*p);
        for (const int sig : c.signals) p->Signal(sig);
        // Still unread: the program must end without the terminal taking a byte.
        const auto deadline = Clock::now() + 3s;
        while (p->Running() && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
        ASSERT_FALSE(p->Running()) << "still running with its terminal unread";
        const auto modes = p->ModesNow();
        ASSERT_TRUE(modes.has_value());
        EXPECT_EQ(p->ModesDiff(*modes), "");
        const ExitStatus s = p->WaitExit(3s);
        EXPECT_TRUE(std::any_of(c.signals.begin(), c.signals.end(), [&](int sig) {
            return EndedBy(s, sig);
        })) << ToString(s);
        ExpectTerminalRestored(*p);
    }
}

TEST_F(WaysOut, ATerminalLeftNonBlockingLosesNoFrame) {
    PtyOptions o = Options();
    o.args.insert(o.args.begin(), o.program);
    o.program = QM_NONBLOCKING_EXEC;
    auto p = StartAtMenu(o);
    const std::vector<std::string> store = OpenArticle4(*p);
    // Repaint after repaint (a resize each) and then pages, with the output unread: the
    // terminal's buffer fills up and the writes find it full.
    for (int i = 0; i < 60; ++i) {
        p->Resize(i % 2 == 0 ? 81 : 80, i % 2 == 0 ? 26 : 25);
        std::this_thread::sleep_for(5ms);
    }
    int top = 1;
    for (int i = 0; i < 8; ++i) {
        const bool down = i % 4 != 3;
        ASSERT_TRUE(p->Send(down ? PgDn : PgUp));
        top = down ? std::min(144 - 23, top + 23) : std::max(1, top - 23);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(p->WaitFor(PageShown(store, top), 10s)) << ShowsPage(*p, store, top).message();
    ASSERT_TRUE(p->WaitSettled(200ms));
    EXPECT_TRUE(ShowsPage(*p, store, top));
    // A frame drawn on the picture of one the terminal never got would leave it wrong.
    ASSERT_TRUE(p->Send("\x1b[B"));
    ASSERT_TRUE(p->WaitFor(PageShown(store, top + 1))) << ShowsPage(*p, store, top + 1).message();
    LeaveFromPager(*p);
}

TEST_F(WaysOut, InputAndOutputOnTwoTerminalsAreEachGivenBackTheirOwn) {
    // A second terminal for the keys; the screen stays on the harness's.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string name = ptsname(master);
    const int slave = open(name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);

    PtyOptions o = Options();
    o.stdin_path = name;
    PtyProgram p(o);
    ASSERT_TRUE(p.WaitForText(Prompt)) << p.Screen();
    ASSERT_EQ(write(master, "x", 1), 1);
    ASSERT_TRUE(p.WaitFor(MenuShown)) << p.Screen();
    // The screen's terminal is asked nothing (no primary attributes, the query every start
    // ends with): its answers would come on its own input, which the program does not read.
    EXPECT_EQ(p.BytesSince(0).find("\x1b[c"), std::string::npos);
    termios during{};
    ASSERT_EQ(tcgetattr(slave, &during), 0);
    EXPECT_EQ(during.c_lflag & ICANON, 0u) << "the keys' terminal is the one in raw mode";
    ASSERT_EQ(write(master, "\x1b", 1), 1);
    const ExitStatus s = p.WaitExit(5s);
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
    ExpectTerminalRestored(p);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    close(slave);
    close(master);
}

TEST_F(WaysOut, ASmallStackHoldsTheWholeRoad) {
    // Through a shell that lowers the stack limit, then runs the reader in its place.
    for (const char* kib : {"64", "100"}) {
        SCOPED_TRACE(std::string("stack of ") + kib + " KiB");
        PtyOptions o = Options();
        o.args = {"-c", std::string("ulimit -s ") + kib + " && exec \"$0\"", o.program};
        o.program = "/bin/sh";
        auto p = StartAtMenu(o);
        OpenArticle4(*p);
        LeaveFromPager(*p);
    }
}

}  // namespace
}  // namespace qm::faults
