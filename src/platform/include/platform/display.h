// What the PC's display makes of text memory: the sixteen colours of its palette, the
// blink of bit 7 and of the cursor, and the cursor's shape in a glyph cell. Every host
// draws from these, so that a terminal and a canvas show the same PC.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/machine.h"

namespace qm::platform {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The colour adapter's sixteen text colours by colour number; 6 is brown (the card
// halves its green), not dark yellow.
inline constexpr std::array<Rgb, 16> Palette{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// A colour as 0xRRGGBB.
constexpr uint32_t Packed(Rgb c) {
    return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}
static_assert(Packed(Palette[6]) == 0xAA5500);

// Half-periods of the two blinks, in milliseconds: text with bit 7 is shown for 16 of the
// display's 60 Hz frames and hidden for 16; the cursor blinks twice as fast.
inline constexpr int BlinkHalfPeriodMs = 267;
inline constexpr int CursorBlinkHalfPeriodMs = 133;

// Bit 7 of an attribute: the cell blinks. In its off phase it shows only its background
// (on the monochrome display: no glyph and no underline).
inline constexpr uint8_t BlinkBit = 0x80;

// 00h, the space and FFh draw no glyph.
constexpr bool BlankCharacter(uint8_t character) {
    return character == 0x00 || character == ' ' || character == 0xFF;
}
// True when a cell shows a glyph on the colour display: a character that draws one, in a
// colour other than its background's (a glyph in its own background colour shows nothing).
constexpr bool ShowsGlyph(uint8_t character, uint8_t attribute) {
    return !BlankCharacter(character) && (attribute & 0x0F) != (attribute >> 4 & 0x07);
}

// True when a cell looks different in the two blink phases: bit 7 set on a glyph that
// shows something, or on the monochrome display's underlined blank (attribute 01h or 09h
// with blink: the underline blinks).
bool CellBlinks(uint8_t character, uint8_t attribute, bool monochrome);
// True when some cell of the page blinks, so that the host must toggle the phase.
bool PageBlinks(std::span<const uint8_t, ScreenBytes> page, bool monochrome);

// A blink's clock, on whatever clock the host keeps (milliseconds): while something blinks
// the phase changes every half period, the first change a whole half period after the
// blink starts; while nothing blinks it stands on.
struct BlinkClock {
    int halfPeriodMs = BlinkHalfPeriodMs;
    bool on = true;
    int64_t nextMs = 0;  // when the phase changes next; 0 while nothing blinks

    // Brings the clock to `nowMs`, with `running` telling whether something blinks; true
    // when the phase changed. A late call changes the phase once, and the next change
    // comes at least half a half period later: a late host never races to catch up.
    bool Advance(bool running, int64_t nowMs);
};

// The scan lines (0 to cellHeight - 1) the cursor lights in its cell, as a VGA shows a
// shape set through the video service: a shape in the colour adapter's 8-line terms (end
// line below 8) is stretched to the taller cell, so the underline 6-7 stays at the bottom.
// False when the cursor is hidden.
bool CursorLines(const CursorState& cursor, int cellHeight, int& first, int& last);

}  // namespace qm::platform
