// What both terminal hosts share: the keyboard read from standard input in raw mode, decoded
// into the PC's keyboard queue, the signals that wake a wait, and the program's loops of
// polling, waiting and busy work. Each host adds how a frame reaches the user: drawn on the
// full screen, or told as lines.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/host.h"
#include "platform/machine.h"
#include "platform/place_opener.h"
#include "terminal/key_decoder.h"
#include "terminal/monotonic_clock.h"
#include "terminal/terminal_signals.h"

namespace qm::terminal {

// Exit code when the terminal goes away (end of input, EIO, SIGHUP): 128 + SIGHUP.
inline constexpr int HangUpExitCode = 129;
// Exit code when standard output cannot be written (a full disk, a closed pipe with
// SIGPIPE ignored, an I/O error): sysexits' EX_IOERR.
inline constexpr int OutputErrorExitCode = 74;

// Typed characters come in the locale's own set, unless that is UTF-8 (which the decoder
// reads itself) or plain ASCII (the C locale, where the terminal's set is not known and
// UTF-8 is the likeliest). Call after LocaleCharset, which sets the locale.
bool TypedInLocaleSet();

class KeyboardHost : public platform::Host {
  public:
    KeyboardHost(const KeyboardHost&) = delete;
    KeyboardHost& operator=(const KeyboardHost&) = delete;

    void ServiceKeyboard(platform::Machine& m, bool block) final;
    void Wait(platform::Machine& m, uint32_t ms) final;
    void Present(platform::Machine& m) final;
    void Busy(platform::Machine& m) final;

    // Opens `place` from the start: its keys are typed before any the reader types, one
    // each time the program has taken the last, and no frame is shown until they are.
    void OpenPlace(const platform::PlaceForm& place) { opener_ = platform::PlaceOpener(place); }
    // The last place read: the pager's place in the last frame shown with the pager, once
    // the reader has moved from the place opened (if one was). Nothing before that.
    std::optional<platform::PlaceForm> LastPlaceRead() const { return lastRead_; }

  protected:
    KeyboardHost(int escDelayMs, bool typedInLocale);
    ~KeyboardHost() override = default;

    // The frame brought to the user, when it changed since it last was.
    virtual void ShowFrame(platform::Machine& m) = 0;
    // Suspend, continue and resize; a break request is handled before.
    virtual void HandleModeSignals(platform::Machine& m) = 0;
    // A decoded key, pressed on the machine's keyboard by its rule (Machine::PressKey). False
    // when the machine holds it back for the program's next poll: the host keeps it, and
    // the input after it, until then.
    virtual bool Deliver(platform::Machine& m, const platform::PcKey& key);
    // Called after each byte fed to the decoder.
    virtual void TakeReplies() {}
    // Every byte read is decoded, and an ESC alone is pending: the host may ask the
    // terminal a question whose answer, coming after any rest of a key, decides it.
    virtual void EscapeAlone() {}
    // The quiet after which a pending sequence is decided.
    virtual int QuietNeededMs() const { return escDelayMs_; }
    // When the frame next changes by itself (a blink), or 0 for never.
    virtual int64_t FrameDeadlineMs() const { return 0; }
    // The tone of a wait: held for `ms`, fed at most `WaitFeedMs` later (-1: no need).
    virtual void WaitBegins(uint32_t /*ms*/) {}
    virtual int WaitFeedMs() { return -1; }
    virtual void WaitStepped() {}
    // The clock and the input the keyboard is timed and read by: the monotonic clock and
    // standard input, or a test's own. Poll waits as poll(2) does for `fds` (standard
    // input, then the signals' wake-up), ReadIn reads standard input as read(2) does.
    virtual int64_t Now() const { return NowMs(); }
    virtual int Poll(pollfd (&fds)[2], int timeoutMs) { return poll(fds, 2, timeoutMs); }
    virtual ssize_t ReadIn(uint8_t* to, std::size_t room);

    // Raw mode, the terminal marked taken for every way out first; throws TerminalError.
    static void EnterRaw();
    // Reads the suspend character from the settings saved before raw mode.
    void TakeSuspendKey();
    // Writes all of `bytes` to standard output, waiting for room where it was left
    // non-blocking, but never past a break request: a write blocked on a full pipe or a
    // terminal no one reads still ends on the break. A write error is kept and, like the
    // break, ends the program at the host's next turn (HandleSignals): never in the midst
    // of taking or giving back the terminal. Nothing more is written after one.
    void WriteOut(std::string_view bytes);
    // The terminal as it was found, fatal signals held meanwhile.
    static void GiveBack();
    // Waits at most `timeoutMs` (-1: no limit) for input or a signal and handles what came.
    void Pump(platform::Machine& m, int timeoutMs);
    void HandleSignals(platform::Machine& m);
    void EndOnWriteTrouble() const;  // a break or error while writing ends the program
    void HandleEvents(platform::Machine& m);
    void ReadInput();
    void MoveKeys(platform::Machine& m);
    int NextDeadline() const;

    SignalHandlers signals_;
    KeyDecoder decoder_;
    std::array<uint8_t, 4096> input_{};
    std::size_t inputStart_ = 0;
    std::size_t inputEnd_ = 0;
    int64_t lastInputMs_ = 0;
    int64_t pendingSinceMs_ = 0;  // when the sequence now pending in the decoder began
    platform::PcKey heldKey_{};   // decoded, and held back by the machine
    uint8_t suspendKey_ = 0;      // the terminal's suspend character (Ctrl-Z), 0 for none
    int outputError_ = 0;         // errno of a failed write to standard output
    bool breakWhileWriting_ = false;
    bool outputIsTerminal_ = false;
    bool holding_ = false;

  private:
    void NotePlaceShown(const platform::Machine& m);

    int escDelayMs_;
    platform::PlaceOpener opener_;
    std::optional<platform::PlaceForm> lastRead_;
    uint64_t notedPlace_ = ~0ull;  // the place generation NotePlaceShown last looked at
    uint64_t lastPollGeneration_ = ~0ull;
    int busyPolls_ = 0;  // polls in a row after passes that changed the screen
    static constexpr int MaxBusyPolls = 4;
    bool busy_ = false;  // inside Busy: a break request ends the program
};

}  // namespace qm::terminal
