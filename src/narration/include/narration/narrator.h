// What a listener is told of each frame of text memory: a new screen whole, a small change
// by the rows whose text changed, lines that a scroll brought in, and the highlighted entry
// of a panel whenever it moves. It reads characters and attributes, frame by frame, and
// the reader's place as the machine keeps it: in a menu it says the chosen entry first with
// its position ("What's News, 4 of 22"), a move in the menu tells that entry alone, and two
// columns side by side are read column by column (all but the pager, whose rows are an
// article's). Blinking tells nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "narration/highlight.h"
#include "narration/place_words.h"
#include "narration/row_reading.h"
#include "platform/machine.h"
#include "platform/place.h"

namespace qm::narration {

// Said before the text of a highlighted entry.
inline constexpr std::string_view SelectedPrefix = "selected: ";

// What a telling made only of blank lines says (Down onto a blank line of an article).
inline constexpr std::string_view BlankWord = "blank";

// The lines told of one frame, in reading order: each in code page 437 (as the screen
// holds it) and in UTF-8. A line may be empty: a blank line that a scroll brought in
// among others.
class Telling {
  public:
    static constexpr std::size_t MaxLines = Rows;
    // A row's text, and the position said after an entry (", 255 of 255").
    static constexpr std::size_t LineRoom = RowRoom + SelectedPrefix.size() + 12;
    // The room of Text(): three bytes a glyph at most, and a line feed a line.
    static constexpr std::size_t TextRoom = MaxLines * (LineRoom * 3 + 1);

    std::size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    std::string_view Codes(std::size_t line) const;  // code page 437
    std::string_view Line(std::size_t line) const;   // UTF-8
    // Every line in UTF-8, each ended by a line feed.
    std::string_view Text() const { return {utf8_.data(), utf8Length_}; }

    void Clear() { count_ = codesLength_ = utf8Length_ = 0; }
    // A line in code page 437, cut at LineRoom; none once MaxLines are told.
    void Add(std::span<const uint8_t> codes);
    void Add(std::string_view codes) {
        Add({reinterpret_cast<const uint8_t*>(codes.data()), codes.size()});
    }

  private:
    std::array<char, MaxLines * LineRoom> codes_{};
    std::array<char, TextRoom> utf8_{};
    std::array<std::size_t, MaxLines + 1> codeStarts_{};
    std::array<std::size_t, MaxLines + 1> utf8Starts_{};
    std::size_t count_ = 0;
    std::size_t codesLength_ = 0;
    std::size_t utf8Length_ = 0;
};

class Narrator {
  public:
    // Reads `page` and tells what changed since the frame read before; the first frame,
    // and the first after Forget, is told whole. `place` is where the program says the
    // reader is on it (none: the screen alone is read). The telling stays valid until the
    // next call.
    const Telling& Tell(std::span<const uint8_t, platform::ScreenBytes> page,
                        const platform::Place& place = platform::Place{});
    // The next frame is told whole (a listener who has been away hears the screen again).
    void Forget() { known_ = false; }

  private:
    struct Screen {
        std::array<RowReading, Rows> rows{};
        Highlight highlight{};
        std::array<uint8_t, RowRoom> highlightText{};
        std::size_t highlightLength = 0;
    };
    enum class Told : uint8_t { Nothing, Whole, Changes };
    // Whether the changed rows are a scroll: text moved up or down by some rows (explained_
    // marks them), with the rows from firstIn to lastIn brought in and at most a few cells
    // changed beside them. The shift that moves most rows wins.
    bool FindScroll(const Screen& before, const Screen& now, int& firstIn, int& lastIn);
    // Tells the part of `row` from column `first` to `last`.
    void TellRow(const Screen& before, const Screen& now, int row, Told how, int first, int last);

    std::array<Screen, 2> screens_{};
    std::size_t now_ = 0;  // screens_[now_] holds the frame told last
    bool known_ = false;
    std::array<bool, Rows> changed_{};    // the row's text differs from the frame before
    std::array<bool, Rows> explained_{};  // the row's text came from another row (a scroll)
    // The chosen entry's position ("4 of 22") when the place names the highlighted entry.
    Words position_;
    int loneLineIn_ = -1;  // the one row a scroll brought in, or -1
    platform::PlaceScreen toldScreen_ = platform::PlaceScreen::None;  // at the frame before
    uint8_t toldIssue_ = 0;
    Telling telling_;
};

}  // namespace qm::narration
