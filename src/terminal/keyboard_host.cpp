// The keyboard half of the terminal hosts: input read, decoded and typed; the poll loops.
#include "terminal/keyboard_host.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "terminal/terminal_error.h"
#include "terminal/terminal_restore.h"

namespace qm::terminal {

using platform::Machine;
using platform::PcKey;
using platform::ProgramExit;

bool TypedInLocaleSet() {
    const std::string_view codeset = nl_langinfo(CODESET);
    return codeset != "UTF-8" && codeset != "ANSI_X3.4-1968";
}

KeyboardHost::KeyboardHost(int escDelayMs, bool typedInLocale)
    : outputIsTerminal_(isatty(STDOUT_FILENO) != 0), escDelayMs_(escDelayMs) {
    decoder_.DecodeInLocale(typedInLocale);
}

void KeyboardHost::TakeSuspendKey() {
    // A control character alone: another one would be a typed key of the PC's.
    const uint8_t c = SuspendCharacter();
    suspendKey_ = c > 0 && c < 0x20 && c != 0x1B ? c : 0;
}

void KeyboardHost::EnterRaw() {
    MarkTaken();
    if (!EnterRawMode()) {
        RestoreTerminal(Leave::Host);
        throw TerminalError("cannot put the terminal into raw mode");
    }
}

void KeyboardHost::GiveBack() {
    const FatalSignalsHeld held;
    RestoreTerminal(Leave::Host);
}

bool KeyboardHost::Deliver(Machine& m, const PcKey& key) {
    return m.PressKey(key) != platform::KeyPress::Held;
}

void KeyboardHost::WriteOut(std::string_view bytes) {
    while (!bytes.empty() && outputError_ == 0 && !breakWhileWriting_) {
        const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
        const bool whole = n == static_cast<ssize_t>(bytes.size());
        if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
        if (n < 0 && errno == EAGAIN) {
            pollfd fds[2] = {{STDOUT_FILENO, POLLOUT, 0}, {signals_.WakeFd(), POLLIN, 0}};
            if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) signals_.Drain();
        } else if (n < 0 && errno != EINTR) {
            outputError_ = errno;
            break;
        }
        // A break cuts the write short (SIGINT does not restart it): the program ends.
        if (!whole && SignalHandlers::Take(SignalEvent::Break)) breakWhileWriting_ = true;
    }
}

void KeyboardHost::HandleSignals(Machine& m) {
    EndOnWriteTrouble();
    HandleEvents(m);
}

void KeyboardHost::EndOnWriteTrouble() const {
    if (breakWhileWriting_) throw ProgramExit{platform::BreakExitCode, {}};
    // EIO on a terminal: it has hung up, as a read would say.
    if (outputError_ == EIO && outputIsTerminal_) throw ProgramExit{HangUpExitCode, {}};
    if (outputError_ != 0) {
        // The words for standard error, in the room an exit report has.
        std::array<char, platform::ExitReport::Room> why{};
        const std::string_view lead = "cannot write to standard output: ";
        std::size_t length = lead.copy(why.data(), why.size());
        const std::string_view reason = std::strerror(outputError_);
        length += reason.copy(why.data() + length, why.size() - length);
        throw ProgramExit{OutputErrorExitCode, {}, std::string_view(why.data(), length)};
    }
}

void KeyboardHost::HandleEvents(Machine& m) {
    if (SignalHandlers::Take(SignalEvent::Break)) {
        if (busy_) throw ProgramExit{platform::BreakExitCode, {}};
        // Typed like a key, so that it ends the wait of whoever polls; never dropped.
        m.TypeKey(PcKey{0, 0, true});
    }
    HandleModeSignals(m);
}

ssize_t KeyboardHost::ReadIn(uint8_t* to, std::size_t room) {
    return read(STDIN_FILENO, to, room);
}

void KeyboardHost::ReadInput() {
    if (inputStart_ == inputEnd_) inputStart_ = inputEnd_ = 0;
    if (inputEnd_ == input_.size()) return;  // full: the keys wait in the terminal's buffer
    const ssize_t n = ReadIn(input_.data() + inputEnd_, input_.size() - inputEnd_);
    if (n > 0) {
        inputEnd_ += static_cast<std::size_t>(n);
        lastInputMs_ = Now();
        return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    throw ProgramExit{HangUpExitCode, {}};  // end of input, or the terminal is gone (EIO)
}

void KeyboardHost::MoveKeys(Machine& m) {
    for (;;) {
        if (!holding_) holding_ = decoder_.Take(heldKey_);
        if (holding_ && suspendKey_ != 0 && heldKey_.character == suspendKey_ &&
            signals_.MayStop()) {
            // The terminal's suspend key, which raw mode leaves as a character: the job
            // stops as the terminal would stop it, and the keys after it wait for the fg.
            holding_ = false;
            raise(SIGTSTP);
            return;
        }
        if (holding_) {
            // Held: the rest of a burst waits, still unread by the decoder, for the poll
            // at which the program takes the key before it.
            if (!Deliver(m, heldKey_)) return;
            holding_ = false;
            continue;
        }
        if (inputStart_ == inputEnd_ || !decoder_.CanFeed()) break;
        const bool pending = decoder_.Pending();
        decoder_.Feed(input_[inputStart_++]);
        if (!pending && decoder_.Pending()) pendingSinceMs_ = lastInputMs_;
        TakeReplies();  // byte by byte: which reply came before the last one matters
    }
    if (inputStart_ == inputEnd_ && decoder_.EscapePending()) EscapeAlone();
}

int KeyboardHost::NextDeadline() const {
    const int64_t now = Now();
    int64_t deadline = -1;
    auto consider = [&](int64_t at) {
        if (at > 0 && (deadline < 0 || at < deadline)) deadline = at;
    };
    consider(FrameDeadlineMs());
    // A pending Esc is decided by the quiet after it: only once every byte read has been
    // fed and the decoder has room for the key it becomes.
    if (decoder_.Pending() && decoder_.CanFeed() && inputStart_ == inputEnd_) {
        consider(lastInputMs_ + QuietNeededMs());
    }
    if (deadline < 0) return -1;
    return static_cast<int>(std::clamp<int64_t>(deadline - now, 0, 60000));
}

void KeyboardHost::Pump(Machine& m, int timeoutMs) {
    EndOnWriteTrouble();  // before waiting: the frame just shown may have failed
    // With the input buffer full the keys wait in the terminal's own buffer; polling for
    // them then would only spin.
    const bool inputRoom = inputEnd_ < input_.size() || inputStart_ == inputEnd_;
    pollfd fds[2] = {{STDIN_FILENO, static_cast<short>(inputRoom ? POLLIN : 0), 0},
                     {signals_.WakeFd(), POLLIN, 0}};
    const int n = Poll(fds, timeoutMs);
    if (n < 0 && errno != EINTR) throw ProgramExit{HangUpExitCode, {}};
    if (n > 0 && (fds[1].revents & POLLIN)) signals_.Drain();
    HandleSignals(m);
    if (n > 0) {
        if (fds[0].revents & POLLIN) {
            // A pending ESC older than the ESC delay, kept for a reply that may follow:
            // what comes now decides it.
            if (decoder_.Pending() && inputStart_ == inputEnd_ &&
                Now() - lastInputMs_ >= escDelayMs_) {
                decoder_.Hold();
            }
            ReadInput();
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            throw ProgramExit{HangUpExitCode, {}};
        }
    }
    if (decoder_.Pending() && Now() - lastInputMs_ >= QuietNeededMs() && inputStart_ == inputEnd_) {
        decoder_.Expire();
    }
    MoveKeys(m);
}

void KeyboardHost::ServiceKeyboard(Machine& m, bool block) {
    HandleSignals(m);
    MoveKeys(m);
    const uint64_t generation = m.textGeneration();
    const bool changed = generation != lastPollGeneration_;
    lastPollGeneration_ = generation;
    if (!m.keyboard().Empty()) return;
    if (opener_.Step(m)) return;  // on the way to a place opened: the next key typed
    // The program's loops write part of their screen after the poll (the article menu's
    // count line, the pager's indicator). A pass that changed something is let run on at
    // once, so that the frame goes out whole, in one write, once a pass changes nothing.
    if (changed && !block && ++busyPolls_ < MaxBusyPolls) {
        Pump(m, 0);
        return;
    }
    busyPolls_ = 0;
    do {
        ShowFrame(m);
        NotePlaceShown(m);
        Pump(m, NextDeadline());
    } while (block && m.keyboard().Empty());
}

void KeyboardHost::NotePlaceShown(const Machine& m) {
    if (m.placeGeneration() == notedPlace_) return;
    notedPlace_ = m.placeGeneration();
    if (m.place().screen != platform::PlaceScreen::Pager) return;
    const std::optional<platform::PlaceForm> shown = platform::PlaceFormOf(m.place());
    // The place opened is no place read until the reader has moved from it.
    if (!lastRead_ && shown == opener_.reached()) return;
    lastRead_ = shown;
}

void KeyboardHost::Wait(Machine& m, uint32_t ms) {
    WaitBegins(ms);
    const int64_t end = Now() + ms;
    for (int64_t now = Now(); now < end; now = Now()) {
        ShowFrame(m);
        int next = NextDeadline();
        const int feed = WaitFeedMs();
        if (feed >= 0 && (next < 0 || feed < next)) next = feed;
        const int left = static_cast<int>(end - now);
        Pump(m, next < 0 ? left : std::min(next, left));
        WaitStepped();
    }
}

void KeyboardHost::Present(Machine& m) {
    HandleSignals(m);
    ShowFrame(m);
}

void KeyboardHost::Busy(Machine& m) {
    // A load between two buffer fills: the frame stays alive, typed keys are queued, and a
    // break request or a hang-up ends the program here.
    busy_ = true;
    try {
        Pump(m, 0);
    } catch (...) {
        busy_ = false;
        throw;
    }
    busy_ = false;
    ShowFrame(m);
}

}  // namespace qm::terminal
