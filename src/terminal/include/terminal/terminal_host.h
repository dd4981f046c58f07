// The host of the real program: the terminal in raw mode on its alternate screen, keys
// decoded into the keyboard queue, text memory mirrored to the terminal, the speaker as a
// pitched tone where the machine has one and the bell otherwise, signals turned into the
// PC's events. The terminal is given back on every way out: the destructor, a fatal
// signal (then re-raised), or a crash.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/display.h"
#include "sound/sound.h"
#include "terminal/esc_questions.h"
#include "terminal/keyboard_host.h"
#include "terminal/terminal_caps.h"
#include "terminal/terminal_error.h"
#include "terminal/terminal_renderer.h"
#include "terminal/terminal_restore.h"

namespace qm::terminal {

using platform::CursorState;
using platform::Host;
using platform::Machine;

struct TerminalOptions {
    ColourDepth depth = ColourDepth::Ansi16;
    bool monochrome = false;  // present a monochrome adapter (video mode 7)
    int escDelayMs = 50;
    bool typedInLocale = false;       // typed characters in the locale's set, not UTF-8
    Terminfo caps = XtermDefaults();  // the terminal's sequences
    bool canAddress = true;           // false: refused, the cursor cannot be placed
    Charset charset;                  // the locale's: UTF-8, or an 8-bit set
    // The entry says 8, 16 or 256 colours, and the terminal may well show more: ask it
    // whether it keeps a 24-bit colour.
    bool askColours = false;
    // With 16 colours: ask for its palette's colour 3 (ANSI yellow, the PC's brown) too, to
    // make it brown for the run where neither 24-bit nor 256 colours are kept.
    bool askPalette = false;
    // Inside GNU screen: the primary attributes are asked of the outer terminal, through
    // screen's device control string, so that its answer comes after screen's own.
    bool passThrough = false;
    static TerminalOptions FromEnvironment();
};

class TerminalHost final : public KeyboardHost {
  public:
    // Takes the terminal on standard input and output; throws TerminalError when it
    // cannot be set up (and then leaves no handler installed and the terminal as it was).
    explicit TerminalHost(const TerminalOptions& options);
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    void Speaker(Machine& m, uint32_t hz) override;

  private:
    void ShowFrame(Machine& m) override;
    void DrawFrame(Machine& m);  // text memory to the terminal, when it changed
    void HandleModeSignals(Machine& m) override;
    bool Deliver(Machine& m, const PcKey& key) override;
    void TakeReplies() override;
    void EscapeAlone() override;         // asks for the primary attributes, whose answer decides
    int QuietNeededMs() const override;  // the quiet after which a pending sequence is decided
    int64_t FrameDeadlineMs() const override { return blink_.nextMs; }
    void WaitBegins(uint32_t ms) override;
    int WaitFeedMs() override;
    void WaitStepped() override;
    void Write(std::string_view bytes);
    void WriteThrough(std::string_view bytes);  // to the outer terminal, under screen
    void MakeBrown(const PaletteEntry& was);
    void Enter();
    void AwaitReplies();           // reads and drops input until the questions are all answered
    void NoteOutstanding();        // tells the way out of a fatal signal what is still to come
    int64_t AnswersDueMs() const;  // when the last answer still to come is given up
    void AwaitCharsetProbe();      // reads input until the terminal has shown if it reads UTF-8
    void TakeTerminalSize();       // tells the renderer the terminal's size, if it can be read

    TerminalOptions options_;
    TerminalRenderer renderer_;
    std::string out_;
    int64_t queriesSentMs_ = 0;  // when the start-up queries went out
    platform::BlinkClock blink_;
    bool syncUpdate_ = false;
    bool paletteAsked_ = false;      // colour 3 asked for and not yet answered
    bool charsetProbe_ = false;      // the cursor report that tells UTF-8 from 8 bits is awaited
    bool keyboardProtocol_ = false;  // the terminal reports keys unambiguously
    EscQuestions escQuestions_;
    // Alternate scroll (a wheel types Up and Down) is on while the pager is shown, and
    // only then: at a menu the same keys would move the bar or open an issue.
    bool alternateScroll_ = false;
    void SetScrollForPlace(const Machine& m);
    void TurnAlternateScroll(bool on);
    // What the terminal was last brought to, so that an unchanged frame costs nothing.
    uint64_t shownGeneration_ = ~0ull;
    bool shownBlink_ = true;
    CursorState shownCursor_{};
    sound::Sound sound_;
};

}  // namespace qm::terminal
