// The PC display's rules that every host draws by: the palette, what blinks, and the lines
// the cursor lights.
#include "platform/display.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "support/pc_palette.h"

namespace qm::platform {
namespace {

struct Page {
    std::array<uint8_t, ScreenBytes> bytes{};
    Page() {
        for (std::size_t i = 0; i < bytes.size(); i += 2) bytes[i] = ' ', bytes[i + 1] = 0x07;
    }
    void Put(int cell, uint8_t character, uint8_t attr) {  // 0-based cell number
        bytes[static_cast<std::size_t>(cell) * 2] = character;
        bytes[static_cast<std::size_t>(cell) * 2 + 1] = attr;
    }
};

TEST(Display, PaletteIsThePcsWithBrown) {
    for (std::size_t i = 0; i < Palette.size(); ++i) {
        EXPECT_EQ(Packed(Palette[i]), test::PcRgb[i]) << "colour " << i;
    }
    EXPECT_EQ(Packed(Palette[6]), 0xAA5500u);  // brown, not dark yellow
}

TEST(Display, OnlyCellsThatLookDifferentInTheTwoPhasesBlink) {
    struct Case {
        const char* what;
        uint8_t character;
        uint8_t attribute;
        bool colour, monochrome;  // blinks on the colour display, on the monochrome one
    };
    const Case cases[] = {
        {"steady text", 'A', 0x07, false, false},
        {"blinking text", 'A', 0x87, true, true},
        {"blinking space", ' ', 0x87, false, false},
        {"blinking 00h and FFh", 0x00, 0x8F, false, false},
        {"blinking underlined space", ' ', 0x81, false, true},
        {"blinking bright underlined space", 0xFF, 0x89, false, true},
        {"blinking block on red", 0xDB, 0xF4, true, true},
        {"blinking glyph in its own colour", 'A', 0xC4, false, true},
        {"blinking glyph, black on black", 'A', 0x80, false, false},
        {"blinking glyph, dark grey on black", 'A', 0x88, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CellBlinks(c.character, c.attribute, false), c.colour);
        EXPECT_EQ(CellBlinks(c.character, c.attribute, true), c.monochrome);
        Page page;
        page.Put(12 * 80 + 40, c.character, c.attribute);
        EXPECT_EQ(PageBlinks(page.bytes, false), c.colour);
        EXPECT_EQ(PageBlinks(page.bytes, true), c.monochrome);
    }
}

TEST(Display, PageBlinksFindsABlinkingCellAnywhere) {
    // Each place a cell can have in a word of four, and the last cell of the screen.
    for (int cell : {0, 1, 2, 3, 4, 1001, 1998, 1999}) {
        SCOPED_TRACE(testing::Message() << "cell " << cell);
        Page page;
        page.Put(cell, 'A', 0x8E);
        EXPECT_TRUE(PageBlinks(page.bytes, false));
        page.Put(cell, ' ', 0x8E);
        EXPECT_FALSE(PageBlinks(page.bytes, false));
    }
}

TEST(Display, BlinkClockChangesEveryHalfPeriodWhileSomethingBlinks) {
    struct Step {
        int64_t atMs;
        bool running;  // something blinks
        bool on;       // the phase after the step
        int64_t nextMs;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a whole half period before the first change",
         {{1000, true, true, 1267}, {1266, true, true, 1267}, {1267, true, false, 1534}}},
        {"steady on at the half periods",
         {{0, true, true, 267}, {267, true, false, 534}, {534, true, true, 801}}},
        {"stopped: on, and a fresh start when it blinks again",
         {{0, true, true, 267},
          {300, true, false, 534},
          {400, false, true, 0},
          {500, true, true, 767}}},
        {"a late call changes once and does not race to catch up",
         {{0, true, true, 267}, {2000, true, false, 2133}, {2133, true, true, 2400}}},
        {"on time after a little lateness",
         {{0, true, true, 267}, {300, true, false, 534}, {534, true, true, 801}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlinkClock clock;
        for (const Step& s : c.steps) {
            const bool was = clock.on;
            EXPECT_EQ(clock.Advance(s.running, s.atMs), was != s.on && s.running) << s.atMs;
            EXPECT_EQ(clock.on, s.on) << s.atMs;
            EXPECT_EQ(clock.nextMs, s.nextMs) << s.atMs;
        }
    }
    BlinkClock cursor{CursorBlinkHalfPeriodMs};
    cursor.Advance(true, 0);
    EXPECT_EQ(cursor.nextMs, 133);
}

TEST(Display, CursorLinesStretchTheColourAdaptersShapesToTheCell) {
    struct Case {
        uint8_t start, end;
        int height;
        bool shown;
        int first, last;
    };
    const Case cases[] = {
        {6, 7, 16, true, 13, 14},    // the colour adapter's underline on a VGA cell
        {0, 7, 16, true, 0, 14},     // a block
        {12, 13, 16, true, 12, 13},  // a shape in the VGA's own lines
        {6, 7, 8, true, 6, 7},       // on an 8-line cell as set
        {12, 13, 8, true, 7, 7},     // lines past the cell end at its last
        {14, 0, 16, false, 0, 0},    // start below end: hidden, as the program hides it
        {0x26, 7, 16, false, 0, 0},  // bit 5: no cursor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.start} << "-" << int{c.end} << " in " << c.height);
        int first = -1, last = -1;
        ASSERT_EQ(CursorLines(CursorState{c.start, c.end, 0, 0}, c.height, first, last), c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

}  // namespace
}  // namespace qm::platform
