// Code page 437, the PC's character set, as Unicode: every one of the 256 codes has a
// glyph (00h is shown as a space), so no byte of text memory ever reaches a terminal raw.
#pragma once

#include <cstdint>
#include <string_view>

namespace qm::platform {

// The UTF-8 form of a code page 437 character.
std::string_view Cp437ToUtf8(uint8_t code);
// The Unicode code point of a code page 437 character.
char32_t Cp437ToUnicode(uint8_t code);
// The code page 437 character for a Unicode code point; false when there is none.
bool UnicodeToCp437(char32_t codePoint, uint8_t& code);

}  // namespace qm::platform
