// Giving the terminal back: the saved modes and the leave sequence, safe from a signal handler.
#include "terminal/terminal_restore.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/write_all.h"
#include "sound/linux_console.h"
#include "terminal/monotonic_clock.h"

namespace qm::terminal {
namespace {

constexpr std::string_view LeaveSync = "\x1b[?2026l\x1b[0m";
constexpr int HostWaitMs = 1000;   // for each wait for room on the way out
constexpr int SignalWaitMs = 100;  // the same after a fatal signal

// What the restore needs lives outside the host, because signal handlers reach it. It is
// written before the handlers are installed and read-only afterwards, except the flags.
struct RestoreState {
    int inFd = -1;
    int outFd = -1;
    bool twoTerminals = false;  // standard output is another terminal than standard input
    termios savedIn{};
    termios savedOut{};
    ModeSequences modes;
    // The clear, sent before the way out: it clears the alternate screen, or the only one
    // where there is none, which is then left clear with the cursor home.
    std::array<char, 64> clearText{};
    std::size_t clearSize = 0;
    std::atomic<bool> taken{false};
    std::atomic<bool> consoleBell{false};  // the console's bell was retuned: reset it too
    std::atomic<bool> keyboardProtocol{false};
    std::atomic<bool> alternateScroll{false};
    std::atomic<int> answersOutstanding{0};
    std::atomic<int64_t> answersUntilMs{0};
    // A palette colour changed for the run, and the strings that set it and give it back.
    std::array<char, 96> paletteSet{};
    std::array<char, 96> paletteRestore{};
    std::size_t paletteSetSize = 0;
    std::size_t paletteRestoreSize = 0;
    std::atomic<bool> paletteChanged{false};
    bool plainLines = false;  // the line host: no screen state to give back, only the modes
};
RestoreState state;

bool SameTerminal(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return true;
    return sa.st_rdev == sb.st_rdev;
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

// Where the input stands in the primary attributes reply, CSI ? digits and semicolons c,
// which comes last of the replies.
enum class ReplyScan : uint8_t { Other, Escape, Csi, Private };

// True when `byte` ends a primary attributes reply.
bool EndsPrimaryAttributes(ReplyScan& scan, uint8_t byte) {
    if (byte == 0x1B) {
        scan = ReplyScan::Escape;
    } else if (byte == 0x9B || (scan == ReplyScan::Escape && byte == '[')) {
        scan = ReplyScan::Csi;
    } else if (scan == ReplyScan::Csi && byte == '?') {
        scan = ReplyScan::Private;
    } else if (scan == ReplyScan::Private && byte == 'c') {
        scan = ReplyScan::Other;
        return true;
    } else if (scan != ReplyScan::Private || ((byte < '0' || byte > '9') && byte != ';')) {
        scan = ReplyScan::Other;
    }
    return false;
}

// Reads and drops the input until `answers` primary attributes replies have come or the
// clock has reached `end`. Async-signal-safe: poll, read and the clock only.
void DrainReplies(int fd, int answers, int64_t end) {
    ReplyScan scan = ReplyScan::Other;
    for (;;) {
        const int64_t left = end - NowMs();
        if (left <= 0) return;
        pollfd p{fd, POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || (p.revents & POLLIN) == 0) return;
        std::array<uint8_t, 256> bytes{};
        const ssize_t got = read(fd, bytes.data(), bytes.size());
        if (got <= 0) return;
        for (ssize_t i = 0; i < got; ++i) {
            if (EndsPrimaryAttributes(scan, bytes[static_cast<std::size_t>(i)]) && --answers == 0) {
                return;
            }
        }
    }
}

}  // namespace

void SetModeSequences(const ModeSequences& modes, std::string_view clear) {
    state.modes = modes;
    state.clearSize = clear.size() <= state.clearText.size() ? clear.size() : 0;
    std::copy_n(clear.data(), state.clearSize, state.clearText.data());
}

const ModeSequences& TheModeSequences() {
    return state.modes;
}

bool SaveTerminalModes(int inFd, int outFd) {
    state.inFd = inFd;
    state.outFd = outFd;
    if (tcgetattr(inFd, &state.savedIn) != 0) return false;
    state.twoTerminals = !SameTerminal(inFd, outFd) && tcgetattr(outFd, &state.savedOut) == 0;
    return true;
}

bool OnTwoTerminals() {
    return state.twoTerminals;
}

bool EnterRawMode() {
    const termios raw = RawMode(state.savedIn);
    return tcsetattr(state.inFd, TCSANOW, &raw) == 0;
}

uint8_t SuspendCharacter() {
    const cc_t c = state.savedIn.c_cc[VSUSP];
    if ((state.savedIn.c_lflag & ISIG) == 0 || c == _POSIX_VDISABLE) return 0;
    return static_cast<uint8_t>(c);
}

void MarkTaken() {
    state.taken = true;
}

void SetConsoleBellRetuned() {
    state.consoleBell = true;
}

void SetKeyboardProtocol(bool on) {
    state.keyboardProtocol = on;
}

void SetAlternateScroll(bool on) {
    state.alternateScroll = on;
}

void SetRepliesOutstanding(int answers, int64_t untilMs) {
    state.answersUntilMs = untilMs;
    state.answersOutstanding = answers;
}

void SetPaletteChange(std::string_view set, std::string_view restore) {
    if (set.size() > state.paletteSet.size() || restore.size() > state.paletteRestore.size() ||
        state.paletteChanged.load()) {
        return;
    }
    std::copy_n(set.data(), set.size(), state.paletteSet.data());
    std::copy_n(restore.data(), restore.size(), state.paletteRestore.data());
    state.paletteSetSize = set.size();
    state.paletteRestoreSize = restore.size();
    state.paletteChanged.store(true, std::memory_order_release);
}

std::string_view PaletteChangeSet() {
    if (!state.paletteChanged.load(std::memory_order_acquire)) return {};
    return {state.paletteSet.data(), state.paletteSetSize};
}

void SetPlainLines(bool plain) {
    state.plainLines = plain;
}

void RestoreTerminal(Leave how) {
    if (!state.taken.exchange(false)) return;
    const int savedErrno = errno;
    if (how == Leave::Signal) {
        tcflush(state.outFd, TCOFLUSH);  // a frame the terminal has not taken is of no use now
        // Still in raw mode, so that the replies are not echoed as they come.
        if (state.answersOutstanding > 0) {
            DrainReplies(state.inFd, state.answersOutstanding, state.answersUntilMs);
            tcflush(state.inFd, TCIFLUSH);
        }
    }
    tcsetattr(state.inFd, TCSANOW, &state.savedIn);
    if (state.twoTerminals) tcsetattr(state.outFd, TCSANOW, &state.savedOut);
    if (state.plainLines) {
        errno = savedErrno;
        return;
    }
    // Non-blocking for the moment, so that every wait for the terminal has its bound.
    const int flags = fcntl(state.outFd, F_GETFL);
    const bool setNonBlocking = flags >= 0 && (flags & O_NONBLOCK) == 0;
    if (setNonBlocking) fcntl(state.outFd, F_SETFL, flags | O_NONBLOCK);
    const int waitMs = how == Leave::Signal ? SignalWaitMs : HostWaitMs;
    // In this order, each only where the one before it went out whole.
    const std::pair<bool, std::string_view> leave[] = {
        {state.keyboardProtocol, KeyboardProtocolOff},
        {state.alternateScroll, AlternateScrollOff},
        {true, LeaveSync},
        {state.paletteChanged.load(std::memory_order_acquire),
         {state.paletteRestore.data(), state.paletteRestoreSize}},
        {true, {state.clearText.data(), state.clearSize}},
        {true, state.modes.Leave()},
        {state.consoleBell, sound::ConsoleBellDefaults},
    };
    for (const auto& [wanted, bytes] : leave) {
        if (wanted && !platform::WriteAll(state.outFd, bytes, waitMs)) break;
    }
    if (setNonBlocking) fcntl(state.outFd, F_SETFL, flags);
    errno = savedErrno;
}

}  // namespace qm::terminal
