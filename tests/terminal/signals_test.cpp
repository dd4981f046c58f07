// The terminal host's signal handlers: installed for every signal that ends a process, on a
// stack of their own, and every disposition given back as it was when they go.
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "terminal/terminal_signals.h"

namespace qm::terminal {
namespace {

// A null new action makes sigaction a pure query, so reading a disposition never changes it.
struct sigaction Disposition(int sig) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    return now;
}

// Its address is a marker to compare dispositions with; no test raises a signal while it is
// installed.
void Mine(int) {}

TEST(SignalHandlers, EverySignalThatEndsAProcessAndNoOther) {
    std::array<int, 64> sigs{};
    const std::size_t n = SignalHandlers::FatalSignals(sigs);
    // Only the first n slots count. The rest of the array stays zero from its initialisation and
    // is left out of the search.
    const auto has = [&](int sig) {
        return std::find(sigs.begin(), sigs.begin() + n, sig) != sigs.begin() + n;
    };
    for (const int sig : {SIGHUP,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
                          SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT,
                          SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS}) {
        EXPECT_TRUE(has(sig)) << strsignal(sig);
    }
    // SIGRTMIN and SIGRTMAX are run-time values in glibc, hence a loop over the range, both ends
    // included.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) EXPECT_TRUE(has(sig)) << sig;
    // Those the host turns into events, those that stop, and those ignored by default.
    for (const int sig : {SIGINT, SIGWINCH, SIGTSTP, SIGCONT, SIGTTIN, SIGTTOU, SIGCHLD, SIGURG,
                          SIGKILL, SIGSTOP}) {
        EXPECT_FALSE(has(sig)) << strsignal(sig);
    }
}

TEST(SignalHandlers, InstalledWhileTheyLiveAndGivenBackAfter) {
    struct sigaction mine {};
    mine.sa_handler = Mine;
    sigemptyset(&mine.sa_mask);
    // Installed before the snapshot below, so before[1] holds Mine. This tells a true restore from
    // a mere reset to SIG_DFL.
    ASSERT_EQ(sigaction(SIGUSR2, &mine, nullptr), 0);
    // What was there before (a sanitizer keeps handlers and a stack of its own).
    const std::array<int, 6> sigs = {SIGTERM, SIGUSR2, SIGRTMAX, SIGSEGV, SIGWINCH, SIGINT};
    std::array<struct sigaction, 6> before{};
    for (std::size_t i = 0; i < sigs.size(); ++i) before[i] = Disposition(sigs[i]);
    stack_t stackBefore{};
    ASSERT_EQ(sigaltstack(nullptr, &stackBefore), 0);
    {
        // The inner block ends the object's life before the dispositions and the stack are
        // compared with the snapshot.
        const SignalHandlers handlers;
        for (const int sig : {SIGTERM, SIGUSR2, SIGRTMAX, SIGSEGV}) {
            const struct sigaction now = Disposition(sig);
            EXPECT_NE(now.sa_handler, SIG_DFL) << strsignal(sig);
            EXPECT_NE(now.sa_handler, Mine) << strsignal(sig);
            // SA_ONSTACK lets a handler run even when the normal stack has overflowed.
            // SA_RESETHAND puts the default action back on entry, so raising the signal again then
            // ends the process.
            EXPECT_TRUE(now.sa_flags & SA_ONSTACK) << strsignal(sig);
            EXPECT_TRUE(now.sa_flags & SA_RESETHAND) << strsignal(sig);
        }
        EXPECT_NE(Disposition(SIGWINCH).sa_handler, SIG_DFL);
        stack_t stack{};
        ASSERT_EQ(sigaltstack(nullptr, &stack), 0);
        EXPECT_EQ(stack.ss_flags & SS_DISABLE, 0);
        EXPECT_GE(stack.ss_size, 16384u);
        EXPECT_GE(handlers.WakeFd(), 0);
    }
    EXPECT_EQ(Disposition(SIGUSR2).sa_handler, Mine);
    for (std::size_t i = 0; i < sigs.size(); ++i) {
        EXPECT_EQ(Disposition(sigs[i]).sa_handler, before[i].sa_handler) << strsignal(sigs[i]);
    }
    stack_t stack{};
    ASSERT_EQ(sigaltstack(nullptr, &stack), 0);
    EXPECT_EQ(stack.ss_flags, stackBefore.ss_flags);
    EXPECT_EQ(stack.ss_sp, stackBefore.ss_sp);
    // Dispositions belong to the whole process, so Mine would otherwise stay for later tests.
    signal(SIGUSR2, SIG_DFL);
}

TEST(SignalHandlers, EventsAreRecordedOnceAndWakeThePoll) {
    const SignalHandlers handlers;
    EXPECT_FALSE(SignalHandlers::Take(SignalEvent::Resize));
    // raise returns only after the handler has run in this thread, so the read below finds its
    // byte already there.
    raise(SIGWINCH);
    char byte = 1;
    EXPECT_EQ(read(handlers.WakeFd(), &byte, 1), 1);
    EXPECT_TRUE(SignalHandlers::Take(SignalEvent::Resize));
    // Take clears what it reports: one SIGWINCH gives true, then false.
    EXPECT_FALSE(SignalHandlers::Take(SignalEvent::Resize));
    EXPECT_FALSE(SignalHandlers::Take(SignalEvent::Break));
    // Needs the handlers alive, since by default SIGINT would end the test process.
    raise(SIGINT);
    EXPECT_TRUE(SignalHandlers::Take(SignalEvent::Break));
    handlers.Drain();
}

}  // namespace
}  // namespace qm::terminal
