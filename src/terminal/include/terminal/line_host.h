// The host of `quillmere --screen-reader`: the keyboard of the full-screen host (raw mode,
// the same decoder, the PC's 15-key buffer) and, in place of a screen, what each frame says
// as plain lines on standard output, for a screen reader, a braille display or a transcript.
// No escape sequence is ever written: no alternate screen, no cursor addressing, no colour;
// the speaker is the bell. The terminal's modes are given back on every way out.
#pragma once

#include <array>
#include <cstdint>

#include "narration/narrator.h"
#include "terminal/charset.h"
#include "terminal/keyboard_host.h"

namespace qm::terminal {

struct LineOptions {
    Charset charset;  // the locale's: UTF-8, or an 8-bit set
    int escDelayMs = 50;
    bool typedInLocale = false;  // typed characters in the locale's set, not UTF-8
    static LineOptions FromEnvironment();
};

class LineHost final : public KeyboardHost {
  public:
    // Takes the keyboard on standard input (a terminal); standard output may be anything
    // that takes lines. Throws TerminalError when the keyboard cannot be set up, and then
    // leaves no handler installed and the terminal as it was.
    explicit LineHost(const LineOptions& options);
    ~LineHost() override;
    LineHost(const LineHost&) = delete;
    LineHost& operator=(const LineHost&) = delete;

    void Speaker(platform::Machine& m, uint32_t hz) override;

  private:
    // Tells what the frame says, when text memory changed since the frame told last.
    void ShowFrame(platform::Machine& m) override;
    void HandleModeSignals(platform::Machine& m) override;

    LineOptions options_;
    narration::Narrator narrator_;
    // The lines of one telling in the locale's set: three bytes a glyph at most, and a
    // line feed each.
    std::array<char, narration::Telling::MaxLines*(narration::Telling::LineRoom * 3 + 1)> out_{};
    uint64_t toldGeneration_ = ~0ull;
    bool sounding_ = false;  // a tone is on: the next one rings the bell only after silence
};

}  // namespace qm::terminal
