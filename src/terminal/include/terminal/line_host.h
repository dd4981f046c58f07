// The host of `quillmere --screen-reader`: the keyboard of the full-screen host (raw mode,
// the same decoder, the PC's 15-key buffer) and, in place of a screen, what each frame says
// as plain lines on standard output, for a screen reader, a braille display or a transcript.
// The where-am-I key (`=`) is typed to the program as every key is, and answered with the
// reader's place once the program has taken it. No escape sequence is ever written: no
// alternate screen, no cursor addressing, no colour; the speaker is the bell, and a beep
// that means the reader is at an edge says which ("top", "end", "first", "last"). The
// terminal's modes are given back on every way out.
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
    // Tells what the frame says, when text memory changed since the frame told last, and
    // the place when it was asked for and the program has taken every key.
    void ShowFrame(platform::Machine& m) override;
    void HandleModeSignals(platform::Machine& m) override;
    bool Deliver(platform::Machine& m, const platform::PcKey& key) override;
    // Puts the lines of `telling` in the locale's set into out_ after `length` bytes;
    // returns the new length.
    std::size_t Put(const narration::Telling& telling, std::size_t length);

    LineOptions options_;
    narration::Narrator narrator_;
    narration::Telling spoken_;  // the answer to where-am-I, or a beep's word
    // The lines of a frame's telling and of the place in the locale's set: three bytes a
    // glyph at most, and a line feed each; and the bell.
    std::array<char, 2 * narration::Telling::MaxLines*(narration::Telling::LineRoom * 3 + 1) + 1>
        out_{};
    uint64_t toldGeneration_ = ~0ull;
    bool whereAsked_ = false;  // the where-am-I key was typed and is not answered yet
    bool sounding_ = false;    // a tone is on: the next one rings the bell only after silence
};

}  // namespace qm::terminal
