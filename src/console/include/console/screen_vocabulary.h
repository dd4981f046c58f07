// Names for what the screen writer is given: the PC's sixteen colours, the blink added to
// a foreground, attribute bytes, and the frame styles.
#pragma once

#include <cstdint>

namespace qm::console {

// The colour numbers of the PC's text attribute. 0-7 serve as foreground or background;
// 8-15, the bright ones, only as foreground.
namespace colour {
inline constexpr int16_t Black = 0;
inline constexpr int16_t Blue = 1;
inline constexpr int16_t Green = 2;
inline constexpr int16_t Cyan = 3;
inline constexpr int16_t Red = 4;
inline constexpr int16_t Magenta = 5;
inline constexpr int16_t Brown = 6;
inline constexpr int16_t LightGrey = 7;
inline constexpr int16_t DarkGrey = 8;
inline constexpr int16_t LightBlue = 9;
inline constexpr int16_t LightGreen = 10;
inline constexpr int16_t LightCyan = 11;
inline constexpr int16_t LightRed = 12;
inline constexpr int16_t LightMagenta = 13;
inline constexpr int16_t Yellow = 14;
inline constexpr int16_t White = 15;
// Added to a foreground colour: the text blinks (the attribute's top bit).
inline constexpr int16_t Blink = 0x80;
}  // namespace colour

// An attribute byte as text memory holds it: the foreground (with its blink) in the low
// bits, the background in bits 4-6.
constexpr uint8_t Attribute(int16_t fg, int16_t bg) {
    return static_cast<uint8_t>((bg << 4) | fg);
}

// The frame styles DrawBox and DrawPanel take; a number above these draws every piece of
// the frame as that character.
namespace frame {
inline constexpr int16_t Blank = 0;            // spaces
inline constexpr int16_t Single = 1;           // ┌─┐ │
inline constexpr int16_t Double = 2;           // ╔═╗ ║
inline constexpr int16_t DoubleSides = 3;      // ╓─╖ ║
inline constexpr int16_t DoubleTopBottom = 4;  // ╒═╕ │
}  // namespace frame

}  // namespace qm::console
