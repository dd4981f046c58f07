// The opening screen: a title band, a picture of a personal computer, two credit blocks
// and a prompt, shown until a key is available. The key is left for the magazine menu.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/short_string.h"

namespace qm::app {

inline constexpr std::size_t TitlePictureColumns = 39;
inline constexpr std::size_t TitlePictureRows = 14;
inline constexpr std::size_t TitlePictureCells = TitlePictureColumns * TitlePictureRows;  // 546
inline constexpr int TitlePictureLeft = 21;  // screen column of the picture's first column
inline constexpr int TitlePictureTop = 7;    // screen row of its first row

extern const std::array<uint8_t, TitlePictureCells> TitlePictureChars;
extern const std::array<uint8_t, TitlePictureCells> TitlePictureAttrs;

inline constexpr std::string_view TitleBand = " Q u i l l m e r e   # 12 ";
inline constexpr std::string_view TitlePrompt = " Press any key when ready ";

// `name` centred between spaces in a line of `width` characters.
console::ShortString<80> CreditLine(std::string_view name, std::size_t width);

void TitleScreen(console::Console& console);

}  // namespace qm::app
