// How the PC's attributes look on a terminal: the PC's palette (platform/display.h) at each
// colour depth, the monochrome display's looks, and which pen draws a cell as it should look.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/display.h"
#include "platform/machine.h"
#include "terminal/terminal_caps.h"

namespace qm::terminal {

using platform::ScreenBytes;
using Cells = std::array<uint8_t, ScreenBytes>;

inline constexpr uint8_t Space = 0x20;

// The pen's attribute bits; without colours they are also a cell's canonical attribute.
inline constexpr uint8_t PenBold = 1;
inline constexpr uint8_t PenUnderline = 2;
inline constexpr uint8_t PenReverse = 4;

// The canonical attribute of a blank cell as the terminal's erase leaves it: black in
// colour, the plain pen otherwise.
inline constexpr uint8_t BlankAttr = 0;

// ANSI colour numbers are in the order black, red, green, yellow, blue, ...: the PC's
// blue and red swapped.
inline constexpr std::array<uint8_t, 8> AnsiOfPc{0, 4, 2, 6, 1, 5, 3, 7};

// The nearest entries of xterm's fixed 256 (its 6x6x6 cube from 16, its greys from 232)
// to each PC colour (0-15); brown is 130, whatever a distance says. The first 16 entries
// are left out: each terminal sets them its own way.
inline constexpr std::array<uint8_t, 16> Xterm256Of{16,  19, 34, 37, 124, 127, 130, 248,
                                                    240, 63, 83, 87, 203, 207, 227, 231};

// What the terminal draws the next glyph with.
struct Pen {
    int8_t fg = -1;  // colour looks: PC colours; -1 the terminal's default
    int8_t bg = -1;
    uint8_t attrs = 0;  // other looks: PenBold, PenUnderline, PenReverse
    bool operator==(const Pen&) const = default;
};

class AttributeLooks {
  public:
    // The monochrome display's looks, or the colour screen's at a depth (without
    // colours: a background other than black in reverse video, a bright foreground bold).
    AttributeLooks(ColourDepth depth, bool monochromeDisplay);

    // True when cells are drawn in colour; else with bold, underline and reverse.
    bool Coloured() const { return coloured_; }
    // out := the cells as the terminal is to show them: blink phase applied, cells that
    // look the same made equal, so that comparing two screens is a memcmp.
    void Canonicalise(std::span<const uint8_t, ScreenBytes> in, bool blinkOn, Cells& out) const;
    // The pen that draws a canonical cell, keeping of `pen` what the cell leaves open:
    // in colour the foreground of a space; otherwise bold on a plain space.
    Pen PenFor(const Pen& pen, uint8_t glyph, uint8_t attr) const;
    bool Fits(const Pen& pen, uint8_t glyph, uint8_t attr) const {
        return PenFor(pen, glyph, attr) == pen;
    }
    // The attribute bits a canonical cell leaves open: bold shows on a glyph, and on a
    // blank that is underlined or reversed.
    uint8_t FreeAttrs(uint8_t glyph, uint8_t attr) const {
        if (coloured_ || glyph != Space || (attr & (PenUnderline | PenReverse)) != 0) return 0;
        return PenBold;
    }

  private:
    bool coloured_;
    // Per attribute: how it looks on a glyph, on a blank and on a hidden cell, and when
    // the cell is hidden.
    static constexpr uint8_t LookGlyph = 0, LookBlank = 1, LookHidden = 2;
    static constexpr uint8_t HideAlways = 1, HideBlinkOff = 2;
    std::array<std::array<uint8_t, 256>, 3> looks_{};
    std::array<uint8_t, 256> hide_{};
};

}  // namespace qm::terminal
