// Code page 437 to Unicode: the full 256-entry table and its UTF-8 forms.
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/utf8.h"

namespace qm::platform {
namespace {

// Laid out 16 codes a row, like the code page chart.
// clang-format off
constexpr std::array<std::string_view, 256> Glyphs{{
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",  // 00
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",  // 10
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",  // 20
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",  // 30
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",  // 40
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 50
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",  // 60
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",  // 70
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 80
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  // 90
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  // A0
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // B0
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // C0
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // D0
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  // E0
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",  // F0
}};
// clang-format on

constexpr std::array<char32_t, 256> CodePoints = [] {
    std::array<char32_t, 256> points{};
    for (std::size_t i = 0; i < 256; ++i) points[i] = SingleCodePoint(Glyphs[i]);
    return points;
}();

// The reverse map, sorted by code point; 00h (shown as a space) is left out so that a
// typed space maps to 20h.
constexpr auto Reverse = [] {
    std::array<std::pair<char32_t, uint8_t>, 255> pairs{};
    std::size_t n = 0;
    for (std::size_t i = 1; i < 256; ++i) pairs[n++] = {CodePoints[i], static_cast<uint8_t>(i)};
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}();

static_assert(CodePoints[0xDB] == U'█' && CodePoints[0x1B] == U'←' && CodePoints[0x09] == U'○');

}  // namespace

std::string_view Cp437ToUtf8(uint8_t code) {
    return Glyphs[code];
}

char32_t Cp437ToUnicode(uint8_t code) {
    return CodePoints[code];
}

bool UnicodeToCp437(char32_t codePoint, uint8_t& code) {
    const auto it = std::lower_bound(Reverse.begin(), Reverse.end(),
                                     std::pair<char32_t, uint8_t>{codePoint, 0});
    if (it == Reverse.end() || it->first != codePoint) return false;
    code = it->second;
    return true;
}

}  // namespace qm::platform
