#include "terminal/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace qm::terminal {

using platform::CursorState;
using platform::Machine;
using platform::PcKey;
using platform::ProgramExit;
namespace {

// Everything the host turns on at start, and its inverse. The leave sequence is what the
// restore routine writes on every way out, from a signal handler too.
constexpr std::string_view QuerySequence =
    "\x1b[?2026$p"  // does the terminal know synchronized update?
    "\x1b[c";       // primary attributes: every terminal answers, so the replies end
// The rest of the way in and out comes from the terminal's entry (ModeSequences).
constexpr std::string_view LeaveSync = "\x1b[?2026l";
constexpr std::string_view SyncBegin = "\x1b[?2026h";
constexpr std::string_view SyncEnd = "\x1b[?2026l";
constexpr std::size_t SyncThreshold = 256;  // bytes of a frame worth wrapping

// The state the restore routine needs lives outside the host object, because signal
// handlers reach it. It is written before the handlers are installed.
struct RestoreState {
    int fd = -1;
    termios saved{};
    ModeSequences modes;
    std::atomic<bool> active{false};
    std::atomic<bool> consoleBell{false};  // the console's bell was retuned: reset it too
};
RestoreState restore;

int wakePipe[2] = {-1, -1};
std::atomic<bool> breakRequested{false};
std::atomic<bool> resized{false};
std::atomic<bool> suspendRequested{false};
std::atomic<bool> continued{false};

void WriteRaw(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Idempotent and async-signal-safe: write() and tcsetattr() only.
void RestoreTerminal() {
    if (!restore.active.exchange(false)) return;
    WriteRaw(restore.fd, LeaveSync);
    WriteRaw(restore.fd, restore.modes.Leave());
    if (restore.consoleBell) WriteRaw(restore.fd, ConsoleBellDefaults);
    tcsetattr(restore.fd, TCSANOW, &restore.saved);
}

void Wake() {
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = write(wakePipe[1], &byte, 1);
    errno = saved;
}

void OnFatalSignal(int sig) {
    // The handler was reset to the default on entry (SA_RESETHAND): after the terminal is
    // given back, the re-raised signal ends the process as it would have.
    RestoreTerminal();
    raise(sig);
}

void OnEventSignal(int sig) {
    switch (sig) {
        case SIGINT:
            breakRequested = true;
            break;
        case SIGWINCH:
            resized = true;
            break;
        case SIGTSTP:
            suspendRequested = true;
            break;
        case SIGCONT:
            continued = true;
            break;
        default:
            break;
    }
    Wake();
}

constexpr int FatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS,
                                SIGFPE,  SIGILL, SIGABRT, SIGSYS,  SIGXCPU};
constexpr int EventSignals[] = {SIGINT, SIGWINCH, SIGTSTP, SIGCONT};

void InstallHandler(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, nullptr);
}

void InstallHandlers() {
    for (const int sig : FatalSignals) InstallHandler(sig, OnFatalSignal, SA_RESETHAND);
    for (const int sig : EventSignals) InstallHandler(sig, OnEventSignal, SA_RESTART);
}

void ResetHandlers() {
    for (const int sig : FatalSignals) InstallHandler(sig, SIG_DFL, 0);
    for (const int sig : EventSignals) InstallHandler(sig, SIG_DFL, 0);
}

int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

termios RawMode(termios t) {
    // No echo, no line editing, no signals from keys (Ctrl-C arrives as character 3 and
    // Ctrl-Z as 26, as the PC keyboard gives them), no flow control, 8-bit bytes.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

}  // namespace

TerminalOptions TerminalOptions::FromEnvironment() {
    const Environment env = ReadEnvironment();
    TerminalOptions options;
    const TerminalProfile profile = ReadTerminalProfile(env);
    options.depth = profile.depth;
    options.caps = profile.caps;
    options.canAddress = profile.canAddress;
    options.escDelayMs = EscDelayMs(env);
    return options;
}

TerminalHost::TerminalHost(const TerminalOptions& options)
    : options_(options),
      renderer_(options.depth, options.monochrome, options.caps),
      sound_(STDOUT_FILENO, ChooseSound(STDOUT_FILENO), [] { restore.consoleBell = true; }) {
    if (!options.canAddress) {
        const char* term = std::getenv("TERM");
        throw TerminalError(std::string("this terminal (TERM=") + (term != nullptr ? term : "") +
                            ") cannot move its cursor; run quillmere in one that can, such as "
                            "xterm, or set TERM to name it");
    }
    out_.reserve(64 * 1024);
    renderer_.SetLinuxConsole(sound_.OnLinuxConsole());
    restore.fd = STDOUT_FILENO;
    restore.modes = BuildModeSequences(options.caps);
    restore.consoleBell = false;  // until a tone retunes the console's bell
    if (tcgetattr(STDIN_FILENO, &restore.saved) != 0) {
        throw TerminalError("cannot read the terminal's settings");
    }
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw TerminalError("cannot create the wake-up pipe");
    }
    InstallHandlers();
    Enter();
    WriteRaw(STDOUT_FILENO, QuerySequence);
    lastInputMs_ = NowMs();
}

TerminalHost::~TerminalHost() {
    RestoreTerminal();
    ResetHandlers();
    for (int& fd : wakePipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void TerminalHost::Enter() {
    const termios raw = RawMode(restore.saved);
    restore.active = true;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        RestoreTerminal();
        throw TerminalError("cannot put the terminal into raw mode");
    }
    WriteRaw(STDOUT_FILENO, restore.modes.Enter());
    TakeTerminalSize();
    renderer_.Invalidate();
    shownGeneration_ = ~0ull;
}

void TerminalHost::TakeTerminalSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return;  // the size stays as it was
    renderer_.SetTerminalSize(size.ws_col, size.ws_row);       // 0x0 is taken as 80x25
    shownGeneration_ = ~0ull;
}

void TerminalHost::Show(Machine& m) {
    const auto cells = m.VisiblePage();
    const bool blinking = TerminalRenderer::HasBlink(cells);
    const int64_t now = NowMs();
    if (!blinking) {
        blinkOn_ = true;
        nextBlinkMs_ = 0;
    } else if (nextBlinkMs_ == 0) {
        nextBlinkMs_ = now + BlinkHalfPeriodMs;
    } else if (now >= nextBlinkMs_) {
        blinkOn_ = !blinkOn_;
        nextBlinkMs_ = now + BlinkHalfPeriodMs;
    }
    const CursorState& cursor = m.cursor();
    const bool same = m.textGeneration() == shownGeneration_ && blinkOn_ == shownBlink_ &&
                      cursor.Visible() == shownCursor_.Visible() &&
                      cursor.column == shownCursor_.column && cursor.row == shownCursor_.row;
    if (same) return;
    // The frame is rendered after room for the synchronized-update wrapper. A small frame
    // (a line move) reaches the terminal in one read and goes without it.
    out_.assign(SyncBegin.size(), ' ');
    renderer_.Render(Frame{cells, cursor, blinkOn_}, out_);
    const std::size_t length = out_.size() - SyncBegin.size();
    if (length > 0) {
        if (syncUpdate_ && length > SyncThreshold) {
            out_.replace(0, SyncBegin.size(), SyncBegin);
            out_.append(SyncEnd);
            WriteRaw(STDOUT_FILENO, out_);
        } else {
            WriteRaw(STDOUT_FILENO, std::string_view(out_).substr(SyncBegin.size()));
        }
    }
    shownGeneration_ = m.textGeneration();
    shownBlink_ = blinkOn_;
    shownCursor_ = cursor;
}

void TerminalHost::HandleSignals(Machine& m) {
    if (breakRequested.exchange(false)) {
        if (!m.keyboard.Push(PcKey{0, 0, true})) breakRequested = true;  // again when there is room
    }
    if (suspendRequested.exchange(false)) {
        RestoreTerminal();
        InstallHandler(SIGTSTP, SIG_DFL, 0);
        raise(SIGTSTP);  // stops here until SIGCONT
        InstallHandler(SIGTSTP, OnEventSignal, SA_RESTART);
        continued = false;
        Enter();
    }
    if (continued.exchange(false)) {
        // Stopped by someone else (SIGSTOP): the shell may have reset the terminal meanwhile.
        // Leave before entering again: entering the alternate screen a second time would
        // save the cursor over the main screen's, which the way out then brings back.
        RestoreTerminal();
        Enter();
    }
    if (resized.exchange(false)) TakeTerminalSize();
}

void TerminalHost::ReadInput() {
    if (inputStart_ == inputEnd_) inputStart_ = inputEnd_ = 0;
    if (inputEnd_ == input_.size()) return;  // full: the keys wait in the terminal's buffer
    const ssize_t n = read(STDIN_FILENO, input_.data() + inputEnd_, input_.size() - inputEnd_);
    if (n > 0) {
        inputEnd_ += static_cast<std::size_t>(n);
        lastInputMs_ = NowMs();
        return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    throw ProgramExit{HangUpExitCode, {}};  // end of input, or the terminal is gone (EIO)
}

void TerminalHost::MoveKeys(Machine& m) {
    for (;;) {
        PcKey key;
        while (!m.keyboard.Full() && decoder_.Take(key)) m.keyboard.Push(key);
        if (m.keyboard.Full() || inputStart_ == inputEnd_ || !decoder_.CanFeed()) break;
        decoder_.Feed(input_[inputStart_++]);
    }
    if (decoder_.TakeReports() & report::SyncUpdate) syncUpdate_ = true;
}

int TerminalHost::NextDeadline() const {
    const int64_t now = NowMs();
    int64_t deadline = -1;
    auto consider = [&](int64_t at) {
        if (at > 0 && (deadline < 0 || at < deadline)) deadline = at;
    };
    if (nextBlinkMs_ > 0) consider(nextBlinkMs_);
    // A pending Esc can only be decided once the decoder has room for the key it becomes.
    if (decoder_.Pending() && decoder_.CanFeed()) consider(lastInputMs_ + options_.escDelayMs);
    if (deadline < 0) return -1;
    return static_cast<int>(std::clamp<int64_t>(deadline - now, 0, 60000));
}

void TerminalHost::Pump(Machine& m, int timeoutMs) {
    // With the input buffer full the keys wait in the terminal's own buffer; polling for
    // them then would only spin.
    const bool inputRoom = inputEnd_ < input_.size() || inputStart_ == inputEnd_;
    pollfd fds[2] = {{STDIN_FILENO, static_cast<short>(inputRoom ? POLLIN : 0), 0},
                     {wakePipe[0], POLLIN, 0}};
    const int n = poll(fds, 2, timeoutMs);
    if (n < 0 && errno != EINTR) throw ProgramExit{HangUpExitCode, {}};
    if (n > 0 && (fds[1].revents & POLLIN)) {
        char drain[64];
        while (read(wakePipe[0], drain, sizeof drain) > 0) {
        }
    }
    HandleSignals(m);
    if (n > 0) {
        if (fds[0].revents & POLLIN) {
            ReadInput();
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            throw ProgramExit{HangUpExitCode, {}};
        }
    }
    if (decoder_.Pending() && NowMs() - lastInputMs_ >= options_.escDelayMs &&
        inputStart_ == inputEnd_) {
        decoder_.Expire();
    }
    MoveKeys(m);
}

void TerminalHost::ServiceKeyboard(Machine& m, bool block) {
    HandleSignals(m);
    MoveKeys(m);
    const uint64_t generation = m.textGeneration();
    const bool changed = generation != lastPollGeneration_;
    lastPollGeneration_ = generation;
    if (!m.keyboard.Empty()) return;
    // The program's loops write part of their screen after the poll (the article menu's
    // count line, the pager's indicator). A pass that changed something is let run on at
    // once, so that the frame goes out whole, in one write, once a pass changes nothing.
    if (changed && !block && ++busyPolls_ < MaxBusyPolls) {
        Pump(m, 0);
        return;
    }
    busyPolls_ = 0;
    do {
        Show(m);
        Pump(m, NextDeadline());
    } while (block && m.keyboard.Empty());
}

void TerminalHost::Wait(Machine& m, uint32_t ms) {
    // The tone now on lasts as long as this wait; a sound device is fed while it runs.
    sound_.Hold(ms);
    const int64_t end = NowMs() + ms;
    for (int64_t now = NowMs(); now < end; now = NowMs()) {
        Show(m);
        int next = NextDeadline();
        const int feed = sound_.FeedDelayMs();
        if (feed >= 0 && (next < 0 || feed < next)) next = feed;
        const int left = static_cast<int>(end - now);
        Pump(m, next < 0 ? left : std::min(next, left));
        sound_.Feed();
    }
}

void TerminalHost::Speaker(Machine& /*m*/, uint32_t hz) {
    sound_.Tone(hz);
}

void TerminalHost::Present(Machine& m) {
    HandleSignals(m);
    Show(m);
}

}  // namespace qm::terminal
