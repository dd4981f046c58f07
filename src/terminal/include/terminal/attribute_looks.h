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

// Canonical attributes of the looks drawn with bold, underline and reverse.
inline constexpr uint8_t MonoNormal = 0x07;
inline constexpr uint8_t MonoBright = 0x0F;
inline constexpr uint8_t MonoUnderline = 0x01;
inline constexpr uint8_t MonoBrightUnderline = 0x09;
inline constexpr uint8_t MonoReverse = 0x70;
inline constexpr uint8_t MonoBrightReverse = 0x7F;  // only without colours, never on mode 7

// The pen's attribute bits.
inline constexpr uint8_t PenBold = 1;
inline constexpr uint8_t PenUnderline = 2;
inline constexpr uint8_t PenReverse = 4;

// ANSI colour numbers are in the order black, red, green, yellow, blue, ...: the PC's
// blue and red swapped.
inline constexpr std::array<uint8_t, 8> AnsiOfPc{0, 4, 2, 6, 1, 5, 3, 7};

// The xterm 256-colour index a PC colour (0-15) is shown with.
uint8_t Xterm256Index(int pcColour);

// What the terminal draws the next glyph with.
struct Pen {
    int8_t fg = -1;  // colour looks: PC colours; -1 the terminal's default
    int8_t bg = -1;
    uint8_t attrs = 0;  // other looks: PenBold, PenUnderline, PenReverse
};

class AttributeLooks {
  public:
    // The monochrome display's looks, or the colour screen's at a depth (without
    // colours: a background other than black in reverse video, a bright foreground bold).
    AttributeLooks(ColourDepth depth, bool monochromeDisplay);

    // True when cells are drawn in colour; else with bold, underline and reverse.
    bool Coloured() const { return coloured_; }
    // The canonical attribute of a blank cell as the terminal's erase leaves it.
    uint8_t BlankAttr() const { return coloured_ ? 0x00 : MonoNormal; }
    // out := the cells as the terminal is to show them: blink phase applied, cells that
    // look the same made equal, so that comparing two screens is a memcmp.
    void Canonicalise(std::span<const uint8_t, ScreenBytes> in, bool blinkOn, Cells& out) const;
    // Whether `pen` draws a canonical cell as it should look. Colour: the background,
    // and the foreground unless the cell is a space. Otherwise: underline and reverse,
    // and bold unless the cell is a plain space.
    bool Fits(const Pen& pen, uint8_t glyph, uint8_t attr) const;
    // The pen that draws a canonical cell, keeping of `pen` what the cell leaves open.
    Pen PenFor(const Pen& pen, uint8_t glyph, uint8_t attr) const;
    // The attribute bits a canonical cell leaves open (bold on a plain space).
    uint8_t FreeAttrs(uint8_t glyph, uint8_t attr) const;

  private:
    bool coloured_;
    // Per attribute: how it looks on a glyph, on a blank and on a hidden cell, and when
    // the cell is hidden (HideAlways, HideBlinkOff).
    static constexpr uint8_t HideAlways = 1;
    static constexpr uint8_t HideBlinkOff = 2;
    static constexpr int LookGlyph = 0;
    static constexpr int LookBlank = 1;
    static constexpr int LookHidden = 2;
    std::array<std::array<uint8_t, 256>, 3> looks_{};
    std::array<uint8_t, 256> hide_{};
};

}  // namespace qm::terminal
