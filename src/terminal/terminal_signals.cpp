// The terminal host's signal handlers: fatal signals give the terminal back and end the
// process; events are recorded for the host's loop.
#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <iterator>

#include "terminal/terminal_error.h"
#include "terminal/terminal_restore.h"

namespace qm::terminal {
namespace {

// In the order of SignalEvent: Break, Resize, Suspend, Continue.
constexpr int EventSignals[] = {SIGINT, SIGWINCH, SIGTSTP, SIGCONT};

// Signal handlers reach only these: the events and the pipe that wakes the host's poll.
std::array<std::atomic<bool>, std::size(EventSignals)> events{};
std::atomic<int> wakeFd{-1};

constexpr std::size_t AltStackBytes = 64 * 1024;

// The signals of this kind that exist on every Linux (the last two only there); the
// real-time ones are added at run time, since SIGRTMIN depends on the C library.
constexpr int FixedFatalSignals[] = {
    SIGHUP,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,
    SIGPIPE,   SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The signals of a fault in the program itself.
bool IsFault(int sig) {
    return sig == SIGILL || sig == SIGTRAP || sig == SIGABRT || sig == SIGBUS || sig == SIGFPE ||
           sig == SIGSEGV || sig == SIGSYS;
}

void Wake() {
    const int fd = wakeFd.load();
    if (fd < 0) return;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
}

void OnFatalSignal(int sig) {
    // The handler was reset to the default on entry (SA_RESETHAND) and the other fatal
    // signals wait meanwhile: once the terminal is given back, the re-raised signal ends
    // the process as it would have.
    RestoreTerminal(Leave::Signal);
    raise(sig);
}

void OnEventSignal(int sig) {
    const int saved = errno;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (EventSignals[i] == sig) events[i] = true;
    }
    Wake();
    errno = saved;
}

sigset_t FatalSet() {
    std::array<int, 64> sigs{};
    const std::size_t n = SignalHandlers::FatalSignals(sigs);
    sigset_t set;
    sigemptyset(&set);
    for (std::size_t i = 0; i < n; ++i) sigaddset(&set, sigs[i]);
    return set;
}

}  // namespace

std::size_t SignalHandlers::FatalSignals(std::array<int, 64>& out) {
    std::size_t n = 0;
    for (const int sig : FixedFatalSignals) out[n++] = sig;
#ifdef SIGRTMIN  // POSIX's real-time signals, an option some systems (macOS) leave out
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && n < out.size(); ++sig) out[n++] = sig;
#endif
    return n;
}

SignalHandlers::SignalHandlers() {
    int fds[2];
    if (pipe(fds) != 0) throw TerminalError("cannot create the wake-up pipe");
    wakeRead_.Reset(fds[0]);
    wakeWrite_.Reset(fds[1]);
    // pipe and fcntl, which every POSIX system has (pipe2 is newer); nothing is started
    // before the flags are set. A handler's write into a full pipe must never block.
    for (const int fd : fds) {
        if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 ||
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
            throw TerminalError("cannot set up the wake-up pipe");
        }
    }
    for (auto& event : events) event = false;
    wakeFd = wakeWrite_.get();

    altStack_ = std::make_unique<std::byte[]>(AltStackBytes);
    stack_t stack{};
    stack.ss_sp = altStack_.get();
    stack.ss_size = AltStackBytes;
    if (sigaltstack(&stack, &previousStack_) != 0) altStack_.reset();

    std::array<int, 64> sigs{};
    const std::size_t n = FatalSignals(sigs);
    for (std::size_t i = 0; i < n; ++i) {
        // A signal the parent ignores stays ignored (SIGPIPE, so that a closed pipe is a
        // write error; SIGHUP under nohup), but for the faults, which cannot be ignored.
        struct sigaction was {};
        if (!IsFault(sigs[i]) && sigaction(sigs[i], nullptr, &was) == 0 &&
            was.sa_handler == SIG_IGN) {
            continue;
        }
        Install(sigs[i], OnFatalSignal, SA_RESETHAND | SA_ONSTACK);
    }
    // The break is not restarted: a write blocked on a full pipe or a terminal no one
    // reads returns, and the host acts on it.
    for (const int sig : EventSignals) Install(sig, OnEventSignal, sig == SIGINT ? 0 : SA_RESTART);
    mayStop_ = !installed_[SIGTSTP] || previous_[SIGTSTP].sa_handler != SIG_IGN;
}

SignalHandlers::~SignalHandlers() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (installed_[static_cast<std::size_t>(sig)]) {
            sigaction(sig, &previous_[static_cast<std::size_t>(sig)], nullptr);
        }
    }
    if (altStack_) sigaltstack(&previousStack_, nullptr);
    wakeFd = -1;
}

void SignalHandlers::Install(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    // A fatal signal waits while another's handler gives the terminal back.
    action.sa_mask = FatalSet();
    action.sa_flags = flags;
    const auto i = static_cast<std::size_t>(sig);
    if (sigaction(sig, &action, installed_[i] ? nullptr : &previous_[i]) == 0) installed_[i] = true;
}

void SignalHandlers::Drain() const {
    char drain[64];
    while (read(wakeRead_.get(), drain, sizeof drain) > 0) {
    }
}

bool SignalHandlers::Take(SignalEvent event) {
    return events[static_cast<std::size_t>(event)].exchange(false);
}

void SignalHandlers::StopProcess() {
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);
    raise(SIGTSTP);  // stops here until SIGCONT
    Install(SIGTSTP, OnEventSignal, SA_RESTART);
    Take(SignalEvent::Continue);
}

FatalSignalsHeld::FatalSignalsHeld() {
    const sigset_t set = FatalSet();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

FatalSignalsHeld::~FatalSignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace qm::terminal
