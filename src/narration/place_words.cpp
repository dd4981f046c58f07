// Saying the reader's place in words.
#include "narration/place_words.h"

#include <algorithm>

#include "narration/narrator.h"

namespace qm::narration {
namespace {

using platform::Place;
using platform::PlaceScreen;

// Scan codes of the cursor keys a move is made with.
constexpr uint8_t HomeScan = 0x47, UpScan = 0x48, PgUpScan = 0x49, EndScan = 0x4F, DownScan = 0x50,
                  PgDnScan = 0x51;

// "Quillmere #11 - Magazines", as the article menu heads the issue.
void PutIssue(Words& words, const Place& place) {
    words.Put("Quillmere #");
    words.Number(place.issueNumber);
    words.Put(" - ");
    words.Put(place.issueName.view());
}

// "What's News, 4 of 22".
void PutArticle(Words& words, const Place& place) {
    words.Put(place.articleTitle.view());
    words.Put(", ");
    words.Number(place.article);
    words.Put(" of ");
    words.Number(place.articleCount);
}

// False when the issue number is 0 or the article, counted from 1, is outside 1 to articleCount; a
// count of 0 therefore names no article.
bool NamesArticle(const Place& place) {
    return place.issueNumber != 0 && place.article >= 1 && place.article <= place.articleCount;
}

}  // namespace

// Text that does not fit is cut, not refused: with 3 places left, "article" adds "art", and later
// calls add nothing.
void Words::Put(std::string_view text) {
    // length_ never passes Room, so this unsigned subtraction cannot wrap.
    const std::size_t n = std::min(text.size(), Room - length_);
    std::copy_n(text.begin(), n, text_.begin() + static_cast<std::ptrdiff_t>(length_));
    length_ += n;
}

void Words::Number(unsigned n) {
    // Ten digits hold the largest 32-bit value, 4294967295.
    std::array<char, 10> digits{};
    std::size_t count = 0;
    // The digits come out last first, so 407 is stored as 7, 0, 4 and then put from the end back.
    // Testing after the step lets 0 give one digit.
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0) Put(std::string_view(&digits[--count], 1));
}

// Gives "4 of 22" for entry 4 of 22, and empty words off the article menu or when chosen is
// outside 1 to articleCount.
Words Position(const Place& place) {
    Words words;
    if (place.screen != PlaceScreen::ArticleMenu || place.chosen < 1 ||
        place.chosen > place.articleCount)
        return words;
    words.Number(place.chosen);
    words.Put(" of ");
    words.Number(place.articleCount);
    return words;
}

// Adds to what `out` already holds, one line at a time, the wider place before the narrower:
// issue, then article, then lines.
void TellWhere(const Place& place, Telling& out) {
    Words line;
    // Hands over the finished line and empties it; without the reset the next line would begin
    // with this one's words.
    const auto add = [&] {
        out.Add(line.View());
        line = {};
    };
    switch (place.screen) {
        case PlaceScreen::None:
            return;
        case PlaceScreen::Title:
            line.Put("Title screen");
            add();
            return;
        case PlaceScreen::MagazineMenu:
            line.Put("Magazine menu, ");
            line.Number(place.entryCount);
            line.Put(" issues");
            add();
            return;
        case PlaceScreen::IssueMissing:
            line.Put("Magazine menu");
            add();
            PutIssue(line, place);
            line.Put(" not in default directory");
            add();
            return;
        case PlaceScreen::ArticleMenu:
            PutIssue(line, place);
            line.Put(", article menu");
            add();
            if (NamesArticle(place)) {
                PutArticle(line, place);
                add();
            }
            return;
        case PlaceScreen::Loading:
        case PlaceScreen::Failure:
            PutIssue(line, place);
            add();
            // The prefix shares the article's line, as in "Loading What's News, 4 of 22".
            line.Put(place.screen == PlaceScreen::Loading ? "Loading " : "Not read: ");
            PutArticle(line, place);
            add();
            return;
        case PlaceScreen::Pager:
            PutIssue(line, place);
            add();
            if (NamesArticle(place)) {
                PutArticle(line, place);
                add();
            }
            // Together these bounds make lineCount at least 1, which the division below relies on.
            if (place.firstLine >= 1 && place.firstLine <= place.lastLine &&
                place.lastLine <= place.lineCount) {
                // How far through the article the bottom line reaches, as `less` counts it.
                line.Put("Lines ");
                line.Number(static_cast<unsigned>(place.firstLine));
                line.Put(" to ");
                line.Number(static_cast<unsigned>(place.lastLine));
                line.Put(" of ");
                line.Number(static_cast<unsigned>(place.lineCount));
                line.Put(", ");
                line.Number(static_cast<unsigned>(place.lastLine * 100 / place.lineCount));
                line.Put("%");
                add();
            }
            return;
    }
}

// Looks only at the screen and the key, not at whether the place is at an edge, so the caller has
// to know that.
std::string_view EdgeWord(const Place& place, const platform::PcKey& key) {
    // Cursor keys come with character 0 or E0h. An "8" typed on the number pad has Up's scan code
    // too, but its character rules it out here.
    if (key.character != 0 && key.character != 0xE0) return {};
    const bool up = key.scan == UpScan || key.scan == PgUpScan || key.scan == HomeScan;
    const bool down = key.scan == DownScan || key.scan == PgDnScan || key.scan == EndScan;
    if (place.screen == PlaceScreen::Pager) return up ? "top" : down ? "end" : "";
    if (place.screen == PlaceScreen::ArticleMenu) return up ? "first" : down ? "last" : "";
    return {};
}

}  // namespace qm::narration
