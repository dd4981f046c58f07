// The written form of a place: what reads, what is refused and why, and the way back to text.
#include "platform/place_form.h"

#include <gtest/gtest.h>

#include <string>

#include "headless/headless_host.h"
#include "platform/machine.h"

namespace qm::platform {
namespace {

// The reading test goes from text to form, the writing test from form to text. An article or line
// of 0 in the form means that part was not written.
struct ReadCase {
    std::string_view text;
    PlaceForm form;
};

TEST(PlaceForm, ReadsEachDepthWithoutRegardToCase) {
    // Leading zeros are dropped, so 007 reads as 7. A number too large is held at its maximum and
    // still reads as ok: 123456 becomes MaxPlaceArticle.
    constexpr ReadCase cases[] = {
        {"k", {'K', 0, 0}},
        {"K", {'K', 0, 0}},
        {"a/1", {'A', 1, 0}},
        {"L/22", {'L', 22, 0}},
        {"k/4/120", {'K', 4, 120}},
        {"k/04/007", {'K', 4, 7}},
        // Beyond every article: held, so that a line opens at the end and an article is absent.
        {"k/4/99999999999999", {'K', 4, MaxPlaceLine}},
        {"k/123456/1", {'K', MaxPlaceArticle, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const ParsedPlace parsed = ParsePlaceForm(c.text);
        ASSERT_TRUE(parsed.ok) << parsed.error.view();
        EXPECT_EQ(parsed.form, c.form);
    }
}

struct RefusedCase {
    std::string_view text;
    std::string_view error;
};

TEST(PlaceForm, RefusesWhatNamesNoPlaceAndSaysWhy) {
    constexpr std::string_view shape = "write a place as LETTER/ARTICLE/LINE, for example k/4/120";
    // Some rows break two rules and fix which is reported first: "4/k" has a bad letter and a bad
    // article, and the letter is named. A part must be digits throughout, so "4x" and "1e3" are
    // refused, not read up to the first odd character. 0 is refused because the form uses it for a
    // part left out. The slash ending "k/4/120/" opens a fourth, empty part.
    constexpr RefusedCase cases[] = {
        {"", shape},
        {"kk", shape},
        {"/4", shape},
        {"4/k", "there is no issue \"4\": the issues are a to l"},
        {"m/1", "there is no issue \"m\": the issues are a to l"},
        {"\x1b", "there is no issue the issues are a to l"},
        {"k/", "an article is a number from 1, as in k/4"},
        {"k/0", "an article is a number from 1, as in k/4"},
        {"k/-4", "an article is a number from 1, as in k/4"},
        {"k/4x", "an article is a number from 1, as in k/4"},
        {"k/ 4", "an article is a number from 1, as in k/4"},
        {"k/4/", "a line is a number from 1, as in k/4/120"},
        {"k/4/0", "a line is a number from 1, as in k/4/120"},
        {"k/4/1e3", "a line is a number from 1, as in k/4/120"},
        {"k/4/120/", "a place has at most three parts: LETTER/ARTICLE/LINE"},
        {"k/4/1/2", "a place has at most three parts: LETTER/ARTICLE/LINE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const ParsedPlace parsed = ParsePlaceForm(c.text);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.error.view(), c.error);
    }
}

TEST(PlaceForm, WritesLowerCaseAndReadsBackTheSame) {
    // These texts must be spelled exactly as they are written back: lower-case letter, no leading
    // zeros. A row such as "k/04/007" reads well but would fail here.
    constexpr ReadCase cases[] = {
        {"k", {'K', 0, 0}},
        {"a/1", {'A', 1, 0}},
        {"l/30/32767", {'L', 30, MaxPlaceLine}},
        {"k/4/120", {'K', 4, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(FormatPlaceForm(c.form).view(), c.text);
        EXPECT_EQ(ParsePlaceForm(FormatPlaceForm(c.form).view()).form, c.form);
    }
}

TEST(PlaceForm, NamesThePlacesAReaderCanComeBackTo) {
    Place place;
    place.issueLetter = 'K';
    place.issueNumber = 11;
    place.article = 4;
    place.firstLine = 30;
    struct Case {
        PlaceScreen screen;
        std::optional<PlaceForm> form;
    };
    const Case cases[] = {
        {PlaceScreen::None, std::nullopt},
        {PlaceScreen::Title, std::nullopt},
        {PlaceScreen::MagazineMenu, std::nullopt},
        {PlaceScreen::IssueMissing, std::nullopt},
        {PlaceScreen::ArticleMenu, PlaceForm{'K', 0, 0}},
        {PlaceScreen::Loading, PlaceForm{'K', 4, 0}},
        {PlaceScreen::Pager, PlaceForm{'K', 4, 30}},
        {PlaceScreen::Failure, PlaceForm{'K', 4, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.screen));
        place.screen = c.screen;
        EXPECT_EQ(PlaceFormOf(place), c.form);
    }
    place.issueLetter = 0;  // a pager with no issue is no place
    // The loop ended on Failure. Pager gave a form above, so the missing letter alone explains the
    // empty result.
    place.screen = PlaceScreen::Pager;
    EXPECT_EQ(PlaceFormOf(place), std::nullopt);
}

TEST(PlaceText, CutsAtItsRoom) {
    // "abc" leaves room for one more character, so only the "d" of "def" goes in.
    PlaceText<4> text("abc");
    text.Append("def");
    EXPECT_EQ(text.view(), "abcd");
    // Assign starts afresh: nothing of the longer "abcd" may remain after "xy".
    text.Assign("xy");
    EXPECT_EQ(text.view(), "xy");
}

TEST(MachinePlace, CountsOnlyAChange) {
    headless::HeadlessPc pc;
    Machine& machine = pc.machine;
    EXPECT_EQ(machine.place().screen, PlaceScreen::None);
    // Later counts are measured from here, so the test does not depend on the number a new machine
    // starts with.
    const uint64_t start = machine.placeGeneration();

    Place pager;
    pager.screen = PlaceScreen::Pager;
    pager.firstLine = 1;
    machine.SetPlace(pager);
    EXPECT_EQ(machine.placeGeneration(), start + 1);
    machine.SetPlace(pager);  // the same place said again
    EXPECT_EQ(machine.placeGeneration(), start + 1);
    // The screen stays Pager; a new first line alone is enough to count as a change.
    pager.firstLine = 2;
    machine.SetPlace(pager);
    EXPECT_EQ(machine.placeGeneration(), start + 2);
    EXPECT_EQ(machine.place().firstLine, 2);
}

}  // namespace
}  // namespace qm::platform
