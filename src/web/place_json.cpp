// The reader's place written as JSON for the page.
#include "web/place_json.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/place_form.h"

namespace qm::web {

// Builds one JSON object describing the reader's place, which WebHost::Publish hands to the page
// whenever the place generation changes. Write starts the shared buffer afresh and appends the
// fields in a set order; numbers and CP437 strings are formatted by their own helpers, and every
// piece ends in Put, which advances the common length. Screen names go out unescaped, so they must
// stay free of quotes and backslashes.
std::string_view ScreenName(platform::PlaceScreen screen) {
    using platform::PlaceScreen;
    switch (screen) {
        case PlaceScreen::None:
            return "none";
        case PlaceScreen::Title:
            return "title";
        case PlaceScreen::MagazineMenu:
            return "magazine-menu";
        case PlaceScreen::IssueMissing:
            return "issue-missing";
        case PlaceScreen::ArticleMenu:
            return "article-menu";
        case PlaceScreen::Loading:
            return "loading";
        case PlaceScreen::Pager:
            return "pager";
        case PlaceScreen::Failure:
            return "failure";
    }
    return "none";
}

void PlaceJson::Put(std::string_view text) {
    // Text beyond the room left is dropped, so length_ never passes the buffer's size.
    const std::size_t n = std::min(text.size(), chars_.size() - length_);
    std::copy_n(text.begin(), n, chars_.begin() + static_cast<std::ptrdiff_t>(length_));
    length_ += n;
}

void PlaceJson::Number(long n) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters and a terminator.
    std::array<char, 24> digits{};
    const int count = std::snprintf(digits.data(), digits.size(), "%ld", n);
    Put({digits.data(), static_cast<std::size_t>(count)});
}

void PlaceJson::Text(std::string_view cp437) {
    Put("\"");
    for (const char c : cp437) {
        // Where char is signed, codes from 0x80 up would otherwise turn negative.
        const auto code = static_cast<uint8_t>(c);
        if (code == '"' || code == '\\') {
            const char escaped[2] = {'\\', c};
            Put({escaped, 2});
        } else {
            // Every code, the controls too, is its glyph: no control reaches the page.
            Put(platform::Cp437ToUtf8(code));
        }
    }
    Put("\"");
}

std::string_view PlaceJson::Write(const platform::Place& place) {
    // The returned view points into this object's buffer, so the next Write overwrites it.
    length_ = 0;
    Put("{\"screen\":\"");
    Put(ScreenName(place.screen));
    Put("\",\"form\":\"");
    // A place without a form leaves the string empty.
    if (const auto form = platform::PlaceFormOf(place))
        Put(platform::FormatPlaceForm(*form).view());
    Put("\",\"letter\":\"");
    if (place.issueLetter != 0) {
        // Upper case to lower: 'C' gives 67 - 65 + 97 = 99, 'c'.
        const char letter = static_cast<char>(place.issueLetter - 'A' + 'a');
        Put({&letter, 1});
    }
    Put("\",\"issue\":");
    Number(place.issueNumber);
    Put(",\"issueName\":");
    Text(place.issueName.view());
    Put(",\"article\":");
    Number(place.article);
    Put(",\"articles\":");
    Number(place.articleCount);
    Put(",\"title\":");
    Text(place.articleTitle.view());
    Put(",\"first\":");
    Number(place.firstLine);
    Put(",\"last\":");
    Number(place.lastLine);
    Put(",\"lines\":");
    Number(place.lineCount);
    Put(",\"chosen\":");
    Number(place.chosen);
    Put(",\"entries\":[");
    // The count is capped at the array's size, which bounds the index below.
    const std::size_t count = std::min<std::size_t>(place.entryCount, place.entries.size());
    for (std::size_t i = 0; i < count; ++i) {
        const platform::PlaceEntry& e = place.entries[i];
        if (i > 0) Put(",");
        // Entries are bare arrays, so the order of the four numbers is their only label.
        Put("[");
        Number(e.entry);
        Put(",");
        Number(e.row);
        Put(",");
        Number(e.column);
        Put(",");
        Number(e.width);
        Put("]");
    }
    Put("]}");
    return {chars_.data(), length_};
}

}  // namespace qm::web
