// The rules of the narration on screens made for one rule each: what a row leaves out and
// how the rest is joined, where a highlight is found, and that blinking tells nothing.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "narration/highlight.h"
#include "narration/narrator.h"
#include "narration/place_words.h"
#include "narration/row_reading.h"
#include "platform/cp437.h"
#include "platform/place.h"

namespace qm::narration {
namespace {

using namespace std::literals;
using Page = std::array<uint8_t, platform::ScreenBytes>;

// Writes code page 437 `text` at 0-based (row, column) in `attribute`.
void Put(Page& page, int row, int column, std::string_view text, uint8_t attribute = 0x07) {
    for (const char c : text) {
        // A cell is two bytes, the character and then its attribute. On the 80-column screen text
        // at (3, 2) starts at byte (3 * 80 + 2) * 2 = 484. The column counts up with each
        // character and is not checked against the row's end, so callers keep their text within
        // the row.
        const std::size_t at = static_cast<std::size_t>((row * Columns + column++) * 2);
        page[at] = static_cast<uint8_t>(c);
        page[at + 1] = attribute;
    }
}

// A double frame from (top, left) to (bottom, right), its inside cleared in `attribute`.
void Panel(Page& page, int top, int left, int bottom, int right, uint8_t attribute) {
    // Both ends are included, so the inside runs from top + 1 to bottom - 1 and from left + 1 to
    // right - 1. The frame cells take the same attribute as the inside.
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            const bool edgeRow = r == top || r == bottom, edgeColumn = c == left || c == right;
            char glyph = ' ';
            if (edgeRow && edgeColumn) {
                glyph = static_cast<char>(r == top ? (c == left ? 0xC9 : 0xBB)
                                                   : (c == left ? 0xC8 : 0xBC));
            } else if (edgeRow) {
                glyph = '\xCD';
            } else if (edgeColumn) {
                glyph = '\xBA';
            }
            // The view is given its length of 1 because the single glyph has no terminating zero.
            Put(page, r, c, std::string_view(&glyph, 1), attribute);
        }
    }
}

// The text is copied into a string because the RowReading it comes from ends with this function.
std::string RowOf(const Page& page, int row) {
    RowReading reading;
    ReadRow(page, row, reading);
    return std::string(reading.Text());
}

TEST(RowReading, LeavesOutDecorationBlanksAndWhatNoOneSees) {
    struct Case {
        const char* what;
        std::string_view cells;
        uint8_t attribute;
        const char* told;
    };
    // The row with 00h cells needs the sv suffix: a view made from a plain pointer would end at
    // the first zero. Its literal is split because B and C are hex digits and would be taken into
    // the escape before them. Attribute 66h has colour 6 on background 6, which hides the text.
    const std::vector<Case> cases = {
        {"frame characters around text", "\xBA  Editorial   \xBA", 0x07, "Editorial"},
        {"a caption on a frame's edge", "\xCD\xCD\xCD Quillmere Magazine Selection \xCD\xCD", 0x07,
         "Quillmere Magazine Selection"},
        {"a rule with a caption", "\xC4\xC4 What We Liked \xC4\xC4", 0x07, "What We Liked"},
        {"blocks and shades", "\xDB\xDB\xB0\xB1\xB2\xDC\xDF Title", 0x07, "Title"},
        {"two blanks inside a phrase are kept", "Featured Author:  Everett Caine", 0x07,
         "Featured Author:  Everett Caine"},
        {"three blanks or more part two phrases", "Programming          Edited", 0x07,
         "Programming  Edited"},
        {"letters spaced out read as their word", "Q u i l l m e r e   # 12", 0x07,
         "Quillmere  # 12"},
        {"two single letters stay apart", "a b", 0x07, "a b"},
        {"a line of symbols alone is told (a section break)", "* * *", 0x07, "* * *"},
        {"symbols beside text are told", "====   * * *   Text", 0x07, "====  * * *  Text"},
        {"symbols in a row of boxes and blocks are drawing",
         "\xDB\xDB \xCD/\xCD[\xC4\xC4]\xCD \xB3 ======== \xFE \xDB", 0x07, ""},
        {"but words there are told", "\xBA  * Editorial *  \xBA", 0x07, "* Editorial *"},
        {"a letter squeezed between blocks is picture", "\xDB\xDBo\xDB\xDB  Wren", 0x07, "Wren"},
        {"text in its own background is not seen", "Hidden", 0x66, ""},
        {"00h and FFh are blanks",
         "A\x00\x00\x00"
         "B\xFF\xFF\xFF"
         "C"sv,
         0x07, "A  B  C"},
        {"code page 437 glyphs that are text stay", "\x18-Up  \x19-Down \xFE", 0x07,
         "\x18-Up  \x19-Down \xFE"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh page, so a short row cannot show cells left by a longer one.
        // Cells not written stay 00h with attribute 0 and must add nothing to the told text.
        Page page{};
        Put(page, 3, 2, c.cells, c.attribute);
        EXPECT_EQ(RowOf(page, 3), c.told) << c.what;
    }
}

TEST(Highlight, IsTheOneRowOfOtherColoursInAnInnermostPanel) {
    Page page{};
    Panel(page, 0, 0, 24, 79, 0x03);  // a frame around the whole screen
    // The inside of this panel is rows 6 to 11 and columns 15 to 63. The outer frame encloses it,
    // so this is the innermost one.
    Panel(page, 5, 14, 12, 64, 0x6F);
    for (int r = 6; r <= 11; ++r) Put(page, r, 17, "Entry " + std::to_string(r), 0x6F);
    EXPECT_FALSE(FindHighlight(page).found) << "every row alike";

    // Nine characters and forty blanks make 49 cells, columns 15 to 63, the full inside width.
    // That is where the expected first and last come from: both are inclusive and leave out the
    // frame at 14 and 64.
    Put(page, 8, 15, "  Entry 8" + std::string(40, ' '), 0x03);  // the bar
    const Highlight bar = FindHighlight(page);
    EXPECT_TRUE(bar.found);
    EXPECT_EQ(bar.row, 8);
    EXPECT_EQ(bar.first, 15);
    EXPECT_EQ(bar.last, 63);

    // The bar on row 8 is still there, so now two of the six rows differ from the rest and neither
    // is taken as the highlight.
    Put(page, 10, 15, "  Entry 10" + std::string(39, ' '), 0x1F);
    EXPECT_FALSE(FindHighlight(page).found) << "two rows that stand out are a picture's colours";
}

TEST(Highlight, CanBeTextOfItsOwnColourOnTheSameBackground) {
    Page page{};
    Panel(page, 2, 10, 8, 40, 0x17);
    for (int r = 3; r <= 7; ++r) Put(page, r, 12, "Item " + std::to_string(r), 0x17);
    // Only the six cells of the text change colour, with no bar across the panel, so the row is
    // checked but not the first and last columns.
    Put(page, 5, 12, "Item 5", 0x1E);  // yellow among light grey, all on blue
    const Highlight h = FindHighlight(page);
    EXPECT_TRUE(h.found);
    EXPECT_EQ(h.row, 5);
}

// Copies the told lines into strings, so that a whole telling can be compared with a list in one
// step.
std::vector<std::string> Lines(const Telling& t) {
    std::vector<std::string> told;
    for (std::size_t i = 0; i < t.Count(); ++i) told.emplace_back(t.Line(i));
    return told;
}

TEST(Narrator, ReadsTwoColumnsSideBySideColumnByColumnOnTheProgramsOwnScreens) {
    Page page{};
    Put(page, 2, 20, "Heading");
    Put(page, 5, 2, "Programming");
    Put(page, 5, 50, "Edited");
    Put(page, 6, 4, "by");
    Put(page, 6, 52, "by");
    // a row without text between two rows of the block keeps it whole
    Put(page, 8, 2, "Tobias Wren");
    // The right-hand phrases start at columns 50, 52 and 48, and still count as one column: they
    // need not line up exactly.
    Put(page, 8, 48, "Marguerite Vale");
    // A row with one phrase ends the block. This is why it is told after the whole right column
    // and not among the left one.
    Put(page, 10, 2, "Left alone");
    // two phrases that overlap the columns above start a block of their own
    Put(page, 12, 2, "A long left side that reaches far");
    // The left phrase fills columns 2 to 34, which leaves five blanks before column 40, enough to
    // part two phrases.
    Put(page, 12, 40, "Right");
    Put(page, 13, 2, "Short");
    Put(page, 13, 41, "Right too");
    platform::Place title;
    // The Title screen is what turns on reading by columns here; the same page with other places
    // is read by rows below.
    title.screen = platform::PlaceScreen::Title;
    Narrator narrator;
    EXPECT_EQ(
        Lines(narrator.Tell(page, title)),
        (std::vector<std::string>{
            "Heading", "Programming", "by", "Tobias Wren", "Edited", "by", "Marguerite Vale",
            "Left alone", "A long left side that reaches far", "Short", "Right", "Right too"}));

    // An article's rows, and a screen no place names, are read row by row.
    for (const platform::PlaceScreen screen :
         {platform::PlaceScreen::Pager, platform::PlaceScreen::None}) {
        platform::Place place;
        place.screen = screen;
        narrator.Forget();
        EXPECT_EQ(Lines(narrator.Tell(page, place))[1], "Programming  Edited");
    }
}

TEST(Narrator, TellsTheHighlightWhenItMovesAndNothingWhenOnlyBlinkChanges) {
    Page page{};
    Panel(page, 2, 10, 8, 40, 0x6F);
    for (int r = 3; r <= 7; ++r) Put(page, r, 12, "Item " + std::to_string(r), 0x6F);
    // The text and its blanks fill the 29 cells inside the panel, columns 11 to 39.
    Put(page, 3, 11, "Item 3" + std::string(23, ' '), 0x30);
    Put(page, 20, 30, "Loading", 0xCF);  // blinking
    Narrator narrator;
    // Each call is a new telling and changes what the narrator remembers, so the order and number
    // of calls below matter.
    const auto lines = [&] {
        const Telling& t = narrator.Tell(page);
        std::vector<std::string> told;
        for (std::size_t i = 0; i < t.Count(); ++i) told.emplace_back(t.Line(i));
        return told;
    };
    EXPECT_EQ(lines(), (std::vector<std::string>{"selected: Item 3", "Item 4", "Item 5", "Item 6",
                                                 "Item 7", "Loading"}));
    EXPECT_TRUE(lines().empty()) << "the same frame again";

    // The seven cells of "Loading" are columns 30 to 36, and the + 1 picks the attribute byte.
    // Flipping bit 7 turns CFh into 4Fh: same colours, no blink.
    for (int c = 30; c < 37; ++c)
        page[static_cast<std::size_t>((20 * Columns + c) * 2 + 1)] ^= 0x80;
    EXPECT_TRUE(lines().empty()) << "blink bits turned off";

    // Item 3 goes back to the panel's colours and also moves from column 11 to 12. Blanks before
    // the text are not told, so the shift alone must not count as a change.
    Put(page, 3, 11, " Item 3" + std::string(22, ' '), 0x6F);
    Put(page, 4, 11, " Item 4" + std::string(22, ' '), 0x30);
    EXPECT_EQ(lines(), std::vector<std::string>{"selected: Item 4"})
        << "the bar moved, no text did";

    narrator.Forget();
    // Five items and "Loading" make six lines.
    EXPECT_EQ(lines().size(), 6u) << "after Forget the screen is told whole";
}

}  // namespace
}  // namespace qm::narration

namespace qm::narration {
namespace {

// A place of any values at all: any screen, entries on any rows, any names and lines.
platform::Place RandomPlace(std::mt19937& random) {
    platform::Place place;
    place.screen = static_cast<platform::PlaceScreen>(random() % 8);
    place.issueNumber = static_cast<uint8_t>(random());
    place.issueName.Assign(std::string(random() % 60, static_cast<char>(random())));
    place.article = static_cast<uint8_t>(random());
    place.articleCount = static_cast<uint8_t>(random());
    place.articleTitle.Assign(std::string(random() % 60, static_cast<char>(random())));
    place.firstLine = static_cast<int16_t>(random());
    place.lastLine = static_cast<int16_t>(random());
    place.lineCount = static_cast<int16_t>(random());
    // One time in four the chosen number equals the article count; left to chance the two bytes
    // would rarely meet.
    place.chosen = static_cast<uint8_t>(random() % 4 == 0 ? place.articleCount : random());
    place.entryCount = static_cast<uint8_t>(random() % (platform::MaxPlaceEntries + 1));
    // All entries are filled, also those past entryCount, so leftovers behind the count hold
    // arbitrary values too. One in three carries the chosen number, so several entries may match
    // it. Rows and columns stay on the screen.
    for (platform::PlaceEntry& e : place.entries) {
        e = {static_cast<uint8_t>(random() % 3 == 0 ? place.chosen : random()),
             static_cast<uint8_t>(random() % Rows), static_cast<uint8_t>(random() % Columns),
             static_cast<uint8_t>(random())};
    }
    return place;
}

// Frames of any bytes at all, and frames a few cells apart, with any place: every line fits
// its room, holds no frame, block or shade character, and a frame told twice tells nothing
// the second time. What the place says fits its room too.
TEST(Narrator, TellsAnyFrameWithinItsRoomAndNeverAFrameCharacter) {
    // The fixed seed gives the same rounds on each run, so a failing round number can be found
    // again.
    std::mt19937 random(17);
    Narrator narrator;
    Page page{};
    for (int round = 0; round < 1000; ++round) {
        // Rounds 0, 10, 20 and so on replace the whole page. The others change at most 40 bytes,
        // characters or attributes, so the narrator also meets frames close to the one before.
        if (round % 10 == 0) {
            for (uint8_t& b : page) b = static_cast<uint8_t>(random());
        } else {
            for (int n = 0; n < 40; ++n)
                page[random() % page.size()] = static_cast<uint8_t>(random());
        }
        const platform::Place place = RandomPlace(random);
        Telling where;
        TellWhere(place, where);
        ASSERT_LE(where.Count(), 3u);
        for (std::size_t i = 0; i < where.Count(); ++i)
            ASSERT_LE(where.Codes(i).size(), Words::Room);
        const Telling& told = narrator.Tell(page, place);
        ASSERT_LE(told.Count(), Telling::MaxLines);
        for (std::size_t i = 0; i < told.Count(); ++i) {
            ASSERT_LE(told.Codes(i).size(), Telling::LineRoom);
            for (const char c : told.Codes(i)) {
                // The cast keeps codes from 80h up from turning negative where char is signed. The
                // range tested next covers Unicode's box drawing, blocks and shades.
                const char32_t u = platform::Cp437ToUnicode(static_cast<uint8_t>(c));
                ASSERT_FALSE(u >= 0x2500 && u <= 0x259F)
                    << "round " << round << ": " << told.Line(i);
            }
        }
        ASSERT_TRUE(narrator.Tell(page, place).Empty()) << "round " << round;
    }
}

}  // namespace
}  // namespace qm::narration
