// A terminal that misbehaves while the program reads: a storm of resizes, a stop and a
// resume, a hang-up, a slow reader of the output, and a flood of harmless signals that
// interrupt every system call.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include "faults/fault_rig.h"

namespace qm::faults {
namespace {

// Paging keys as the terminal sends them, with the pager's move rules for `count` lines.
struct PageKey {
    const char* bytes;
    int (*move)(int top, int count);
};
const PageKey PgDn{"\x1b[6~", [](int top, int count) { return std::min(count - 23, top + 23); }};
const PageKey PgUp{"\x1b[5~", [](int top, int) { return std::max(1, top - 23); }};
const PageKey Down{"\x1b[B", [](int top, int count) { return std::min(count - 23, top + 1); }};
const PageKey Up{"\x1b[A", [](int top, int) { return std::max(1, top - 1); }};
const PageKey Home{"\x1b[H", [](int, int) { return 1; }};
const PageKey End{"\x1b[F", [](int, int count) { return count - 23; }};

// A walk through issue 11's fourth article (144 lines) in which every key acts: no beeps.
const std::vector<PageKey> Walk = {PgDn, PgDn, PgDn, Down, Down, Down, Down, Down, Up,  Up,
                                   End,  PgUp, PgUp, Up,   Home, PgDn, Down, PgDn, Down};

int WalkTop(std::size_t keys) {
    int top = 1;
    for (std::size_t i = 0; i < keys; ++i) top = Walk[i].move(top, 144);
    return top;
}

using TerminalFaults = FaultTest;

TEST_F(TerminalFaults, ResizeStormInPagerEndsOnTheExactPage) {
    auto p = StartAtMenu();
    const std::vector<std::string> store = OpenArticle4(*p);
    ASSERT_TRUE(p->Send(std::string(PgDn.bytes) + PgDn.bytes));
    ASSERT_TRUE(p->WaitFor(PageShown(store, 47))) << ShowsPage(*p, store, 47).message();

    struct Size {
        int cols, rows;
    };
    const Size sizes[] = {{60, 20},  {80, 24}, {79, 25}, {100, 30}, {40, 12},
                          {132, 43}, {81, 26}, {20, 5},  {80, 25},  {200, 60}};
    const auto start = Clock::now();
    for (int i = 0; i < 100; ++i) {
        const Size s = sizes[static_cast<std::size_t>(i) % std::size(sizes)];
        p->Resize(s.cols, s.rows);
        p->Pump();
        std::this_thread::sleep_for(8ms);
    }
    p->Resize(80, 25);
    EXPECT_LT(Clock::now() - start, 2s);
    // A key typed while the window was too small would have been dropped, unseen; once the
    // storm is over the pager takes keys again.
    ASSERT_TRUE(p->WaitFor(PageShown(store, 47), 5s)) << ShowsPage(*p, store, 47).message();
    ASSERT_TRUE(p->Send(Down.bytes));
    ASSERT_TRUE(p->WaitFor(PageShown(store, 48), 5s)) << ShowsPage(*p, store, 48).message();
    ASSERT_TRUE(p->WaitSettled(200ms));
    EXPECT_TRUE(ShowsPage(*p, store, 48));
    EXPECT_EQ(ToString(p->CellAt(10, 5).fg), ToString(Cyan));
    EXPECT_EQ(ToString(p->CellAt(78, 5).bg), ToString(Black));
    EXPECT_FALSE(p->CursorVisible());
    EXPECT_EQ(p->Bells(), 0);

    // The same page as a fresh start shows it.
    auto fresh = StartAtMenu();
    const std::vector<std::string> again = OpenArticle4(*fresh);
    ASSERT_TRUE(fresh->Send(std::string(PgDn.bytes) + PgDn.bytes + Down.bytes));
    ASSERT_TRUE(fresh->WaitFor(PageShown(again, 48))) << ShowsPage(*fresh, again, 48).message();
    EXPECT_EQ(fresh->Screen(), p->Screen());
    LeaveFromPager(*fresh);
    LeaveFromPager(*p);
}

TEST_F(TerminalFaults, StopGivesTheTerminalBackAndContinueRepaintsThePager) {
    struct Case {
        const char* name;
        int sig;
        bool restoredWhileStopped;  // SIGSTOP cannot be caught: the terminal stays as it is
    };
    const std::vector<Case> cases = {
        {"SIGTSTP, as Ctrl-Z in a shell", SIGTSTP, true},
        {"SIGSTOP, then fg", SIGSTOP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A job-control shell runs the reader as its job, waits for it with WUNTRACED, and
        // resumes it with fg when a line is typed.
        const auto job = StartAtMenu(AsShellJob(Options()));
        PtyProgram& p = *job;
        const std::vector<std::string> store = OpenArticle4(p);
        ASSERT_TRUE(p.Send(PgDn.bytes));
        ASSERT_TRUE(p.WaitFor(PageShown(store, 24))) << ShowsPage(p, store, 24).message();
        ASSERT_TRUE(p.WaitSettled(100ms));

        EXPECT_GT(p.SignalForeground(c.sig), 0);
        ASSERT_TRUE(p.WaitForText("[stopped " + std::to_string(128 + c.sig) + "]")) << p.Screen();
        if (c.restoredWhileStopped) {
            EXPECT_FALSE(p.AltScreen());
            EXPECT_TRUE(p.CursorVisible());
            const auto modes = p.ModesNow();
            ASSERT_TRUE(modes.has_value());
            EXPECT_EQ(p.ModesDiff(*modes), "");
        }

        // The shell's read ends (a line feed: after SIGSTOP the terminal is still raw); fg
        // continues the reader.
        ASSERT_TRUE(p.Send("\n"));
        ASSERT_TRUE(p.WaitFor(PageShown(store, 24))) << ShowsPage(p, store, 24).message();
        EXPECT_TRUE(p.AltScreen());
        EXPECT_FALSE(p.CursorVisible());
        // Raw mode again: a key without a line end reaches the program at once.
        ASSERT_TRUE(p.Send(PgDn.bytes));
        ASSERT_TRUE(p.WaitFor(PageShown(store, 47))) << ShowsPage(p, store, 47).message();
        ASSERT_TRUE(p.Send("\x1b"));
        ASSERT_TRUE(p.WaitForRow(2, Issue11Header)) << p.Screen();
        ASSERT_TRUE(p.Send("\x1b"));
        ASSERT_TRUE(p.WaitFor(MenuShown)) << p.Screen();
        ASSERT_TRUE(p.Send("\x1b"));
        ASSERT_TRUE(p.WaitForText("[status 0]")) << p.Screen();
        const ExitStatus s = p.WaitExit();
        EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
        if (c.restoredWhileStopped) {
            ExpectTerminalRestored(p);
        } else {
            // The shell took the raw modes of the job it saw stop as its own; only the
            // screen and the cursor are the reader's to give back.
            EXPECT_FALSE(p.AltScreen());
            EXPECT_TRUE(p.CursorVisible());
        }
    }
}

// CPU time of a live process so far, in milliseconds (clock ticks of /proc).
long CpuMs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
}

long ChildrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000L + t.tv_usec / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

TEST_F(TerminalFaults, HangUpEndsWithinASecondWithoutSpinning) {
    enum class Where { Paging, InWait, BlockedWriting };
    struct Case {
        const char* name;
        Where where;
    };
    const std::vector<Case> cases = {
        {"paging", Where::Paging},
        {"during the missing-file wait", Where::InWait},
        {"blocked writing to a terminal that no one reads", Where::BlockedWriting},
    };
    fs::remove(dir_ / "QLM-12.TXT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = StartAtMenu();
        if (c.where == Where::InWait) {
            ASSERT_TRUE(p->Send("l"));
            ASSERT_TRUE(p->WaitForText("Quillmere #12 not in default directory")) << p->Screen();
        } else {
            const std::vector<std::string> store = OpenArticle4(*p);
            ASSERT_TRUE(p->Send(PgDn.bytes));
            ASSERT_TRUE(p->WaitFor(PageShown(store, 24))) << ShowsPage(*p, store, 24).message();
        }
        ASSERT_TRUE(p->WaitSettled(100ms));
        if (c.where == Where::BlockedWriting) {
            // Page after page with the output left unread, until the terminal's buffer is
            // full and the program waits in write().
            const std::size_t before = p->TotalBytes();
            for (int i = 0; i < 150; ++i) {
                ASSERT_TRUE(p->Send(i % 2 == 0 ? PgDn.bytes : PgUp.bytes));
                std::this_thread::sleep_for(3ms);
            }
            EXPECT_EQ(p->TotalBytes(), before);
        }
        const long cpuBefore = CpuMs(p->Pid());
        const long childrenBefore = ChildrenCpuMs();
        ASSERT_GE(cpuBefore, 0);
        const auto start = Clock::now();
        p->CloseMaster();
        const ExitStatus s = p->WaitExit(1s);
        ASSERT_FALSE(s.timed_out) << "still running a second after the hang-up";
        EXPECT_LT(Clock::now() - start, 1s);
        EXPECT_TRUE((s.signaled && s.signal == SIGHUP) || (s.exited && s.code == 129))
            << ToString(s);
        const long after = ChildrenCpuMs() - childrenBefore - cpuBefore;
        EXPECT_LT(after, 150) << "CPU ms used after the hang-up";
    }
}

TEST_F(TerminalFaults, TheBreakEndsAWriteBlockedOnATerminalNoOneReads) {
    auto p = StartAtMenu();
    const std::vector<std::string> store = OpenArticle4(*p);
    ASSERT_TRUE(p->WaitSettled(100ms));
    // Page after page with the output left unread, until the program waits in write().
    const std::size_t before = p->TotalBytes();
    for (int i = 0; i < 150; ++i) {
        ASSERT_TRUE(p->Send(i % 2 == 0 ? PgDn.bytes : PgUp.bytes));
        std::this_thread::sleep_for(3ms);
    }
    EXPECT_EQ(p->TotalBytes(), before);
    const auto start = Clock::now();
    p->Signal(SIGINT);
    // Still unread: the program leaves the write and ends, its way out bounded too (a
    // second for each write the full terminal does not take).
    while (p->Running() && Clock::now() - start < 4s) std::this_thread::sleep_for(20ms);
    std::cout << "[ measured ] ended "
              << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()
              << " ms after the break, its output unread\n";
    EXPECT_FALSE(p->Running()) << "still blocked in write()";
    const ExitStatus s = p->WaitExit(2s);
    EXPECT_TRUE(s.exited && s.code == 255) << ToString(s);
    const auto modes = p->ModesNow();
    ASSERT_TRUE(modes.has_value());
    EXPECT_EQ(p->ModesDiff(*modes), "") << "the modes given back";
}

TEST_F(TerminalFaults, SlowReaderOfTheTerminalLosesNothing) {
    auto p = StartAtMenu();
    const std::vector<std::string> store = OpenArticle4(*p);
    const int top = WalkTop(Walk.size());
    // A key every 20 ms; the output drained at 64 bytes every 5 ms, about 12 KiB a second,
    // slower than the program writes it, until the last page stands.
    std::size_t drained = 0;
    for (const PageKey& k : Walk) {
        ASSERT_TRUE(p->Send(k.bytes));
        for (int i = 0; i < 4; ++i) {
            drained += p->ReadSome(64);
            std::this_thread::sleep_for(5ms);
        }
    }
    const auto deadline = Clock::now() + 60s;
    while (!ShowsPage(*p, store, top) && Clock::now() < deadline) {
        drained += p->ReadSome(64);
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(ShowsPage(*p, store, top)) << "after " << drained << " bytes";
    // Whatever follows changes nothing.
    for (auto quiet = Clock::now(); Clock::now() - quiet < 300ms;) {
        if (p->ReadSome(64) > 0) quiet = Clock::now();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(ShowsPage(*p, store, top));
    EXPECT_GT(drained, 10000u) << "the walk should have been drawn page after page";
    std::cout << "[ measured ] " << drained << " bytes drained slowly\n";
    EXPECT_EQ(p->Bells(), 0);
    LeaveFromPager(*p);
}

// Harmless signals at a high rate: the window size unchanged, and continue without a stop.
void SignalFlood(PtyProgram& p, int round) {
    p.Signal(SIGWINCH);
    if (round % 10 == 0) p.Signal(SIGCONT);
}

TEST_F(TerminalFaults, SignalFloodWhilePagingChangesNothing) {
    auto p = StartAtMenu();
    const std::vector<std::string> store = OpenArticle4(*p);
    int round = 0;
    for (const PageKey& k : Walk) {
        ASSERT_TRUE(p->Send(k.bytes));
        for (int i = 0; i < 20; ++i) {
            SignalFlood(*p, round++);
            p->Pump();
            std::this_thread::sleep_for(500us);
        }
    }
    const int top = WalkTop(Walk.size());
    ASSERT_TRUE(p->WaitFor(PageShown(store, top))) << ShowsPage(*p, store, top).message();
    ASSERT_TRUE(p->WaitSettled(150ms));
    EXPECT_TRUE(ShowsPage(*p, store, top));
    EXPECT_EQ(p->Bells(), 0);
    EXPECT_TRUE(p->AltScreen());
    EXPECT_FALSE(p->CursorVisible());
    EXPECT_EQ(p->ModesDiff(p->ModesBefore()), "");  // the harness's own view is unchanged
    LeaveFromPager(*p);
}

TEST_F(TerminalFaults, SignalFloodDoesNotStretchTheThreeSecondWait) {
    fs::remove(dir_ / "QLM-12.TXT");
    auto p = StartAtMenu();
    ASSERT_TRUE(p->Send("l"));
    const std::string missing = "Quillmere #12 not in default directory";
    ASSERT_TRUE(p->WaitForText(missing, 2s)) << p->Screen();
    const auto shown = Clock::now();
    bool typed = false;
    int round = 0;
    // Until issue 11's menu opens: the key typed during the wait acts once it is over.
    while (p->Row(2).find(Issue11Header) == std::string::npos && Clock::now() - shown < 6s) {
        SignalFlood(*p, round++);
        if (!typed && Clock::now() - shown > 1s) {
            ASSERT_TRUE(p->Send("k"));
            typed = true;
        }
        p->Pump();
        std::this_thread::sleep_for(2ms);
    }
    const auto waited = Clock::now() - shown;
    ASSERT_NE(p->Row(2).find(Issue11Header), std::string::npos) << p->Screen();
    EXPECT_GE(waited, 2900ms);
    EXPECT_LE(waited, 3500ms);
    EXPECT_GT(round, 500);
    std::cout << "[ measured ] " << round << " signal rounds, wait "
              << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms\n";
    ASSERT_TRUE(p->WaitForRow(4, " Article Selection: 1 of 22 ")) << p->Screen();
    ASSERT_TRUE(p->Send("\x1b"));
    ASSERT_TRUE(p->WaitFor(MenuShown)) << p->Screen();
    ASSERT_TRUE(p->Send("\x1b"));
    const ExitStatus s = p->WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
    ExpectTerminalRestored(*p);
}

TEST_F(TerminalFaults, AKeyHeldDownAtTheEndOfAListLeavesAtMostFifteenBeeps) {
    // Down held for two seconds on the last of 22 articles, repeating every 30 ms, each
    // press a 250 ms beep: the repeats that come while a beep sounds fill the 15-key
    // buffer, as on the PC, and the rest are dropped.
    auto p = StartAtMenu();
    OpenIssue11Menu(*p);
    ASSERT_TRUE(p->Send("\x1b[F"));
    ASSERT_TRUE(p->WaitForRow(4, " Article Selection: 22 of 22 ")) << p->Screen();
    const auto held = Clock::now();
    while (Clock::now() - held < 2s) {
        ASSERT_TRUE(p->Send(Down.bytes));
        p->PumpFor(30ms);
    }
    const int atRelease = p->Bells();
    ASSERT_TRUE(p->WaitFor([&](const PtyProgram& q) { return q.Bells() > atRelease; }));
    ASSERT_TRUE(p->Send("\x1b"));  // in the room the next beep has made
    const int atEsc = p->Bells();
    const auto sent = Clock::now();
    // Behind 15 beeps at most, not behind the 66 presses of the two seconds.
    ASSERT_TRUE(p->WaitFor(MenuShown, 8s)) << "Esc still waits\n" << p->Screen();
    std::cout << "[ measured ] Esc acted "
              << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count()
              << " ms after it was typed, behind " << p->Bells() - atEsc << " beeps\n";
    EXPECT_LE(p->Bells() - atEsc, 15);
    EXPECT_LE(p->Bells(), 2 * 8 + 16) << "beeps while held, then the buffer's";
    ASSERT_TRUE(p->Send("\x1b"));
    const ExitStatus s = p->WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
}

TEST_F(TerminalFaults, FullKeyboardBufferWithAnEscStillBeingDecidedDoesNotSpin) {
    // During the three-second notice: keys enough to fill the buffer, then Esc Esc and more
    // bytes, in one write. The wait must block, not poll.
    fs::remove(dir_ / "QLM-12.TXT");
    auto p = StartAtMenu();
    ASSERT_TRUE(p->Send("l"));
    ASSERT_TRUE(p->WaitForText("Quillmere #12 not in default directory", 2s)) << p->Screen();
    const long before = CpuMs(p->Pid());
    ASSERT_GE(before, 0);
    ASSERT_TRUE(p->Send(std::string(31, '1') + "\x1b\x1bzzzz"));
    // Two of the three seconds, watched as they pass.
    const auto typed = Clock::now();
    p->WaitFor([&](const PtyProgram&) { return Clock::now() - typed >= 2s; }, 3s);
    const long used = CpuMs(p->Pid()) - before;
    EXPECT_LT(used, 500) << "CPU ms used in two seconds of the notice";
    std::cout << "[ measured ] " << used << " CPU ms in two seconds of the notice\n";
    // The buffer was full when Esc Esc came: they were dropped, and the menu still reads.
    ASSERT_TRUE(p->WaitFor(MenuShown, 5s)) << p->Screen();
    ASSERT_TRUE(p->Send("\x1b"));
    const ExitStatus s = p->WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
    ExpectTerminalRestored(*p);
}

}  // namespace
}  // namespace qm::faults
