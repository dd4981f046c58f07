// The character set text goes out in, as the locale names it: UTF-8, or an 8-bit set in
// which each glyph the set holds is one byte, frames go in DEC line drawing and the rest
// as the nearest ASCII.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm::terminal {

struct Charset {
    bool utf8 = true;
    // The locale names plain ASCII (the C and POSIX locales), which says nothing of the
    // terminal: ASCII and DEC line drawing until the terminal shows that it reads UTF-8.
    bool askTerminal = false;
    // 8-bit: each code page 437 glyph's byte in the set (a printable one, never C0, DEL or
    // 80h-9Fh), 0 when the set has none there.
    std::array<uint8_t, 256> bytes{};
};

// The set that nl_langinfo(CODESET) names: UTF-8; plain ASCII (the C and POSIX locales),
// to be asked of the terminal; an 8-bit set through iconv. A set iconv does not know leaves
// every glyph to line drawing and ASCII.
Charset CharsetFor(std::string_view codeset);

// The locale's own set, after setlocale(LC_CTYPE, "").
Charset LocaleCharset();

// Each glyph as the terminal's character set has it.
struct GlyphText {
    std::array<char, 4> bytes;
    uint8_t size;
    uint8_t lineDrawing;  // 1: a DEC special graphics character, sent between smacs and rmacs
};
using GlyphTable = std::array<GlyphText, 256>;

// Each code page 437 glyph in the set: UTF-8; or in an 8-bit set the set's own byte, else
// DEC line drawing where the terminal maps the character (`acsc`, empty where it cannot
// switch to line drawing; `lineDrawing` tells whether any glyph is), else the nearest
// ASCII.
GlyphTable Glyphs(const Charset& charset, std::string_view acsc, bool& lineDrawing);

// The DEC special graphics character a frame, block or symbol glyph is drawn with, or 0.
char DecGraphic(uint8_t code);

// The printable ASCII character nearest a glyph.
char NearestAscii(uint8_t code);

// A glyph as a line of text carries it in `set`: its UTF-8 form, the set's byte, or the
// nearest ASCII. Never a control byte. Writes up to three bytes at `out`; answers how many.
std::size_t PlainGlyph(const Charset& set, uint8_t code, char* out);

}  // namespace qm::terminal
