// The place as the page reads it: every field, the texts in UTF-8 with JSON's escapes.
#include "web/place_json.h"

#include <gtest/gtest.h>

namespace qm::web {
namespace {

using platform::Place;
using platform::PlaceScreen;

TEST(PlaceJson, PagerPlaceWithItsFormAndTexts) {
    Place place;
    place.screen = PlaceScreen::Pager;
    place.issueLetter = 'K';
    place.issueNumber = 11;
    place.issueName.Assign("Magazines");
    place.article = 4;
    place.articleCount = 22;
    place.articleTitle.Assign("Caf\x82 \"Noir\" \\ \x01");  // é, quotes, a backslash, ☺
    // The form "k/4/120" is the letter in lower case, the article and this first line; issue
    // number 11 is not part of it.
    place.firstLine = 120;
    place.lastLine = 143;
    place.lineCount = 144;
    PlaceJson json;
    // The whole text is compared, so field order counts too. Byte 0x82 becomes the two bytes C3
    // A9, and 0x01 comes out as a glyph, not as a control escape. The unset chosen and entries
    // still appear, as 0 and [].
    EXPECT_EQ(json.Write(place),
              "{\"screen\":\"pager\",\"form\":\"k/4/120\",\"letter\":\"k\",\"issue\":11,"
              "\"issueName\":\"Magazines\",\"article\":4,\"articles\":22,"
              "\"title\":\"Caf\xC3\xA9 \\\"Noir\\\" \\\\ \xE2\x98\xBA\",\"first\":120,\"last\":143,"
              "\"lines\":144,\"chosen\":0,\"entries\":[]}");
}

TEST(PlaceJson, MenuEntriesAndScreensWithoutAForm) {
    Place place;
    // With no issue letter set, form and letter are written as empty strings, not left out.
    place.screen = PlaceScreen::MagazineMenu;
    place.entryCount = 2;
    place.entries[0] = {1, 5, 10, 30};
    place.entries[1] = {7, 5, 45, 28};
    PlaceJson json;
    // The view owns no characters, so it is checked before the same object writes again.
    const std::string_view text = json.Write(place);
    EXPECT_NE(text.find("\"screen\":\"magazine-menu\",\"form\":\"\",\"letter\":\"\""),
              std::string_view::npos)
        << text;
    EXPECT_NE(text.find("\"entries\":[[1,5,10,30],[7,5,45,28]]}"), std::string_view::npos) << text;

    // On the article menu the form is the letter alone, "c".
    place.screen = PlaceScreen::ArticleMenu;
    place.issueLetter = 'C';
    place.chosen = 7;
    const std::string_view menu = json.Write(place);
    EXPECT_NE(menu.find("\"form\":\"c\""), std::string_view::npos) << menu;
    EXPECT_NE(menu.find("\"chosen\":7"), std::string_view::npos) << menu;
}

TEST(PlaceJson, LongestTextsFitTheRoom) {
    Place place;
    place.screen = PlaceScreen::ArticleMenu;
    place.issueLetter = 'L';
    place.issueNumber = 12;
    const std::string widest(platform::PlaceNameCapacity, '\xB2');  // ▓: three bytes each
    place.issueName.Assign(widest);
    place.articleTitle.Assign(widest);
    place.entryCount = platform::MaxPlaceEntries;
    // Three digits in each number make an entry 17 characters, as [255,255,255,255], before its
    // comma.
    for (auto& e : place.entries) e = {255, 255, 255, 255};
    PlaceJson json;
    const std::string_view text = json.Write(place);
    ASSERT_LT(text.size(), PlaceJson::Room);
    // The closing "]}" shows that the text was not cut short inside the entries.
    EXPECT_EQ(text.substr(text.size() - 2), "]}");
}

}  // namespace
}  // namespace qm::web
