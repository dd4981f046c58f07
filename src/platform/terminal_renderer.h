// Shows the 80x25 text memory on a terminal: code page 437 through Unicode, the PC
// palette at the terminal's colour depth (or the monochrome display's attributes), blink
// by the host's own timing, centred in a larger terminal, a notice in a smaller one. Each
// frame is a diff against what the terminal already shows.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/machine.h"
#include "platform/terminal_caps.h"

namespace qm::platform {

struct Frame {
    std::span<const uint8_t, ScreenBytes> cells;  // character, attribute; 80x25
    CursorState cursor;
    bool blinkOn = true;  // phase of blinking cells: false shows them without their glyph
};

class TerminalRenderer {
public:
    explicit TerminalRenderer(ColourDepth depth);

    // The terminal's size in cells; forces a full repaint.
    void SetTerminalSize(int columns, int rows);
    // Forget what the terminal shows (after a suspend, or when unsure): repaint in full.
    void Invalidate();
    // Appends to `out` the bytes that bring the terminal from what it shows to `frame`;
    // appends nothing when the terminal already shows it.
    void Render(const Frame& frame, std::string& out);
    // True when some visible cell blinks, so the host must toggle the phase.
    static bool HasBlink(std::span<const uint8_t, ScreenBytes> cells);

    bool TooSmall() const { return columns_ < ScreenColumns || rows_ < ScreenRows; }

private:
    ColourDepth depth_;
    int columns_ = ScreenColumns;
    int rows_ = ScreenRows;
    bool valid_ = false;  // shown_ matches the terminal
    std::array<uint8_t, ScreenBytes> shown_{};
    // Private state of the implementation (current SGR, cursor) is added here.
};

// Blink half-period of the PC's text mode, in milliseconds (about two blinks a second).
inline constexpr int BlinkHalfPeriodMs = 267;

}  // namespace qm::platform
