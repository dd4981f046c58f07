// Where the reader is: the screen shown, the issue, the article and the lines in sight.
// The program fills it each time its screen changes; the machine keeps it, and a host
// reads it to tell, link or open a place. Fixed size: filling it allocates nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm::platform {

// Text of a fixed room: longer text is cut at the room's end.
template <std::size_t Capacity>
class PlaceText {
  public:
    constexpr PlaceText() = default;
    constexpr explicit PlaceText(std::string_view text) { Assign(text); }
    constexpr void Assign(std::string_view text) {
        size_ = 0;
        Append(text);
    }
    constexpr void Append(std::string_view text) {
        const std::size_t n = std::min(text.size(), Capacity - size_);
        for (std::size_t i = 0; i < n; ++i) chars_[size_ + i] = text[i];
        size_ += n;
    }
    constexpr void Append(char c) { Append(std::string_view(&c, 1)); }
    // A count in decimal, as a place or a message about one writes it.
    constexpr void AppendNumber(uint32_t value) {
        std::array<char, 10> digits{};
        std::size_t n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0);
        while (n > 0) Append(digits[--n]);
    }
    constexpr std::string_view view() const { return {chars_.data(), size_}; }
    constexpr std::size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    friend constexpr bool operator==(const PlaceText& a, const PlaceText& b) {
        return a.view() == b.view();
    }

  private:
    std::array<char, Capacity> chars_{};
    std::size_t size_ = 0;
};

enum class PlaceScreen : uint8_t {
    None,          // before the program's first screen
    Title,         // the title screen, waiting for a key
    MagazineMenu,  // the twelve issues
    IssueMissing,  // "Quillmere #N not in default directory" over the magazine menu
    ArticleMenu,   // an issue's table of contents with its bar
    Loading,       // an article being read from its issue file
    Pager,         // an article's lines
    Failure,       // a run-time error ended the reading
};

// One entry of a menu where it stands on the screen, in text memory's terms: rows 0-24,
// columns 0-79.
struct PlaceEntry {
    uint8_t entry = 0;   // the issue's number (magazine menu) or the article's (article menu)
    uint8_t row = 0;     // screen row, 0-24
    uint8_t column = 0;  // first screen column of the entry's text, 0-79
    uint8_t width = 0;   // columns the entry takes
    friend constexpr bool operator==(const PlaceEntry&, const PlaceEntry&) = default;
};

// The magazine menu shows twelve entries, the article menu's window thirteen.
inline constexpr std::size_t MaxPlaceEntries = 13;
inline constexpr std::size_t PlaceNameCapacity = 48;  // an issue's name or an article's title

struct Place {
    PlaceScreen screen = PlaceScreen::None;
    // The issue, from the magazine menu's choice on; 0 and empty before one is chosen.
    char issueLetter = 0;     // 'A'-'L'
    uint8_t issueNumber = 0;  // 1-12
    PlaceText<PlaceNameCapacity> issueName;
    // The article: in the article menu the one under the bar, from Loading on the one read.
    uint8_t article = 0;       // 1-articleCount
    uint8_t articleCount = 0;  // the issue's articles
    PlaceText<PlaceNameCapacity> articleTitle;
    // In the pager: the article's lines in sight, counted from 1, and its length in lines.
    int16_t firstLine = 0;
    int16_t lastLine = 0;
    int16_t lineCount = 0;
    // In a menu: the chosen entry (the article under the bar; 0 in the magazine menu, which
    // has no bar) and where each entry in sight stands.
    uint8_t chosen = 0;
    uint8_t entryCount = 0;
    std::array<PlaceEntry, MaxPlaceEntries> entries{};
    friend constexpr bool operator==(const Place&, const Place&) = default;
};

}  // namespace qm::platform
