// What a listener is told of each frame of text memory: a new screen whole, a small change
// by the rows whose text changed, lines that a scroll brought in, and the highlighted entry
// of a panel whenever it moves. It reads only characters and attributes, frame by frame,
// and knows no program screen; blinking tells nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "narration/highlight.h"
#include "narration/row_reading.h"
#include "platform/machine.h"

namespace qm::narration {

// Said before the text of a highlighted entry.
inline constexpr std::string_view SelectedPrefix = "selected: ";

// The lines told of one frame, in reading order: each in code page 437 (as the screen
// holds it) and in UTF-8. A line may be empty: a blank line that a scroll brought in.
class Telling {
  public:
    static constexpr std::size_t MaxLines = Rows;
    static constexpr std::size_t LineRoom = RowRoom + SelectedPrefix.size() + 2;

    std::size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    std::string_view Codes(std::size_t line) const;  // code page 437
    std::string_view Line(std::size_t line) const;   // UTF-8
    // Every line in UTF-8, each ended by a line feed.
    std::string_view Text() const { return {utf8_.data(), utf8Length_}; }

  private:
    friend class Narrator;
    void Clear() { count_ = codesLength_ = utf8Length_ = 0; }
    void Add(std::span<const uint8_t> codes);

    std::array<char, MaxLines * LineRoom> codes_{};
    std::array<char, MaxLines * LineRoom * 3 + MaxLines> utf8_{};
    std::array<std::size_t, MaxLines + 1> codeStarts_{};
    std::array<std::size_t, MaxLines + 1> utf8Starts_{};
    std::size_t count_ = 0;
    std::size_t codesLength_ = 0;
    std::size_t utf8Length_ = 0;
};

class Narrator {
  public:
    // Reads `page` and tells what changed since the frame read before; the first frame,
    // and the first after Forget, is told whole. The telling stays valid until the next call.
    const Telling& Tell(std::span<const uint8_t, platform::ScreenBytes> page);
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
    void TellRow(const Screen& before, const Screen& now, int row, Told how);

    std::array<Screen, 2> screens_{};
    std::size_t now_ = 0;  // screens_[now_] holds the frame told last
    bool known_ = false;
    std::array<bool, Rows> changed_{};    // the row's text differs from the frame before
    std::array<bool, Rows> explained_{};  // the row's text came from another row (a scroll)
    Telling telling_;
};

}  // namespace qm::narration
