// The review copy and reading view of the web page: rows as the narration reads them, the
// highlighted entry found, and colours that read as page text for every attribute.
#include "web/screen_review.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::web {
namespace {

struct Page {
    std::array<uint8_t, platform::ScreenBytes> bytes{};
    Page() {
        for (std::size_t i = 0; i < bytes.size(); i += 2) bytes[i] = ' ', bytes[i + 1] = 0x07;
    }
    // Writes `text` (code page 437) from column, row (1-based) in `attr`.
    void Write(int column, int row, std::string_view text, uint8_t attr) {
        for (const char c : text) {
            const std::size_t at = static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2);
            bytes[at] = static_cast<uint8_t>(c);
            bytes[at + 1] = attr;
            ++column;
        }
    }
    std::span<const uint8_t, platform::ScreenBytes> view() const { return bytes; }
};

std::string Row(const ScreenReview& review, int row) {  // 1-based
    std::string_view text = review.Text();
    for (int r = 1; r < row; ++r) text.remove_prefix(text.find('\n') + 1);
    return std::string(text.substr(0, text.find('\n')));
}

// A double frame from column 10 to 40, rows 3 to 8, white on blue, with four entries
// and the second one in black on grey.
Page Menu() {
    Page page;
    page.Write(10, 3, "\xC9" + std::string(29, '\xCD') + "\xBB", 0x1F);
    for (int row = 4; row <= 7; ++row) {
        page.Write(10, row, "\xBA" + std::string(29, ' ') + "\xBA", 0x1F);
    }
    page.Write(10, 8, "\xC8" + std::string(29, '\xCD') + "\xBC", 0x1F);
    page.Write(12, 4, "First entry", 0x1F);
    page.Write(11, 5, std::string(29, ' '), 0x70);
    page.Write(12, 5, "Second entry", 0x70);
    page.Write(12, 6, "Third entry", 0x1F);
    page.Write(12, 7, "Fourth \xB0\xB1\xB2 entry", 0x1F);
    page.Write(50, 12, "Q u i l l m e r e  # 12", 0x0E);
    return page;
}

TEST(ScreenReview, GivesEachRowAsTheNarrationReadsIt) {
    ScreenReview review;
    review.Update(Menu().view());
    const std::string_view text = review.Text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
    EXPECT_EQ(Row(review, 3), "");  // the frame's top says nothing
    EXPECT_EQ(Row(review, 4), "First entry");
    EXPECT_EQ(Row(review, 5), "Second entry");
    EXPECT_EQ(Row(review, 7), "Fourth  entry");     // the shades left out
    EXPECT_EQ(Row(review, 12), "Quillmere  # 12");  // the spaced letters as their word
    for (const char c : text) {
        const auto u = static_cast<uint8_t>(c);
        EXPECT_TRUE(u == '\n' || (u >= 0x20 && u < 0x7F))
            << "only the words: " << std::string(text);
    }
    EXPECT_EQ(review.Highlight(), 4);
    // The entry's own colours, not its frame's.
    EXPECT_EQ(review.Colours()[4], (RowColours{0x000000, 0xAAAAAA}));
    EXPECT_EQ(review.Colours()[3], (RowColours{0xFFFFFF, 0x0000AA}));
    EXPECT_EQ(review.Colours()[0], RowColours{});  // a row that says nothing
}

TEST(ScreenReview, NoHighlightWithoutAPanel) {
    Page page;
    page.Write(1, 1, "Just a line", 0x07);
    ScreenReview review;
    review.Update(page.view());
    EXPECT_EQ(review.Highlight(), ScreenReview::NoHighlight);
    EXPECT_EQ(Row(review, 1), "Just a line");
}

TEST(LegibleColours, EveryAttributeReadsAtAaContrast) {
    for (int attr = 0; attr < 128; ++attr) {
        const RowColours c = LegibleColours(static_cast<uint8_t>(attr));
        SCOPED_TRACE(attr);
        EXPECT_GE(ContrastRatio(c.foreground, c.background), LegibleContrast);
        EXPECT_EQ(c.background, platform::Packed(platform::Palette[attr >> 4 & 7]));
    }
}

TEST(LegibleColours, KeepsThePcColoursThatAlreadyReadAndMovesTheRestTheWayThatReads) {
    struct Case {
        uint8_t attribute;
        uint32_t foreground;
        const char* what;
    };
    const Case cases[] = {
        {0x1F, 0xFFFFFF, "white on blue, as it is"},
        {0x07, 0xAAAAAA, "grey on black, as it is"},
        {0x70, 0x000000, "black on grey, as it is"},
        {0x4E, 0xFFFF55, "yellow on red, as it is"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LegibleColours(c.attribute).foreground, c.foreground) << c.what;
    // Blue on black moves towards white; hidden text reads too.
    const RowColours blue = LegibleColours(0x01);
    EXPECT_GT(blue.foreground & 0xFF, 0xAAu);
    EXPECT_GT(blue.foreground >> 16, 0u) << "moved towards white";
    const RowColours hidden = LegibleColours(0x11);
    EXPECT_GE(ContrastRatio(hidden.foreground, hidden.background), LegibleContrast);
}

TEST(ContrastRatio, MatchesWcagsFigures) {
    EXPECT_NEAR(ContrastRatio(0xFFFFFF, 0x000000), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(0x777777, 0xFFFFFF), 4.48, 0.01);
    EXPECT_NEAR(ContrastRatio(0x000000, 0x000000), 1.0, 1e-9);
}

}  // namespace
}  // namespace qm::web
