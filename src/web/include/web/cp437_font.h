// The web screen's font: the 256 glyphs of code page 437 at the VGA's cell of 8x16 pixels.
#pragma once

#include <array>
#include <cstdint>

namespace qm::web {

inline constexpr int GlyphWidth = 8;
inline constexpr int GlyphHeight = 16;

// One byte per pixel row, top row first; bit 7 is the leftmost pixel.
using Glyph = std::array<uint8_t, GlyphHeight>;

extern const std::array<Glyph, 256> Cp437Font;

}  // namespace qm::web
