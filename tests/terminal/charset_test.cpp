// The output character set: which glyphs an 8-bit set holds, DEC line drawing for frames,
// the nearest ASCII for the rest, and frames rendered that way never carrying UTF-8.
#include "terminal/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer_rig.h"

namespace qm::terminal {
namespace {

TEST(Charset, WhichSetTheLocaleNames) {
    struct Case {
        const char* codeset;
        bool utf8;
        std::vector<std::pair<uint8_t, uint8_t>> bytes;  // code page 437 code, byte (0: none)
    };
    const std::vector<Case> cases{
        {"UTF-8", true, {}},
        {"utf8", true, {}},
        // The C and POSIX locales: ASCII (and line drawing) until the terminal says more.
        {"ANSI_X3.4-1968", false, {{'A', 'A'}, {'~', '~'}, {0x82, 0}, {0xCD, 0}, {0x7F, 0}}},
        {"", false, {{'A', 'A'}, {0xCD, 0}}},
        {"ISO-8859-1",
         false,
         {{'A', 'A'},
          {0x82, 0xE9},
          {0x81, 0xFC},
          {0x80, 0xC7},
          {0xAB, 0xBD},
          {0xE1, 0xDF},
          {0xE6, 0xB5},
          {0xF8, 0xB0},
          {0xCD, 0},
          {0xC4, 0},
          {0xDB, 0},
          {0xFE, 0},
          {0x1B, 0}}},
        {"ISO-8859-15", false, {{0x82, 0xE9}, {0xAB, 0}, {0xCD, 0}}},  // no ½ in Latin-9
        // KOI8 puts frames, blocks and signs at 80h-9Fh, which a terminal reading 8 bits
        // takes for C1 controls (0x9B is CSI): those fall back, the rest are the set's.
        {"KOI8-R",
         false,
         {{0xCD, 0xA0},
          {0xBA, 0xA1},
          {0xC9, 0xA5},
          {0xC4, 0},
          {0xB3, 0},
          {0xDB, 0},
          {0xB1, 0},
          {0xF8, 0},
          {0xF5, 0},
          {0xFD, 0},
          {0x82, 0}}},
        {"KOI8-U", false, {{0xCD, 0xA0}, {0xB0, 0}, {0xF3, 0}}},
        {"CP1252", false, {{0x82, 0xE9}, {0x9F, 0}, {0xAB, 0xBD}}},  // ƒ is 83h in CP1252
        {"IBM437", false, {{'A', 'A'}, {0x82, 0}, {0x9B, 0}, {0xCD, 0xCD}, {0xE1, 0xE1}}},
        {"QM-NO-SUCH-SET", false, {{'A', 0}, {0xCD, 0}}},  // every glyph by the fallbacks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codeset);
        const Charset set = CharsetFor(c.codeset);
        EXPECT_EQ(set.utf8, c.utf8);
        const std::string_view name = c.codeset;
        EXPECT_EQ(set.askTerminal, name.empty() || name == "ANSI_X3.4-1968");
        for (const auto& [code, byte] : c.bytes) {
            EXPECT_EQ(set.bytes[code], byte) << "code " << std::hex << int{code};
        }
        for (int code = 0; code < 256; ++code) {
            const uint8_t b = set.bytes[code];
            EXPECT_TRUE(b == 0 || (b >= 0x20 && b < 0x7F) || b >= 0xA0)
                << "a control for code " << code;
        }
    }
}

TEST(Charset, FallbacksArePrintableAndFramesAreLineDrawing) {
    for (int code = 0; code < 256; ++code) {
        const char ascii = NearestAscii(static_cast<uint8_t>(code));
        EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << code;
    }
    struct Case {
        uint8_t code;
        char dec;
        char ascii;
    };
    const std::vector<Case> cases{
        {0xC9, 'l', '+'}, {0xCD, 'q', '='}, {0xBA, 'x', '|'}, {0xBC, 'j', '+'}, {0xC4, 'q', '-'},
        {0xB3, 'x', '|'}, {0xC5, 'n', '+'}, {0xB1, 'a', '#'}, {0xDB, '0', '#'}, {0x18, '-', '^'},
        {0x19, '.', 'v'}, {0xE1, 0, 'B'},   {0x82, 0, 'e'},   {'x', 0, 'x'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecGraphic(c.code), c.dec) << std::hex << int{c.code};
        EXPECT_EQ(NearestAscii(c.code), c.ascii) << std::hex << int{c.code};
    }
}

// libvterm's DEC special graphics, as the emulator shows them.
char32_t DecShown(char dec) {
    switch (dec) {
        case 'j':
            return U'┘';
        case 'k':
            return U'┐';
        case 'l':
            return U'┌';
        case 'm':
            return U'└';
        case 'n':
            return U'┼';
        case 'q':
            return U'─';
        case 't':
            return U'├';
        case 'u':
            return U'┤';
        case 'v':
            return U'┴';
        case 'w':
            return U'┬';
        case 'x':
            return U'│';
        case 'a':
            return U'▒';
        default:
            return 0;
    }
}

// Output of an 8-bit set as the emulator, which reads UTF-8, is to see it: each byte of
// the Latin-1 upper half as its code point.
std::string Latin1ToUtf8(std::string_view out) {
    std::string utf8;
    for (char c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | b >> 6);
            utf8 += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return utf8;
}

// The article menu in Latin-1: letters the set holds as themselves, frames in DEC line
// drawing switched in and out (ESC ( 0, or SO and SI after G1 is made line drawing), other
// glyphs as ASCII; never a byte of UTF-8.
TEST(Charset, RenderedInLatin1WithLineDrawing) {
    struct Case {
        const char* what;
        std::string smacs, rmacs, sgr0;
        const char* prepare;  // what the host's way in sends first
    };
    const std::vector<Case> cases{
        {"xterm's designations", "\x1b(0", "\x1b(B", "\x1b(B\x1b[m", ""},
        {"shifts", "\x0e", "\x0f", "\x1b[m\x0f", "\x1b(B\x1b)0"},
    };
    const Charset latin1 = CharsetFor("ISO-8859-1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Terminfo caps = XtermDefaults();
        caps.Set(Cap::Smacs, c.smacs);
        caps.Set(Cap::Rmacs, c.rmacs);
        caps.Set(Cap::Sgr0, c.sgr0);
        TerminalRenderer renderer(ColourDepth::Ansi16, false, caps, latin1);
        test::VtermScreen term(80, 25);
        term.Feed(c.prepare);
        Page page;
        for (int selected : {3, 4}) {
            page = MenuPage(selected);
            page.Write(20, 22, "Caf\x82 \xAB \xE1 \x01", 0x0F);  // é ½ ß ☺
            std::string out;
            renderer.Render(Make(page), out);
            EXPECT_EQ(out.find("\xe2\x95"), std::string::npos) << "UTF-8 of a frame";
            for (char ch : out) {
                const auto b = static_cast<unsigned char>(ch);
                EXPECT_TRUE(b < 0x80 || b >= 0xA0) << "C1 byte " << int{b};
            }
            term.Feed(Latin1ToUtf8(out));
        }
        for (int r = 0; r < 25; ++r) {
            for (int col = 0; col < 80; ++col) {
                const uint8_t code = page.Ch(col, r);
                const uint8_t attr = page.Attr(col, r);
                if ((attr & 0x0F) == (attr >> 4 & 7) || code == 0 || code == 0xFF) continue;
                char32_t want = static_cast<unsigned char>(NearestAscii(code));
                if (latin1.bytes[code] != 0) want = latin1.bytes[code];
                if (latin1.bytes[code] == 0 && DecShown(DecGraphic(code)) != 0) {
                    want = DecShown(DecGraphic(code));
                }
                EXPECT_EQ(term.At(r, col).ch, want) << "row " << r << " column " << col;
                if (HasFailure()) return;
            }
        }
        EXPECT_EQ(term.At(22, 23).ch, U'é');
        EXPECT_EQ(term.At(22, 25).ch, U'½');
        EXPECT_EQ(term.At(22, 27).ch, U'ß');
        EXPECT_EQ(term.At(22, 29).ch, U'o');  // ☺ as ASCII
        EXPECT_EQ(term.At(5, 15).ch, U'─');   // the panel's double frame, single
        EXPECT_EQ(term.At(6, 14).ch, U'│');
    }
}

}  // namespace
}  // namespace qm::terminal
