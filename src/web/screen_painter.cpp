// Draws text memory into the web screen's pixel frame and its text mirror.
#include "web/screen_painter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/cp437.h"
#include "platform/display.h"

namespace qm::web {
namespace {

// R, G, B, A bytes in memory order on a little-endian machine (WebAssembly is one).
constexpr uint32_t Rgba(uint32_t rgb) {
    // Swaps red and blue around green and sets alpha to opaque: 0xAA5500 becomes 0xFF0055AA, which
    // lies in memory as AA 55 00 FF.
    return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}
static_assert(std::endian::native == std::endian::little);

}  // namespace

// Works by comparison: each cell is reduced to a Look and redrawn only if that differs from the
// one in shown_, so blink phase and cursor must be folded in before the test.
Rect ScreenPainter::Paint(std::span<const uint8_t, platform::ScreenBytes> page,
                          const platform::CursorState& cursor, BlinkPhase phase) {
    int cursorFirst = 0, cursorLast = 0;
    const bool cursorShown =
        phase.cursor && platform::CursorLines(cursor, GlyphHeight, cursorFirst, cursorLast);
    // The bounds start inside out, so the first drawn cell sets all four through min and max.
    int left = FrameWidth, top = FrameHeight, right = 0, bottom = 0;
    for (int row = 0; row < platform::ScreenRows; ++row) {
        for (int column = 0; column < platform::ScreenColumns; ++column) {
            const std::size_t cell =
                static_cast<std::size_t>(row * platform::ScreenColumns + column);
            // Attribute 0x1F gives foreground 15 on background 1; the 0x07 mask keeps bit 7 out of
            // the background.
            const uint8_t attr = page[cell * 2 + 1];
            Look look{page[cell * 2], static_cast<uint8_t>(attr & 0x0F),
                      static_cast<uint8_t>(attr >> 4 & 0x07)};
            // In the off phase a blinking cell shows only its background.
            if ((attr & platform::BlinkBit) && !phase.text) look.foreground = look.background;
            if (cursorShown && row == cursor.row && column == cursor.column) {
                look.cursorFirst = static_cast<uint8_t>(cursorFirst);
                look.cursorLast = static_cast<uint8_t>(cursorLast);
            }
            // A cell the cursor has left differs too, its cursorFirst being 0xFF again, so the old
            // cursor is erased without special handling.
            if (valid_ && shown_[cell] == look) continue;
            shown_[cell] = look;
            DrawCell(column, row, look);
            left = std::min(left, column * GlyphWidth);
            top = std::min(top, row * GlyphHeight);
            right = std::max(right, (column + 1) * GlyphWidth);
            bottom = std::max(bottom, (row + 1) * GlyphHeight);
        }
    }
    valid_ = true;
    // Any drawn cell makes right at least 8, so 0 means nothing changed.
    if (right == 0) return {};
    return {left, top, right - left, bottom - top};
}

void ScreenPainter::DrawCell(int column, int row, const Look& look) {
    const uint32_t fg = Rgba(platform::Packed(platform::Palette[look.foreground]));
    const uint32_t bg = Rgba(platform::Packed(platform::Palette[look.background]));
    const Glyph& glyph = Cp437Font[look.character];
    for (int y = 0; y < GlyphHeight; ++y) {
        const bool cursorLine =
            look.cursorFirst != 0xFF && y >= look.cursorFirst && y <= look.cursorLast;
        const unsigned bits = cursorLine ? 0xFFu : glyph[static_cast<std::size_t>(y)];
        // Row 1, column 2, y 3 starts at pixel (16 + 3) * 640 + 16 = 12176.
        uint32_t* out = &pixels_[static_cast<std::size_t>((row * GlyphHeight + y) * FrameWidth +
                                                          column * GlyphWidth)];
        for (int x = 0; x < GlyphWidth; ++x) out[x] = (bits & (0x80u >> x)) ? fg : bg;
    }
}

// A view of the live frame, not a copy: the next Paint changes the bytes under it.
std::span<const uint8_t> ScreenPainter::Pixels() const {
    return {reinterpret_cast<const uint8_t*>(pixels_.data()), pixels_.size() * 4};
}

uint32_t ScreenPainter::PixelAt(int x, int y) const {
    // Undoes Rgba and drops alpha. The coordinates are not checked, so they must lie within the
    // frame.
    const uint32_t p = pixels_[static_cast<std::size_t>(y * FrameWidth + x)];
    return (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
}

std::string_view ScreenText::Update(std::span<const uint8_t, platform::ScreenBytes> page) {
    std::size_t at = 0;
    for (int row = 0; row < platform::ScreenRows; ++row) {
        for (int column = 0; column < platform::ScreenColumns; ++column) {
            const std::string_view glyph = platform::Cp437ToUtf8(
                page[static_cast<std::size_t>((row * platform::ScreenColumns + column) * 2)]);
            // Glyphs vary in length, so `at` counts bytes, not cells. Nothing checks the space
            // here: Room allows three bytes a character.
            std::memcpy(&text_[at], glyph.data(), glyph.size());
            at += glyph.size();
        }
        text_[at++] = '\n';
    }
    length_ = at;
    return view();
}

}  // namespace qm::web
