// The web screen's pixels: the PC's colours, blink, the cursor's shape, glyphs that join
// across cells, only changed cells repainted, and the text mirror.
#include "web/screen_painter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/display.h"
#include "support/pc_palette.h"

namespace qm::web {
namespace {

using platform::CursorState;
using platform::ScreenBytes;

struct Page {
    std::array<uint8_t, ScreenBytes> bytes{};
    Page() {
        for (std::size_t i = 0; i < bytes.size(); i += 2) bytes[i] = ' ', bytes[i + 1] = 0x07;
    }
    void Put(int column, int row, uint8_t character, uint8_t attr) {  // 1-based
        const std::size_t at = static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2);
        bytes[at] = character;
        bytes[at + 1] = attr;
    }
    std::span<const uint8_t, ScreenBytes> view() const { return bytes; }
};

constexpr CursorState Hidden{14, 0, 0, 0};

uint32_t Rgb(const e2e::Rgb& c) {
    return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}

// The colour of pixel (x, y) of the cell at column, row (1-based).
uint32_t CellPixel(const ScreenPainter& p, int column, int row, int x, int y) {
    return p.PixelAt((column - 1) * GlyphWidth + x, (row - 1) * GlyphHeight + y);
}

TEST(ScreenPainter, EveryAttributeShowsThePcColours) {
    // A full block shows the foreground, a space the background; bit 7 is blink, not a
    // bright background.
    for (int attr = 0; attr < 256; ++attr) {
        Page page;
        page.Put(1, 1, 0xDB, static_cast<uint8_t>(attr));
        page.Put(2, 1, ' ', static_cast<uint8_t>(attr));
        ScreenPainter painter;
        painter.Paint(page.view(), Hidden, {});
        SCOPED_TRACE(attr);
        EXPECT_EQ(CellPixel(painter, 1, 1, 3, 7), Rgb(e2e::PcPalette[attr & 0x0F]));
        EXPECT_EQ(CellPixel(painter, 2, 1, 3, 7), Rgb(e2e::PcPalette[attr >> 4 & 0x07]));
    }
    EXPECT_EQ(platform::Packed(platform::Palette[6]), 0xAA5500u);  // brown, not dark yellow
}

TEST(ScreenPainter, BlinkingCellsShowOnlyTheirBackgroundInTheOffPhase) {
    Page page;
    page.Put(5, 12, 0xDB, 0x8F);  // blinking bright white on black
    page.Put(6, 12, 0xDB, 0x0F);  // steady
    EXPECT_TRUE(platform::PageBlinks(page.view(), false));
    ScreenPainter painter;
    painter.Paint(page.view(), Hidden, {.text = true});
    EXPECT_EQ(CellPixel(painter, 5, 12, 0, 0), 0xFFFFFFu);
    const Rect off = painter.Paint(page.view(), Hidden, {.text = false});
    EXPECT_EQ(CellPixel(painter, 5, 12, 0, 0), 0x000000u);
    EXPECT_EQ(CellPixel(painter, 6, 12, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(off, (Rect{4 * 8, 11 * 16, 8, 16}));  // only the blinking cell repainted

    page.Put(5, 12, 0xDB, 0x0F);
    EXPECT_FALSE(platform::PageBlinks(page.view(), false));
}

TEST(ScreenPainter, OnlyCellsThatChangedAreRepainted) {
    Page page;
    ScreenPainter painter;
    EXPECT_EQ(painter.Paint(page.view(), Hidden, {}), (Rect{0, 0, 640, 400}));
    EXPECT_TRUE(painter.Paint(page.view(), Hidden, {}).Empty());
    page.Put(80, 25, 'x', 0x07);
    page.Put(79, 24, 'y', 0x07);
    EXPECT_EQ(painter.Paint(page.view(), Hidden, {}), (Rect{78 * 8, 23 * 16, 16, 32}));
    painter.Invalidate();
    EXPECT_EQ(painter.Paint(page.view(), Hidden, {}), (Rect{0, 0, 640, 400}));
}

TEST(ScreenPainter, TheCursorLightsTheLinesOfItsShape) {
    struct Case {
        uint8_t start, end;
        bool shown;
        int first, last;  // pixel rows of the 16-line cell
    };
    const Case cases[] = {
        {6, 7, true, 13, 14},    // the colour adapter's underline, as a VGA shows it
        {0, 7, true, 0, 14},     // a block
        {12, 13, true, 12, 13},  // a shape in the VGA's own lines
        {14, 0, false, 0, 0},    // start below end: hidden, as the program hides it
        {0x26, 7, false, 0, 0},  // bit 5: no cursor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.start} << "-" << int{c.end});
        const CursorState cursor{c.start, c.end, 9, 4};  // column 10, row 5
        int first = -1, last = -1;
        ASSERT_EQ(platform::CursorLines(cursor, GlyphHeight, first, last), c.shown);
        Page page;
        page.Put(10, 5, ' ', 0x0E);  // yellow on black: the cursor takes the foreground
        ScreenPainter painter;
        painter.Paint(page.view(), cursor, {});
        for (int y = 0; y < GlyphHeight; ++y) {
            const bool lit = c.shown && y >= c.first && y <= c.last;
            EXPECT_EQ(CellPixel(painter, 10, 5, 0, y), lit ? 0xFFFF55u : 0u) << "line " << y;
        }
        if (c.shown) {
            painter.Paint(page.view(), cursor, {.cursor = false});  // the blink's off phase
            EXPECT_EQ(CellPixel(painter, 10, 5, 0, c.first), 0u);
        }
    }
}

// A line that leaves a cell at an edge must reach that edge in the same pixel rows (or
// columns) where the neighbouring cell's line arrives, or the frames show gaps.
TEST(Cp437Font, LinesAndBlocksReachTheEdgesOfTheCell) {
    struct Case {
        uint8_t code;
        bool left, right, up, down;  // where its lines leave the cell
    };
    const Case cases[] = {
        {0xC4, true, true, false, false}, {0xCD, true, true, false, false},  // ─ ═
        {0xB3, false, false, true, true}, {0xBA, false, false, true, true},  // │ ║
        {0xC9, false, true, false, true}, {0xBB, true, false, false, true},  // ╔ ╗
        {0xC8, false, true, true, false}, {0xBC, true, false, true, false},  // ╚ ╝
        {0xDA, false, true, false, true}, {0xD9, true, false, true, false},  // ┌ ┘
        {0xC5, true, true, true, true},   {0xCE, true, true, true, true},    // ┼ ╬
        {0xDB, true, true, true, true},   {0xB2, true, true, true, true},    // █ ▓
    };
    const auto rowsAtColumn = [](const Glyph& g, int x) {
        uint32_t rows = 0;
        for (int y = 0; y < GlyphHeight; ++y)
            if (g[static_cast<std::size_t>(y)] & (0x80 >> x)) rows |= 1u << y;
        return rows;
    };
    const Glyph& horizontal = Cp437Font[0xC4];
    const Glyph& doubleHorizontal = Cp437Font[0xCD];
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.code});
        const Glyph& g = Cp437Font[c.code];
        EXPECT_EQ(rowsAtColumn(g, 0) != 0, c.left);
        EXPECT_EQ(rowsAtColumn(g, 7) != 0, c.right);
        EXPECT_EQ(g[0] != 0, c.up);
        EXPECT_EQ(g[15] != 0, c.down);
        if (c.left && c.right && c.code != 0xB2) {  // ▓ is a dither, not a line
            EXPECT_EQ(rowsAtColumn(g, 0), rowsAtColumn(g, 7)) << "a line that bends mid-cell";
        }
    }
    // Single and double lines meet the corners and tees of their own kind.
    EXPECT_EQ(rowsAtColumn(Cp437Font[0xC9], 7), rowsAtColumn(doubleHorizontal, 0));  // ╔═
    EXPECT_EQ(rowsAtColumn(Cp437Font[0xDA], 7), rowsAtColumn(horizontal, 0));        // ┌─
    EXPECT_EQ(Cp437Font[0xBA][15], Cp437Font[0xBB][15]);  // ║ under ╗
    EXPECT_EQ(Cp437Font[0xB3][0], Cp437Font[0xC5][0]);    // │ over ┼
}

TEST(Cp437Font, OnlyTheBlankCodesHaveNoPixels) {
    for (int code = 0; code < 256; ++code) {
        bool blank = true;
        for (const uint8_t bits : Cp437Font[static_cast<std::size_t>(code)])
            blank = blank && bits == 0;
        const bool shouldBe = code == 0x00 || code == 0x20 || code == 0xFF;
        EXPECT_EQ(blank, shouldBe) << std::hex << code;
    }
}

TEST(ScreenText, HoldsTheRowsAsUnicodeText) {
    Page page;
    page.Put(1, 1, 0xC9, 0x03);
    page.Put(2, 1, 0xCD, 0x03);
    page.Put(3, 1, 0x00, 0x07);
    page.Put(4, 1, 'Q', 0x07);
    page.Put(80, 25, 0x1B, 0x07);  // arrows and the other low codes are glyphs, not controls
    ScreenText text;
    const std::string shown(text.Update(page.view()));
    EXPECT_EQ(shown.substr(0, shown.find('\n')), "╔═ Q" + std::string(76, ' '));
    std::size_t lines = 0;
    for (const char c : shown) lines += c == '\n';
    EXPECT_EQ(lines, 25u);
    EXPECT_EQ(shown.substr(shown.size() - 4), "←\n");
}

}  // namespace
}  // namespace qm::web
