// The screen writer: attribute and string builders, regions, frames, panels, plain and
// centred text, and what becomes of writes that leave the screen.
#include "console/screen_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "console/screen_vocabulary.h"

#include "console_fixture.h"

namespace qm::console {
namespace {

using platform::AdapterKind;
using platform::ColourSegment;
using platform::MonoSegment;
using testing::CellAt;
using testing::Changes;
using testing::ConsolePc;
using testing::Snapshot;
using Rows = std::vector<std::string>;

TEST(Attribute, OrsTheBackgroundIntoTheHighNibble) {
    struct Case {
        int16_t fg, bg;
        uint8_t attr;
    };
    // The background is shifted up four bits, ORed with the foreground and cut to a byte. 143 is
    // 8Fh, so with background 4 it gives 8Fh | 40h = CFh; the foreground is not masked to its low
    // nibble, which is why 16 on 1 gives 10h. Background 16 becomes 100h and leaves 00h.
    const Case cases[] = {
        {15, 6, 0x6F}, {143, 4, 0xCF}, {3, 0, 0x03},  {16, 1, 0x10},
        {7, 0, 0x07},  {0, 8, 0x80},   {0, 16, 0x00},  // the background's bits above the byte fall
                                                       // off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.fg) << "," << int(c.bg));
        EXPECT_EQ(Attribute(c.fg, c.bg), c.attr);
    }
}

TEST(Replicate, CountsAboveEightyGiveOneCopy) {
    struct Case {
        int computed;  // the count as a caller computes it; it arrives as its low 8 bits
        std::size_t copies;
    };
    // The limit applies after the count is narrowed to a byte: -1 arrives as 255 and gives one
    // copy, 256 arrives as 0 and gives none, 257 arrives as 1. The -1 case returns below in
    // regions and boxes that are too narrow.
    const Case cases[] = {{0, 0},   {1, 1},  {79, 79}, {80, 80}, {81, 1},
                          {255, 1}, {-1, 1}, {256, 0}, {257, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.computed);
        const ScreenText run = Replicate(static_cast<uint8_t>(c.computed), '=');
        EXPECT_EQ(run.view(), std::string(c.copies, '='));
    }
}

TEST(NumberText, PlainDecimalWithoutPadding) {
    struct Case {
        int32_t n;
        const char* text;
    };
    // INT32_MIN has no positive counterpart in 32 bits, so a conversion that negated the number
    // before taking its digits would overflow on the last case.
    const Case cases[] = {{0, "0"},
                          {16, "16"},
                          {-5, "-5"},
                          {30, "30"},
                          {INT32_MAX, "2147483647"},
                          {INT32_MIN, "-2147483648"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(NumberText(c.n).view(), c.text);
    }
}

TEST(ClearRegion, FillsTheRectangleAndClampsTheRightEdgeAt80) {
    ConsolePc pc;
    pc.Fill();
    // Columns 1 to 100 would be a run of 100, and the run builder answers counts above 80 with a
    // single copy; cutting the right edge to 80 first is what fills the whole row.
    pc.writer().ClearRegion(1, 1, 100, 2, 0, 1);
    EXPECT_EQ(pc.Row(1), std::string(80, ' '));
    EXPECT_EQ(pc.Row(2), std::string(80, ' '));
    EXPECT_EQ(pc.Row(3), std::string(80, '.'));
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(pc.Attr(col, 2), 0x10) << col;
    EXPECT_EQ(pc.Attr(1, 3), 0x07);
}

TEST(ClearRegion, InnerRectangleLeavesItsSurroundings) {
    ConsolePc pc;
    pc.Fill();
    // All four edges are inclusive, so this clears columns 3-5 of rows 2-3. Yellow 14 on red 4
    // gives attribute 4Eh.
    pc.writer().ClearRegion(3, 2, 5, 3, 14, 4);
    EXPECT_EQ(pc.Rows(1, 1, 7, 4), (Rows{".......", "..   ..", "..   ..", "......."}));
    EXPECT_EQ(pc.Attr(3, 2), 0x4E);
    EXPECT_EQ(pc.Attr(5, 3), 0x4E);
    EXPECT_EQ(pc.Attr(6, 3), 0x07);
}

TEST(ClearRegion, EmptyAndInvertedRectangles) {
    struct Case {
        const char* name;
        int16_t left, top, right, bottom;
        Rows expected;  // columns 1-12 of rows 1-3 afterwards
    };
    // The width is right - left + 1. With left 6, a right edge of 5 gives 0 and stores nothing,
    // but 4 gives -1 and still clears column 6 of each row.
    const Case cases[] = {
        {"top below bottom", 2, 3, 9, 2, {"............", "............", "............"}},
        {"right = left - 1: an empty run per row",
         6,
         1,
         5,
         3,
         {"............", "............", "............"}},
        // A width of -1 is a count of 255, which the run builder turns into one copy.
        {"right = left - 2: one cell per row",
         6,
         1,
         4,
         2,
         {"..... ......", "..... ......", "............"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsolePc pc;
        pc.Fill();
        // Taken after Fill so that only the stores of ClearRegion can move it. Comparing the
        // screen alone would miss a store that wrote back the same cell.
        const uint64_t generation = pc.m().textGeneration();
        pc.writer().ClearRegion(c.left, c.top, c.right, c.bottom, 0, 0);
        EXPECT_EQ(pc.Rows(1, 1, 12, 3), c.expected);
        // The one case that does store something clears a cell in row 1, so an untouched first row
        // is enough to pick out the cases that must store nothing.
        if (c.expected[0] == std::string(12, '.')) {
            EXPECT_EQ(pc.m().textGeneration(), generation) << "nothing may be stored";
        }
    }
}

TEST(ClearRegion, BottomAtTheLargestRowEnds) {
    // Rows are 16-bit; a loop counter of the same width would never pass the last one.
    ConsolePc pc;
    pc.Fill();
    const auto before = Snapshot(pc.m(), ColourSegment);
    // Top and bottom are both the largest int16_t, so the loop has to end after one pass although
    // the row cannot be counted up any further in 16 bits.
    pc.writer().ClearRegion(1, INT16_MAX, 10, INT16_MAX, 0, 0);
    pc.writer().DrawBox(1, INT16_MAX, 10, INT16_MAX, 0, 0, 2);
    // With two rows the top edge lies on row 32766, which is 254 as a byte. Its offset, 253 * 160
    // = 40480, is also past the 16 KiB of colour memory.
    pc.writer().DrawBox(1, INT16_MAX - 1, 10, INT16_MAX, 0, 0, 2);
    // Row 32767 is row 255 as a byte, far past the backed memory: nothing is stored.
    EXPECT_TRUE(Changes(before, Snapshot(pc.m(), ColourSegment)).empty());
}

struct BoxCase {
    int16_t style;
    Rows expected;
};

TEST(DrawBox, EveryStyleFramesTheRectangleAndLeavesTheInside) {
    // Styles 0 to 4 select a set of frame pieces, 0 being blanks. Other values draw the whole
    // frame with the character in their low byte: 256 + 42 gives 42, an asterisk, and 5 gives the
    // club of code page 437.
    const BoxCase cases[] = {
        {0, {".......", ".     .", ". ... .", ".     .", "......."}},
        {1, {".......", ".┌───┐.", ".│...│.", ".└───┘.", "......."}},
        {2, {".......", ".╔═══╗.", ".║...║.", ".╚═══╝.", "......."}},
        {3, {".......", ".╓───╖.", ".║...║.", ".╙───╜.", "......."}},
        {4, {".......", ".╒═══╕.", ".│...│.", ".╘═══╛.", "......."}},
        {42, {".......", ".*****.", ".*...*.", ".*****.", "......."}},
        {256 + 42, {".......", ".*****.", ".*...*.", ".*****.", "......."}},
        {256 + 0xB1, {".......", ".▒▒▒▒▒.", ".▒...▒.", ".▒▒▒▒▒.", "......."}},
        {5, {".......", ".♣♣♣♣♣.", ".♣...♣.", ".♣♣♣♣♣.", "......."}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.style);
        ConsolePc pc;
        pc.Fill();
        pc.writer().DrawBox(2, 2, 6, 4, 11, 1, c.style);
        EXPECT_EQ(pc.Rows(1, 1, 7, 5), c.expected);
        for (int row = 2; row <= 4; ++row) {
            for (int col = 2; col <= 6; ++col) {
                // Only the frame takes attribute 1Bh (11 on 1). The inside must keep both its dots
                // and its 07h, so DrawBox can go round text that is already on the screen.
                const bool edge = row == 2 || row == 4 || col == 2 || col == 6;
                EXPECT_EQ(pc.Attr(col, row), edge ? 0x1B : 0x07) << col << "," << row;
            }
        }
        EXPECT_EQ(pc.Attr(7, 3), 0x07);
    }
}

TEST(DrawBox, StyleWithLowByteZeroDrawsNulCharacters) {
    ConsolePc pc;
    pc.Fill();
    // 256 is not style 0: the style is compared before it is cut to its low byte, so the frame is
    // made of character 00h and not of blanks. The checks read the raw cell bytes, where the two
    // differ.
    pc.writer().DrawBox(2, 2, 4, 3, 7, 0, 256);
    EXPECT_EQ(pc.Char(2, 2), 0x00);
    EXPECT_EQ(pc.Char(3, 3), 0x00);
    EXPECT_EQ(pc.Char(1, 2), '.');
}

TEST(DrawBox, WholeScreenDoubleFrame) {
    ConsolePc pc;
    pc.Fill();
    pc.writer().DrawBox(1, 1, 80, 25, 3, 0, 2);
    // The line piece takes several bytes in UTF-8, so it is appended 78 times; the fill
    // constructor of std::string repeats a single char only. 78 is the row without its two
    // corners.
    std::string horizontal;
    for (int i = 0; i < 78; ++i) horizontal += "═";
    EXPECT_EQ(pc.Row(1), "╔" + horizontal + "╗");
    for (int row = 2; row <= 24; ++row) EXPECT_EQ(pc.Row(row), "║" + std::string(78, '.') + "║");
    EXPECT_EQ(pc.Row(25), "╚" + horizontal + "╝");
    EXPECT_EQ(pc.Attr(1, 1), 0x03);
    EXPECT_EQ(pc.Attr(80, 13), 0x03);
    EXPECT_EQ(pc.Attr(40, 25), 0x03);
    EXPECT_EQ(pc.Attr(40, 13), 0x07);
}

TEST(DrawBox, DegenerateSizes) {
    struct Case {
        const char* name;
        int16_t left, top, right, bottom;
        Rows expected;  // columns 1-7 of rows 1-5
    };
    // The horizontal run is right - left - 1 long: 3 for columns 2-6, 0 for two columns and -1 for
    // one. The side pieces run from top + 1 to bottom - 1, so two rows have none.
    const Case cases[] = {
        {"two rows: edges only, no sides",
         2,
         2,
         6,
         3,
         {".......", ".╔═══╗.", ".╚═══╝.", ".......", "......."}},
        {"two columns: corners side by side",
         3,
         2,
         4,
         4,
         {".......", "..╔╗...", "..║║...", "..╚╝...", "......."}},
        {"one row: the bottom pieces overwrite the top ones",
         2,
         3,
         6,
         3,
         {".......", ".......", ".╚═══╝.", ".......", "......."}},
        // A width of -1 replicates one horizontal; the right corner lands on the left one.
        {"one column", 3, 2, 3, 4, {".......", "..╗═...", "..║....", "..╝═...", "......."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsolePc pc;
        pc.Fill();
        pc.writer().DrawBox(c.left, c.top, c.right, c.bottom, 15, 1, 2);
        EXPECT_EQ(pc.Rows(1, 1, 7, 5), c.expected);
    }
}

TEST(DrawPanel, FramesAndClearsTheInsideInTheSameColours) {
    ConsolePc pc;
    pc.Fill();
    pc.writer().DrawPanel(2, 2, 7, 5, 14, 1, 2);
    EXPECT_EQ(pc.Rows(1, 1, 8, 6),
              (Rows{"........", ".╔════╗.", ".║    ║.", ".║    ║.", ".╚════╝.", "........"}));
    // The loop takes in frame and inside alike, because a panel, unlike a bare box, recolours
    // every cell of its rectangle.
    for (int row = 2; row <= 5; ++row) {
        for (int col = 2; col <= 7; ++col) EXPECT_EQ(pc.Attr(col, row), 0x1E) << col << "," << row;
    }
    // The cells just right of the panel and just below it keep their attribute, so the panel
    // paints nothing outside its own edges.
    EXPECT_EQ(pc.Attr(8, 3), 0x07);
    EXPECT_EQ(pc.Attr(4, 6), 0x07);
}

TEST(DrawPanel, TwoRowPanelHasNoInsideToClear) {
    ConsolePc pc;
    pc.Fill();
    // The inside would run from row 3 to row 2, an inverted range, and clearing it must not damage
    // either edge.
    pc.writer().DrawPanel(2, 2, 5, 3, 7, 0, 1);
    EXPECT_EQ(pc.Rows(1, 1, 6, 4), (Rows{"......", ".┌──┐.", ".└──┘.", "......"}));
}

// Test text in which neighbouring characters differ, so a shifted or repeated cell shows up. The
// cycle of 26 does not divide 80, so successive rows of a long text start with different letters:
// A, then C.
std::string Letters(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
    return s;
}

TEST(WriteAt, WritesInTheColoursAndCutsAt80Characters) {
    ConsolePc pc;
    pc.Fill();
    const std::string text = Letters(100);
    // The text has 100 characters, so the last 20 must be gone, and row 4 shows that they did not
    // run on. 143 on 4 gives CFh.
    pc.writer().WriteAt(1, 3, 143, 4, text);
    EXPECT_EQ(pc.Row(3), text.substr(0, 80));
    EXPECT_EQ(pc.Row(4), std::string(80, '.'));
    EXPECT_EQ(pc.Attr(1, 3), 0xCF);
    EXPECT_EQ(pc.Attr(80, 3), 0xCF);

    // Cut to 80 but not clipped to the row: from column 5 the last four reach the next row.
    pc.writer().WriteAt(5, 10, 7, 0, text);
    // Columns 5-80 take 76 characters and the other 4 of the 80 go to row 11. Its dots from column
    // 5 on show that the cut was made by length and before the write.
    EXPECT_EQ(pc.Row(10), "...." + text.substr(0, 76));
    EXPECT_EQ(pc.Row(11), text.substr(76, 4) + std::string(76, '.'));
}

TEST(WriteCentered, MiddleCharacterInColumn40) {
    struct Case {
        std::size_t length;
        int first, last;  // columns written
    };
    // The first column is 40 - length / 2 in whole numbers: 46 gives 40 - 23 = 17 and 61 gives 40
    // - 30 = 10. With an even length the right one of the two middle characters is in column 40.
    const Case cases[] = {{1, 40, 40},  {2, 39, 40},  {3, 39, 41},
                          {46, 17, 62}, {61, 10, 70}, {79, 1, 79}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        ConsolePc pc;
        pc.Fill();
        const std::string text = Letters(c.length);
        pc.writer().WriteCentered(12, 15, 1, text);
        const std::string expected =
            std::string(c.first - 1, '.') + text + std::string(80 - c.last, '.');
        EXPECT_EQ(pc.Row(12), expected);
        EXPECT_EQ(pc.Attr(c.first, 12), 0x1F);
        EXPECT_EQ(pc.Attr(c.last, 12), 0x1F);
        EXPECT_EQ(pc.Row(11), std::string(80, '.'));
        EXPECT_EQ(pc.Row(13), std::string(80, '.'));
    }
}

TEST(WriteCentered, EmptyTextWritesNothing) {
    ConsolePc pc;
    // An empty text could leave the screen looking the same even after a store, so the test
    // compares the store generation and not the cells.
    const uint64_t generation = pc.m().textGeneration();
    pc.writer().WriteCentered(5, 7, 0, "");
    EXPECT_EQ(pc.m().textGeneration(), generation);
}

TEST(WriteCentered, EightyCharactersStartAtColumnZero) {
    const std::string text = Letters(90);  // cut to its first 80
    {
        SCOPED_TRACE("row 1: column 0 lies before the text memory and is dropped");
        ConsolePc pc;
        pc.Fill();
        const auto before = Snapshot(pc.m(), ColourSegment);
        // The text is cut to 80, and 40 - 80 / 2 puts its first character in column 0. The other
        // 79 fill columns 1-79, so column 80 keeps its dot.
        pc.writer().WriteCentered(1, 7, 1, text);
        EXPECT_EQ(pc.Row(1), text.substr(1, 79) + ".");
        const auto changed = Changes(before, Snapshot(pc.m(), ColourSegment));
        // Both bytes of each written cell differ from the fill, a letter against the dot and 17h
        // against 07h, so 79 cells make exactly 158 changes.
        EXPECT_EQ(changed.size(), 79u * 2);
        // Column 0 of row 1 has offset -2, which is FFFEh in 16 bits; the dropped cell must not
        // turn up at the top of the segment.
        EXPECT_EQ(changed.count(0xFFFE) + changed.count(0xFFFF), 0u);
        EXPECT_EQ(changed.begin()->first, 0);
        EXPECT_EQ(changed.rbegin()->first, CellAt(79, 1) + 1);
    }
    {
        SCOPED_TRACE("row 6: column 0 is the last cell of row 5");
        ConsolePc pc;
        pc.Fill();
        // Here column 0 has offset (5 * 80 - 1) * 2 = 798, the same as column 80 of row 5, so the
        // first letter is stored there and not dropped.
        pc.writer().WriteCentered(6, 7, 1, text);
        EXPECT_EQ(pc.Row(5), std::string(79, '.') + "A");
        EXPECT_EQ(pc.Row(6), text.substr(1, 79) + ".");
    }
}

TEST(PutString, RunsPastColumn80OntoTheNextRow) {
    ConsolePc pc;
    pc.Fill();
    // Rows follow each other in memory without a gap, so a write that only steps its offset goes
    // from column 80 to column 1 of the next row.
    pc.writer().PutString(79, 5, 0x1E, "ABCD");
    EXPECT_EQ(pc.Rows(77, 5, 80, 5), (Rows{"..AB"}));
    EXPECT_EQ(pc.Rows(1, 6, 4, 6), (Rows{"CD.."}));
    EXPECT_EQ(pc.Attr(80, 5), 0x1E);
    EXPECT_EQ(pc.Attr(2, 6), 0x1E);
    EXPECT_EQ(pc.Attr(3, 6), 0x07);
}

TEST(PutString, WritesEveryByteOfTheTextWhole) {
    ConsolePc pc;
    pc.Fill();
    // 200 characters fill two rows and 40 columns of a third. PutString has no cut at 80, unlike
    // WriteAt.
    const std::string text = Letters(200);
    pc.writer().PutString(1, 20, 0x07, text);
    for (int row = 20; row <= 21; ++row) {
        EXPECT_EQ(pc.Row(row), text.substr(std::size_t(row - 20) * 80, 80)) << row;
    }
    EXPECT_EQ(pc.Row(22), text.substr(160) + std::string(40, '.'));
    EXPECT_EQ(pc.Row(23), std::string(80, '.'));
    // Characters pass through as bytes, control codes and high codes alike.
    pc.writer().PutString(1, 1, 0x07, std::string("\x00\x1B\xDB\xFF", 4));
    // The string above is built with an explicit length of 4; without it the leading NUL would end
    // the literal and nothing would be written.
    EXPECT_EQ(pc.Char(1, 1), 0x00);
    EXPECT_EQ(pc.Char(2, 1), 0x1B);
    EXPECT_EQ(pc.Char(3, 1), 0xDB);
    EXPECT_EQ(pc.Char(4, 1), 0xFF);
}

// Writes that leave the 2,000 visible cells: each case lists every byte that may change in
// the adapter's memory; nothing else may, in either adapter memory or the vector table.
TEST(PutString, WritesOutsideTheScreenChangeOnlyWhatTheyAddress) {
    struct Case {
        const char* name;
        AdapterKind kind;
        uint8_t col, row;
        std::map<uint16_t, uint8_t> changes;  // offset -> byte, in the adapter's segment
    };
    const uint16_t end = platform::ScreenBytes;  // first offset past row 25
    // A cell's offset is ((row - 1) * 80 + col - 1) * 2, taken modulo 64 KiB. Row 103, column 32
    // gives (8160 + 31) * 2 = 3FFEh, and row 26, column 48 gives (2000 + 47) * 2 = 0FFEh, the last
    // words of the two memories. Row 0, column 80 gives -2, so the next cell is offset 0.
    const Case cases[] = {
        {"row 0 lies before the memory", AdapterKind::Vga, 1, 0, {}},
        {"row 0, column 80: the second cell wraps round to row 1",
         AdapterKind::Vga,
         80,
         0,
         {{CellAt(1, 1), 'Y'}, {CellAt(1, 1) + 1, 0x4E}}},
        {"column 0 of row 1: first cell dropped",
         AdapterKind::Vga,
         0,
         1,
         {{CellAt(1, 1), 'Y'}, {CellAt(1, 1) + 1, 0x4E}}},
        {"column 0, row 0", AdapterKind::Monochrome, 0, 0, {}},
        {"past column 80 of row 25 into memory no one shows",
         AdapterKind::Vga,
         80,
         25,
         {{CellAt(80, 25), 'X'}, {CellAt(80, 25) + 1, 0x4E}, {end, 'Y'}, {end + 1, 0x4E}}},
        {"row 26 of the colour memory",
         AdapterKind::Cga,
         1,
         26,
         {{end, 'X'}, {end + 1, 0x4E}, {end + 2, 'Y'}, {end + 3, 0x4E}}},
        {"last word of the 16 KiB colour memory, then beyond",
         AdapterKind::Vga,
         32,
         103,
         {{0x3FFE, 'X'}, {0x3FFF, 0x4E}}},
        {"row 103, column 33: wholly past the colour memory", AdapterKind::Vga, 33, 103, {}},
        {"last word of the 4 KiB monochrome memory, then beyond",
         AdapterKind::Monochrome,
         48,
         26,
         {{0x0FFE, 'X'}, {0x0FFF, 0x4E}}},
        {"row 255", AdapterKind::Monochrome, 1, 255, {}},
        {"row 255, colour", AdapterKind::Ega, 1, 255, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsolePc pc(c.kind);
        // Gives the visible cells values other than X, Y and 4Eh, so that a store to any of them
        // counts as a change.
        pc.Fill();
        const uint16_t segment = pc.writer().VideoSegment;
        const uint16_t other = segment == MonoSegment ? ColourSegment : MonoSegment;
        const auto before = Snapshot(pc.m(), segment);
        const auto otherBefore = Snapshot(pc.m(), other);
        // Segment 0 begins with the interrupt vectors, which a store through a wrong segment could
        // overwrite without any sign on the screen.
        const auto vectorsBefore = Snapshot(pc.m(), 0);
        pc.writer().PutString(c.col, c.row, 0x4E, "XY");
        EXPECT_EQ(Changes(before, Snapshot(pc.m(), segment)), c.changes);
        EXPECT_TRUE(Changes(otherBefore, Snapshot(pc.m(), other)).empty());
        EXPECT_TRUE(Changes(vectorsBefore, Snapshot(pc.m(), 0)).empty());
    }
}

TEST(PutChars, KeepsEachCellsAttribute) {
    ConsolePc pc;
    // The two strings get different attributes on either side of the row boundary, so PutChars
    // cannot pass by carrying one attribute along. The cell after them, column 3 of row 3, still
    // has the blank and 07h of the starting screen.
    pc.writer().PutString(79, 2, 0x1E, "ab");
    pc.writer().PutString(1, 3, 0x4F, "cd");
    pc.writer().PutChars(79, 2, "WXYZ");
    EXPECT_EQ(pc.Rows(79, 2, 80, 2), (Rows{"WX"}));
    EXPECT_EQ(pc.Rows(1, 3, 3, 3), (Rows{"YZ "}));
    EXPECT_EQ(pc.Attr(79, 2), 0x1E);
    EXPECT_EQ(pc.Attr(80, 2), 0x1E);
    EXPECT_EQ(pc.Attr(1, 3), 0x4F);
    EXPECT_EQ(pc.Attr(3, 3), 0x07);
}

TEST(PutAttributes, KeepsEachCellsCharacter) {
    ConsolePc pc;
    pc.writer().PutString(79, 2, 0x07, "abcd");
    // Three cells from column 79 are columns 79 and 80 of row 2 and column 1 of row 3. The d in
    // column 2 is the first cell past the count and keeps 07h.
    pc.writer().PutAttributes(79, 2, 0x70, 3);
    EXPECT_EQ(pc.Rows(79, 2, 80, 2), (Rows{"ab"}));
    EXPECT_EQ(pc.Rows(1, 3, 2, 3), (Rows{"cd"}));
    EXPECT_EQ(pc.Attr(79, 2), 0x70);
    EXPECT_EQ(pc.Attr(1, 3), 0x70);
    EXPECT_EQ(pc.Attr(2, 3), 0x07);
}

TEST(PutAttributes, CountZeroAndEmptyTextsStoreNothing) {
    // The plain colour adapter is the one whose stores wait for the retrace, so only here can the
    // status reads show a wait made for nothing.
    ConsolePc pc(AdapterKind::Cga);
    const uint64_t generation = pc.m().textGeneration();
    pc.writer().PutAttributes(10, 10, 0x70, 0);
    pc.writer().PutChars(10, 10, "");
    pc.writer().PutString(10, 10, 0x70, "");
    EXPECT_EQ(pc.m().textGeneration(), generation);
    EXPECT_EQ(pc.m().status.reads, 0u) << "no wait without a store";
}

TEST(DetectAdapter, SegmentAndRetraceWaitForEachAdapter) {
    struct Case {
        AdapterKind kind;
        uint16_t segment;
        uint8_t retraceWait;
        bool egaVga;
    };
    const Case cases[] = {
        {AdapterKind::Monochrome, MonoSegment, 0, false},
        {AdapterKind::Cga, ColourSegment, 1, false},
        {AdapterKind::Ega, ColourSegment, 0, true},
        {AdapterKind::Vga, ColourSegment, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        ConsolePc pc(c.kind);
        ScreenWriter& w = pc.writer();
        // Right after initialisation both segments agree and the page offset is 0, so the writer
        // stores into the page that the adapter displays.
        EXPECT_EQ(w.VideoSegment, c.segment);
        EXPECT_EQ(w.ActiveSegment, c.segment);
        EXPECT_EQ(w.PageOffset, 0);
        EXPECT_EQ(w.RetraceWait, c.retraceWait);
        EXPECT_EQ(w.EgaVgaPresent(), c.egaVga);

        // What is written is what the adapter shows.
        w.WriteAt(3, 2, 10, 0, "Hi");
        EXPECT_EQ(pc.Rows(3, 2, 4, 2), (Rows{"Hi"}));
        EXPECT_EQ(pc.Attr(3, 2), 0x0A);
        // Reads the byte straight from the expected segment at offset (80 + 2) * 2 = 164, a check
        // that does not go through the screen helpers.
        EXPECT_EQ(pc.m().Load8(c.segment, CellAt(3, 2)), 'H');

        // Only the plain colour adapter reads its status register, at least once a cell.
        const uint64_t reads = pc.m().status.reads;
        w.WriteAt(1, 5, 7, 0, Letters(10));
        if (c.retraceWait == 1) {
            // Only a lower bound, because the number of reads per cell depends on where the raster
            // is; retrace_test.cpp counts them exactly.
            EXPECT_GE(pc.m().status.reads - reads, 10u);
        } else {
            // Compares the total and not the difference, so detection and the first WriteAt must
            // not have read the register either.
            EXPECT_EQ(pc.m().status.reads, 0u);
        }
    }
}

TEST(DetectAdapter, GraphicsModeOnTheColourAdapterIsMadeTextMode3First) {
    ConsolePc pc(AdapterKind::Cga);
    // AH = 0 is the BIOS call that sets the video mode and AL = 6 is a CGA graphics mode.
    platform::Registers graphics{.ax = 0x0006};
    pc.m().Int10(graphics);
    // Prepare has to come before the writer is initialised. The fixture already ran the detection
    // once in text mode, so it is run again here to see the state after the mode change.
    pc.text().Prepare();
    pc.writer().InitScreenWriter();
    EXPECT_EQ(pc.m().videoMode(), 3);
    EXPECT_EQ(pc.writer().VideoSegment, ColourSegment);
    EXPECT_EQ(pc.writer().RetraceWait, 1);
}

}  // namespace
}  // namespace qm::console
