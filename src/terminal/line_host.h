// The host of `quillmere --screen-reader`: the keyboard of the full-screen host (raw mode,
// the same decoder, the PC's 15-key buffer) and, in place of a screen, what each frame says
// as plain lines on standard output, for a screen reader, a braille display or a transcript.
// No escape sequence is ever written: no alternate screen, no cursor addressing, no colour;
// the speaker is the bell. The terminal's modes are given back on every way out.
#pragma once

#include <array>
#include <cstdint>

#include "narration/narrator.h"
#include "platform/host.h"
#include "terminal/charset.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal_signals.h"

namespace qm::terminal {

struct LineOptions {
    Charset charset;  // the locale's: UTF-8, or an 8-bit set
    int escDelayMs = 50;
    static LineOptions FromEnvironment();
};

class LineHost final : public platform::Host {
  public:
    // Takes the keyboard on standard input (a terminal); standard output may be anything
    // that takes lines. Throws TerminalError when the keyboard cannot be set up, and then
    // leaves no handler installed and the terminal as it was.
    explicit LineHost(const LineOptions& options);
    ~LineHost() override;
    LineHost(const LineHost&) = delete;
    LineHost& operator=(const LineHost&) = delete;

    void ServiceKeyboard(platform::Machine& m, bool block) override;
    void Wait(platform::Machine& m, uint32_t ms) override;
    void Speaker(platform::Machine& m, uint32_t hz) override;
    void Present(platform::Machine& m) override;
    void Busy(platform::Machine& m) override;

  private:
    // Waits at most `timeoutMs` (-1: no limit) for input or a signal and handles what came.
    void Pump(platform::Machine& m, int timeoutMs);
    void HandleSignals(platform::Machine& m);
    void ReadInput();
    void MoveKeys(platform::Machine& m);
    // Tells what the frame says, when text memory changed since the frame told last.
    void Tell(platform::Machine& m);
    void Enter();
    void GiveBack();
    int NextDeadline() const;

    LineOptions options_;
    SignalHandlers signals_;
    KeyDecoder decoder_;
    narration::Narrator narrator_;
    // The lines of one telling in the locale's set: three bytes a glyph at most, and a
    // line feed each.
    std::array<char, narration::Telling::MaxLines*(narration::Telling::LineRoom * 3 + 1)> out_{};
    std::array<uint8_t, 4096> input_{};
    std::size_t inputStart_ = 0;
    std::size_t inputEnd_ = 0;
    int64_t lastInputMs_ = 0;
    uint64_t toldGeneration_ = ~0ull;
    uint64_t lastPollGeneration_ = ~0ull;
    int busyPolls_ = 0;  // polls in a row after passes that changed the screen
    static constexpr int MaxBusyPolls = 4;
    bool busy_ = false;      // inside Busy: a break request ends the program
    bool sounding_ = false;  // a tone is on: the next one rings the bell only after silence
};

}  // namespace qm::terminal
