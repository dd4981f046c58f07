// Reads text memory row by row as the narration does, for the page's review copy and
// reading view, with colours that read as page text.
#include "web/screen_review.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "narration/highlight.h"
#include "platform/cp437.h"

namespace qm::web {
namespace {

double Channel(uint32_t value) {
    const double c = static_cast<double>(value & 0xFF) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(uint32_t rgb) {
    return 0.2126 * Channel(rgb >> 16) + 0.7152 * Channel(rgb >> 8) + 0.0722 * Channel(rgb);
}

// `from` moved the fraction `t` of the way to `to`, channel by channel.
uint32_t Mix(uint32_t from, uint32_t to, double t) {
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double a = static_cast<double>(from >> shift & 0xFF);
        const double b = static_cast<double>(to >> shift & 0xFF);
        out |= static_cast<uint32_t>(std::lround(a + (b - a) * t)) << shift;
    }
    return out;
}

constexpr uint32_t White = 0xFFFFFF, Black = 0x000000, Grey = 0xAAAAAA;
constexpr int MixSteps = 20;

}  // namespace

double ContrastRatio(uint32_t a, uint32_t b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

RowColours LegibleColours(uint8_t attribute) {
    const uint32_t background = platform::Packed(platform::Palette[attribute >> 4 & 0x07]);
    const uint8_t ink = attribute & 0x0F;
    uint32_t foreground =
        ink == (attribute >> 4 & 0x07) ? Grey : platform::Packed(platform::Palette[ink]);
    if (ContrastRatio(foreground, background) >= LegibleContrast) return {foreground, background};
    // Towards white on a dark background, towards black on a light one: whichever end
    // reads better against it.
    const uint32_t end =
        ContrastRatio(White, background) >= ContrastRatio(Black, background) ? White : Black;
    for (int step = 1; step <= MixSteps; ++step) {
        const uint32_t mixed = Mix(foreground, end, static_cast<double>(step) / MixSteps);
        if (ContrastRatio(mixed, background) >= LegibleContrast) return {mixed, background};
    }
    return {end, background};
}

void ScreenReview::Update(std::span<const uint8_t, platform::ScreenBytes> page) {
    const narration::Highlight highlight = narration::FindHighlight(page);
    highlight_ = highlight.found ? highlight.row : NoHighlight;
    narration::RowReading reading;
    std::size_t at = 0;
    for (int row = 0; row < Rows; ++row) {
        narration::ReadRow(page, row, reading);
        for (const char c : reading.Text()) {
            const std::string_view glyph = platform::Cp437ToUtf8(static_cast<uint8_t>(c));
            std::memcpy(&text_[at], glyph.data(), glyph.size());
            at += glyph.size();
        }
        text_[at++] = '\n';
        // The row's colours are those of its first told cell; the highlighted entry's,
        // those of its first told cell inside its panel.
        int first = 0, last = narration::Columns - 1;
        if (row == highlight_) first = highlight.first, last = highlight.last;
        RowColours colours{};
        for (int column = first; column <= last; ++column) {
            if (reading.told[static_cast<std::size_t>(column)] == 0) continue;
            colours = LegibleColours(narration::CellAt(page, row, column).attribute);
            break;
        }
        colours_[static_cast<std::size_t>(row)] = colours;
    }
    length_ = at;
}

}  // namespace qm::web
