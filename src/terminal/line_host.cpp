// The line host: keys as on the full screen, each frame told as plain lines of text.
#include "terminal/line_host.h"

#include <langinfo.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/write_all.h"
#include "terminal/terminal_caps.h"
#include "terminal/terminal_error.h"
#include "terminal/terminal_host.h"
#include "terminal/terminal_restore.h"

namespace qm::terminal {

using platform::Machine;
using platform::PcKey;
using platform::ProgramExit;
namespace {

constexpr char Bell = '\a';

int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

LineOptions LineOptions::FromEnvironment() {
    LineOptions options;
    options.charset = LocaleCharset();
    // The C and POSIX locales name ASCII. The full screen asks the terminal what it reads
    // there, which takes escape sequences; lines stay ASCII, each other glyph its nearest.
    const char* codeset = nl_langinfo(CODESET);
    const std::string_view name = codeset != nullptr ? codeset : "";
    if (name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII") {
        options.charset = Charset{};
        options.charset.utf8 = false;
        for (int c = 0x20; c < 0x7F; ++c) options.charset.bytes[c] = static_cast<uint8_t>(c);
    }
    options.escDelayMs = EscDelayMs(ReadEnvironment());
    return options;
}

LineHost::LineHost(const LineOptions& options) : options_(options) {
    // Nothing to undo on the screen: the way out gives back the modes alone.
    SetPlainLines(true);
    if (!SaveTerminalModes(STDIN_FILENO, STDOUT_FILENO)) {
        throw TerminalError("cannot read the terminal's settings");
    }
    Enter();
    lastInputMs_ = NowMs();
}

LineHost::~LineHost() {
    GiveBack();
}

void LineHost::Enter() {
    MarkTaken();
    if (!EnterRawMode()) {
        RestoreTerminal(Leave::Host);
        throw TerminalError("cannot put the terminal into raw mode");
    }
}

void LineHost::GiveBack() {
    const FatalSignalsHeld held;
    RestoreTerminal(Leave::Host);
}

void LineHost::Tell(Machine& m) {
    if (m.textGeneration() == toldGeneration_) return;
    toldGeneration_ = m.textGeneration();
    const narration::Telling& telling = narrator_.Tell(m.VisiblePage());
    std::size_t length = 0;
    for (std::size_t i = 0; i < telling.Count(); ++i) {
        for (const char code : telling.Codes(i)) {
            const auto c = static_cast<uint8_t>(code);
            if (options_.charset.utf8) {
                for (const char b : platform::Cp437ToUtf8(c)) out_[length++] = b;
            } else {
                const uint8_t b = options_.charset.bytes[c];
                out_[length++] = b != 0 ? static_cast<char>(b) : NearestAscii(c);
            }
        }
        out_[length++] = '\n';
    }
    // One write a telling, so that a screen reader takes the lines in together.
    if (length > 0) (void)platform::WriteAll(STDOUT_FILENO, {out_.data(), length});
}

void LineHost::HandleSignals(Machine& m) {
    if (SignalHandlers::Take(SignalEvent::Break)) {
        if (busy_) throw ProgramExit{platform::BreakExitCode, {}};
        // Typed like a key, so that it ends the wait of whoever polls; never dropped.
        m.TypeKey(PcKey{0, 0, true});
    }
    const bool suspend = SignalHandlers::Take(SignalEvent::Suspend);
    if (suspend) {
        GiveBack();
        signals_.StopProcess();
    }
    if (suspend || SignalHandlers::Take(SignalEvent::Continue)) {
        // Back from a stop: the shell may have changed the modes meanwhile, and the listener
        // has heard other things. The screen is told whole again.
        GiveBack();
        Enter();
        narrator_.Forget();
        toldGeneration_ = ~0ull;
    }
    SignalHandlers::Take(SignalEvent::Resize);  // lines need no size
}

void LineHost::ReadInput() {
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

void LineHost::MoveKeys(Machine& m) {
    for (;;) {
        PcKey key;
        while (decoder_.Take(key)) m.TypeKey(key);  // dropped when the buffer is full
        if (inputStart_ == inputEnd_ || !decoder_.CanFeed()) break;
        decoder_.Feed(input_[inputStart_++]);
    }
}

int LineHost::NextDeadline() const {
    // Only a pending Esc has a deadline: the quiet after it decides it.
    if (!decoder_.Pending() || !decoder_.CanFeed() || inputStart_ != inputEnd_) return -1;
    return static_cast<int>(
        std::clamp<int64_t>(lastInputMs_ + options_.escDelayMs - NowMs(), 0, 60000));
}

void LineHost::Pump(Machine& m, int timeoutMs) {
    const bool inputRoom = inputEnd_ < input_.size() || inputStart_ == inputEnd_;
    pollfd fds[2] = {{STDIN_FILENO, static_cast<short>(inputRoom ? POLLIN : 0), 0},
                     {signals_.WakeFd(), POLLIN, 0}};
    const int n = poll(fds, 2, timeoutMs);
    if (n < 0 && errno != EINTR) throw ProgramExit{HangUpExitCode, {}};
    if (n > 0 && (fds[1].revents & POLLIN)) signals_.Drain();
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

void LineHost::ServiceKeyboard(Machine& m, bool block) {
    HandleSignals(m);
    MoveKeys(m);
    const uint64_t generation = m.textGeneration();
    const bool changed = generation != lastPollGeneration_;
    lastPollGeneration_ = generation;
    if (!m.keyboard().Empty()) return;
    // As on the full screen, a pass that changed something is let run on, so that what is
    // told is the frame once the program's loop has drawn all of it.
    if (changed && !block && ++busyPolls_ < MaxBusyPolls) {
        Pump(m, 0);
        return;
    }
    busyPolls_ = 0;
    do {
        Tell(m);
        Pump(m, NextDeadline());
    } while (block && m.keyboard().Empty());
}

void LineHost::Wait(Machine& m, uint32_t ms) {
    const int64_t end = NowMs() + ms;
    for (int64_t now = NowMs(); now < end; now = NowMs()) {
        Tell(m);
        const int next = NextDeadline();
        const int left = static_cast<int>(end - now);
        Pump(m, next < 0 ? left : std::min(next, left));
    }
}

void LineHost::Speaker(Machine& /*m*/, uint32_t hz) {
    // One bell for each tone that starts after silence: the two notes of the error beep
    // ring it once.
    if (hz > 0 && !sounding_) (void)platform::WriteAll(STDOUT_FILENO, {&Bell, 1});
    sounding_ = hz > 0;
}

void LineHost::Present(Machine& m) {
    HandleSignals(m);
    Tell(m);
}

void LineHost::Busy(Machine& m) {
    busy_ = true;
    try {
        Pump(m, 0);
    } catch (...) {
        busy_ = false;
        throw;
    }
    busy_ = false;
    Tell(m);
}

}  // namespace qm::terminal
