// The screen as its reader reviews it in the page: each row as the narration reads it (no
// frames, blocks or shades, spaced-out letters read as their word), the colours of its
// text made legible as page text, and the highlighted entry, for the review copy and the
// reading view.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "narration/row_reading.h"
#include "platform/display.h"
#include "platform/machine.h"

namespace qm::web {

// A pair of colours, 0xRRGGBB each.
struct RowColours {
    uint32_t foreground = 0xAAAAAA;
    uint32_t background = 0x000000;
    friend bool operator==(const RowColours&, const RowColours&) = default;
};
static_assert(sizeof(RowColours) == 8, "the page reads the colours as 32-bit words");

// The contrast ratio of two colours (1 to 21), as WCAG measures it.
double ContrastRatio(uint32_t a, uint32_t b);
// The minimum ratio of body text (WCAG 2.2 AA).
inline constexpr double LegibleContrast = 4.5;
// The colours of attribute `attribute` as page text: the PC's background, and its
// foreground moved towards white or black, keeping its hue, until it reads against that
// background at LegibleContrast at least. A foreground on its own background (hidden
// text) reads in light grey.
RowColours LegibleColours(uint8_t attribute);

class ScreenReview {
  public:
    static constexpr int Rows = platform::ScreenRows;
    // Each row's text in UTF-8 and a line feed: code page 437 takes up to 3 bytes a cell.
    static constexpr std::size_t Room = Rows * (narration::RowRoom * 3 + 1);
    static constexpr int NoHighlight = -1;

    // Reads the page; the text and the colours stay valid until the next call.
    void Update(std::span<const uint8_t, platform::ScreenBytes> page);
    // 25 lines, each ended by a line feed; a row that says nothing is an empty line.
    std::string_view Text() const { return {text_.data(), length_}; }
    // Each row's colours (those of its first told cell; the screen's grey on black for a
    // row that says nothing), as 0xRRGGBB pairs, foreground first.
    std::span<const RowColours, Rows> Colours() const { return colours_; }
    // The 0-based row of the highlighted entry, or NoHighlight.
    int Highlight() const { return highlight_; }

  private:
    std::array<char, Room> text_{};
    std::size_t length_ = 0;
    std::array<RowColours, Rows> colours_{};
    int highlight_ = NoHighlight;
};

}  // namespace qm::web
