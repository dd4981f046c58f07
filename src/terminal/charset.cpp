// The output character set: the locale's, its table built once through iconv.
#include "terminal/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <string>

#include "platform/cp437.h"

namespace qm::terminal {
namespace {

bool SameName(std::string_view a, std::string_view b) {
    // Case and punctuation aside: "UTF-8", "utf8", "Utf-8" are one name.
    std::size_t i = 0, j = 0;
    const auto skip = [](std::string_view s, std::size_t& k) {
        while (k < s.size() && (s[k] == '-' || s[k] == '_')) ++k;
    };
    for (;;) {
        skip(a, i);
        skip(b, j);
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
        const char y = b[j] >= 'a' && b[j] <= 'z' ? static_cast<char>(b[j] - 32) : b[j];
        if (x != y) return false;
        ++i;
        ++j;
    }
}

// Frames, blocks and a few symbols in DEC special graphics: double lines drawn single,
// shades as the checkerboard.
struct Graphic {
    uint8_t code;
    char dec;
};
constexpr Graphic Graphics[] = {
    {0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xBA, 'x'}, {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'},
    {0xD6, 'l'}, {0xBF, 'k'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'}, {0xC0, 'm'}, {0xC8, 'm'},
    {0xD4, 'm'}, {0xD3, 'm'}, {0xD9, 'j'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'}, {0xC3, 't'},
    {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'}, {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},
    {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'}, {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'},
    {0xD0, 'v'}, {0xC5, 'n'}, {0xCE, 'n'}, {0xD7, 'n'}, {0xD8, 'n'}, {0xB0, 'a'}, {0xB1, 'a'},
    {0xB2, 'a'}, {0x04, '`'}, {0xF8, 'f'}, {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'},
    {0xF9, '~'}, {0xFA, '~'}, {0x9C, '}'}, {0x18, '-'}, {0x19, '.'}, {0x1A, '+'}, {0x1B, ','},
    {0x1E, '-'}, {0x1F, '.'}, {0x10, '+'}, {0x11, ','}, {0xDB, '0'},
};

// Glyphs outside ASCII by the ASCII character that reads most like them.
constexpr std::array<char, 256> Nearest = [] {
    std::array<char, 256> ascii{};
    for (int code = 0x20; code < 0x7F; ++code) ascii[code] = static_cast<char>(code);
    const char* controls = " oO*****#oomfdd*><|!PS_|^v><L-^v";  // 00h-1Fh
    for (int code = 0; code < 0x20; ++code) ascii[code] = controls[code];
    ascii[0x7F] = '^';
    // 80h-AFh: letters with accents as the letter, signs as the nearest.
    const char* high = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?++24!<>";
    for (int code = 0x80; code < 0xB0; ++code) ascii[code] = high[code - 0x80];
    // B0h-DFh: shades, frames and blocks.
    const char* frames = "###|++++++|+++++++++-++++++++=+++++++++++++#####";
    for (int code = 0xB0; code < 0xE0; ++code) ascii[code] = frames[code - 0xB0];
    // E0h-FFh: Greek letters and mathematical signs.
    const char* maths = "aBGpSsutFOOd8fen=+><||/~o..vn2# ";
    for (int code = 0xE0; code < 0x100; ++code) ascii[code] = maths[code - 0xE0];
    return ascii;
}();

// A byte a terminal prints whichever way it reads the upper half: not C0, DEL or C1.
constexpr bool IsPrintable(uint8_t byte) {
    return (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0;
}

GlyphTable Utf8Glyphs() {
    GlyphTable glyphs{};
    for (int code = 0; code < 256; ++code) {
        const std::string_view utf8 = platform::Cp437ToUtf8(static_cast<uint8_t>(code));
        const std::size_t size = std::min<std::size_t>(utf8.size(), 4);
        std::memcpy(glyphs[code].bytes.data(), utf8.data(), size);
        glyphs[code].size = static_cast<uint8_t>(size);
    }
    return glyphs;
}

// In an 8-bit set: the set's own byte where it has the glyph, else DEC line drawing where
// the terminal maps it (acsc), else the nearest ASCII. Never a byte of UTF-8.
GlyphTable EightBitGlyphs(const Charset& charset, std::string_view acsc, bool& lineDrawing) {
    std::array<char, 128> acs{};  // DEC character -> the terminal's
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
        const auto dec = static_cast<unsigned char>(acsc[i]);
        const auto shown = static_cast<unsigned char>(acsc[i + 1]);
        if (dec < 128 && shown > 0x20 && shown < 0x7F) acs[dec] = static_cast<char>(shown);
    }
    GlyphTable glyphs{};
    for (int code = 0; code < 256; ++code) {
        GlyphText& g = glyphs[code];
        g.size = 1;
        const char dec = DecGraphic(static_cast<uint8_t>(code));
        if (charset.bytes[code] != 0) {
            g.bytes[0] = static_cast<char>(charset.bytes[code]);
        } else if (dec != 0 && acs[static_cast<unsigned char>(dec)] != 0) {
            g.bytes[0] = acs[static_cast<unsigned char>(dec)];
            g.lineDrawing = 1;
            lineDrawing = true;
        } else {
            g.bytes[0] = NearestAscii(static_cast<uint8_t>(code));
        }
    }
    glyphs[0x00].bytes[0] = glyphs[0x20].bytes[0] = glyphs[0xFF].bytes[0] = ' ';
    glyphs[0x00].lineDrawing = glyphs[0x20].lineDrawing = glyphs[0xFF].lineDrawing = 0;
    return glyphs;
}

}  // namespace

char DecGraphic(uint8_t code) {
    for (const Graphic& g : Graphics) {
        if (g.code == code) return g.dec;
    }
    return 0;
}

char NearestAscii(uint8_t code) {
    return Nearest[code];
}

std::size_t PlainGlyph(const Charset& set, uint8_t code, char* out) {
    if (set.utf8) {
        const std::string_view utf8 = platform::Cp437ToUtf8(code);
        std::memcpy(out, utf8.data(), utf8.size());
        return utf8.size();
    }
    const uint8_t b = set.bytes[code];
    out[0] = b != 0 ? static_cast<char>(b) : NearestAscii(code);
    return 1;
}

Charset CharsetFor(std::string_view codeset) {
    Charset set;
    if (SameName(codeset, "UTF-8")) return set;
    set.utf8 = false;
    if (codeset.empty() || SameName(codeset, "ANSI_X3.4-1968") || SameName(codeset, "ASCII") ||
        SameName(codeset, "US-ASCII")) {
        for (int code = 0x20; code < 0x7F; ++code) {
            if (platform::Cp437ToUnicode(static_cast<uint8_t>(code)) == static_cast<char32_t>(code))
                set.bytes[code] = static_cast<uint8_t>(code);
        }
        set.askTerminal = true;
        return set;
    }
    const std::string name(codeset);
    const iconv_t cd = iconv_open(name.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return set;
    for (int code = 0; code < 256; ++code) {
        const std::string_view utf8 = platform::Cp437ToUtf8(static_cast<uint8_t>(code));
        std::array<char, 8> in{};
        std::memcpy(in.data(), utf8.data(), std::min<std::size_t>(utf8.size(), in.size()));
        std::array<char, 8> out{};
        char* inPtr = in.data();
        char* outPtr = out.data();
        std::size_t inLeft = std::min<std::size_t>(utf8.size(), in.size());
        std::size_t outLeft = out.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        const auto byte = static_cast<uint8_t>(out[0]);
        // One printable byte, converted exactly (no approximation, nothing left over). A
        // byte in 80h-9Fh is a C1 control to a terminal reading 8 bits, whatever glyph the
        // set puts there (KOI8's frames and blocks, code page 437's letters), so such a
        // glyph falls back to line drawing or ASCII like one the set lacks.
        if (done == 0 && inLeft == 0 && out.size() - outLeft == 1 && IsPrintable(byte)) {
            set.bytes[code] = byte;
        }
    }
    iconv_close(cd);
    return set;
}

Charset LocaleCharset() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return CharsetFor(codeset != nullptr ? codeset : "");
}

GlyphTable Glyphs(const Charset& charset, std::string_view acsc, bool& lineDrawing) {
    lineDrawing = false;
    return charset.utf8 ? Utf8Glyphs() : EightBitGlyphs(charset, acsc, lineDrawing);
}

}  // namespace qm::terminal
