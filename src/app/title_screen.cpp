// The title screen: the band, the picture, the credits and the prompt.
#include "app/title_screen.h"

#include "catalogue/issue_catalogue.h"
#include "console/screen_vocabulary.h"
#include "platform/utf8.h"

namespace qm::app {

namespace {

namespace colour = console::colour;
using console::Attribute;

// The picture as it shows, one screen row a line. Besides ASCII it holds only the code
// page 437 glyphs of the table below.
// clang-format off
constexpr std::array<std::string_view, TitlePictureRows> PictureGlyphs{{
    "      ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄        ",  // row 7
    "      ██▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▌████        ",  // row 8
    "      ██ C>_              ▌█▀██        ",  // row 9
    "      ██                  ▌████        ",  // row 10
    "      ██                  ▌████        ",  // row 11
    "      ██                  ▌█o██        ",  // row 12
    "      ██                  ▌█o██        ",  // row 13
    "      ██▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▌█ ██        ",  // row 14
    "      ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀        ",  // row 15
    "█████████████▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀█",  // row 16
    "█████████████ ═/═[──]═══ │ ======== ■ █",  // row 17
    "█████████████────────────│────────────█",  // row 18
    "█▌▌▌▌▌▌▌▌▌▌██ ═/═[──]═══ │ ======== ■ █",  // row 19
    "█████████████▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█",  // row 20
}};

// The attribute of each cell of the picture, one letter a cell, column for column.
constexpr std::array<std::string_view, TitlePictureRows> PictureAttributes{{
    "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWkkkkkkk",  // row 7
    "WWWWWWWwwwwwwwwwwwwwwwwwwwwwwwWWkkkkkkk",  // row 8
    "WWWWWWWwwggGWWWWWWWWWWWWWWwwKwWWkkkkkkk",  // row 9
    "WWWWWWWwWWWWWWWWWWWWWWWWWWwwwwWWkkkkkkk",  // row 10
    "WWWWWWWwWWWWWWWWWWWWWWWWWWwwwwWWkkkkkkk",  // row 11
    "WWWWWWWwWWWWWWWWWWWWWWWWWWwwPwWWkkkkkkk",  // row 12
    "WWWWWWWwWWWWWWWWWWWWWWWWWWwwPwWWkkkkkkk",  // row 13
    "WWWWWWWwwwwwwwwwwwwwwwwwwwwwpwWWkkkkkkk",  // row 14
    "WWWWWWWWQQWWWWWWWWWWWWWWWWWQQWWWkkkkkkk",  // row 15
    "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",  // row 16
    "WWwwWWWWWWWWWWwwwwwwwwwwwwwwwwwwwwwkrkW",  // row 17
    "WWWWWWWWWWWWWwwwwwwwwwwwwwwwwwwwwwwwwwW",  // row 18
    "WWWWWWWWWWWWWWwwwwwwwwwwwwwwwwwwwwwkrkW",  // row 19
    "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",  // row 20
}};
// clang-format on

struct Glyph {
    char32_t unicode;
    uint8_t cp437;
};
// Each non-ASCII character drawn in PictureGlyphs needs an entry here. No entry may map to 0,
// because GlyphRow takes 0 to mean that nothing matched.
constexpr std::array<Glyph, 8> PictureGlyphTable{{
    {U'█', 0xDB},
    {U'▀', 0xDF},
    {U'▄', 0xDC},
    {U'▌', 0xDD},
    {U'═', 0xCD},
    {U'─', 0xC4},
    {U'│', 0xB3},
    {U'■', 0xFE},
}};

struct AttributeLetter {
    char letter;
    uint8_t attribute;
};
// Each pair is foreground, then background. 'p' has the same colour for both, so the blank cell it
// covers in row 14 shows as solid light grey.
constexpr std::array<AttributeLetter, 10> PictureAttributeLetters{{
    {'W', Attribute(colour::White, colour::Black)},
    {'w', Attribute(colour::LightGrey, colour::Black)},
    {'k', Attribute(colour::DarkGrey, colour::Black)},
    {'g', Attribute(colour::LightGreen, colour::Black)},
    {'G', Attribute(colour::LightGreen + colour::Blink, colour::Black)},
    {'r', Attribute(colour::Red, colour::Black)},
    {'K', Attribute(colour::DarkGrey, colour::LightGrey)},
    {'P', Attribute(colour::Black, colour::LightGrey)},
    {'p', Attribute(colour::LightGrey, colour::LightGrey)},
    {'Q', Attribute(colour::White, colour::LightGrey)},
}};

// One glyph row in code page 437. A character outside ASCII and the table, or a row of
// another width, stops the compilation (a throw is not a constant expression).
constexpr std::array<uint8_t, TitlePictureColumns> GlyphRow(std::string_view utf8) {
    std::array<uint8_t, TitlePictureColumns> row{};
    std::size_t cells = 0;
    // NextCodePoint moves i past the bytes it decodes, while cells counts characters. A '█' is
    // three bytes of UTF-8 but fills one cell, so the two must be kept apart.
    for (std::size_t i = 0; i < utf8.size(); ++cells) {
        char32_t unicode = 0;
        if (!platform::NextCodePoint(utf8, i, unicode)) throw "not UTF-8";
        // Right as it stands for ASCII, which code page 437 shares; higher values are replaced
        // from the table below.
        uint8_t cp437 = static_cast<uint8_t>(unicode);
        if (unicode >= 0x80) {
            cp437 = 0;
            for (const Glyph& g : PictureGlyphTable) {
                if (g.unicode == unicode) cp437 = g.cp437;
            }
            if (cp437 == 0) throw "glyph not in the table";
        }
        // Tested before the write, so a row with one character too many never stores outside the
        // array. The check after the loop catches the opposite case, where trailing cells would
        // have stayed 0.
        if (cells >= row.size()) throw "row too wide";
        row[cells] = cp437;
    }
    if (cells != row.size()) throw "row too narrow";
    return row;
}

constexpr std::array<uint8_t, TitlePictureColumns> AttributeRow(std::string_view letters) {
    // The size is in bytes, which equals the number of cells because the attribute letters are
    // ASCII.
    if (letters.size() != TitlePictureColumns) throw "row of another width";
    std::array<uint8_t, TitlePictureColumns> row{};
    for (std::size_t i = 0; i < letters.size(); ++i) {
        bool known = false;
        for (const AttributeLetter& a : PictureAttributeLetters) {
            if (a.letter == letters[i]) {
                row[i] = a.attribute;
                known = true;
            }
        }
        // Without this a mistyped letter would leave attribute 0 in its cell, and nothing would
        // point to the mistake.
        if (!known) throw "attribute letter not in the table";
    }
    return row;
}

// Flattens the rows into one array, row after row. The converter is a parameter so that glyphs and
// attributes get the same layout, and one cell index serves both.
template <class RowOf>
constexpr std::array<uint8_t, TitlePictureCells> Cells(
    const std::array<std::string_view, TitlePictureRows>& rows, RowOf rowOf) {
    std::array<uint8_t, TitlePictureCells> cells{};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto row = rowOf(rows[r]);
        // With the 39 columns drawn above, column 11 of row 2 lands at 2 * 39 + 11 = 89.
        for (std::size_t c = 0; c < row.size(); ++c) cells[r * TitlePictureColumns + c] = row[c];
    }
    return cells;
}

// Being constexpr, these two force the conversion to run during compilation, which is what turns
// the throws above into build errors.
constexpr auto PictureChars = Cells(PictureGlyphs, GlyphRow);
constexpr auto PictureAttrs = Cells(PictureAttributes, AttributeRow);
static_assert(PictureChars[0] == ' ' && PictureChars[6] == 0xDC);   // row 7: "      ▄"
// Index 2 is screen row 9, and column 11 holds the '_' with letter 'G': 0x80 for the blink plus
// 0x0A for light green on black.
static_assert(PictureAttrs[2 * TitlePictureColumns + 11] == 0x8A);  // the blinking prompt

}  // namespace

// Filled from constants, so both arrays are ready before any code runs.
const std::array<uint8_t, TitlePictureCells> TitlePictureChars = PictureChars;
const std::array<uint8_t, TitlePictureCells> TitlePictureAttrs = PictureAttrs;

// Centres a name by padding it with blanks to the given width, which must stay within the 80
// characters the line holds. An odd blank goes to the right: 12 characters in a width of 17 get 2
// before and 3 after. A name as wide as the field or wider gets no padding and is not cut to the
// width.
console::ShortString<80> CreditLine(std::string_view name, std::size_t width) {
    console::ShortString<80> line;
    const std::size_t left = name.size() < width ? (width - name.size()) / 2 : 0;
    for (std::size_t i = 0; i < left; ++i) line.Append(' ');
    line.Append(name);
    while (line.size() < width) line.Append(' ');
    return line;
}

void TitleScreen(console::Console& console) {
    auto& writer = console.writer;
    // Must come first, as it would wipe whatever was drawn before it.
    console.text.ClearScreen();
    writer.ClearRegion(1, 1, 80, 3, colour::Blue, colour::Blue);
    writer.WriteCentered(2, colour::Yellow, colour::Blue, TitleBand);
    // Counts on across the rows instead of restarting, which matches the row-after-row order that
    // Cells laid down.
    std::size_t cell = 0;
    for (std::size_t row = 0; row < TitlePictureRows; ++row) {
        for (std::size_t col = 0; col < TitlePictureColumns; ++col, ++cell) {
            const char c = static_cast<char>(TitlePictureChars[cell]);
            writer.PutString(static_cast<uint8_t>(TitlePictureLeft + col),
                             static_cast<uint8_t>(TitlePictureTop + row), TitlePictureAttrs[cell],
                             std::string_view(&c, 1));
        }
    }
    writer.WriteAt(3, 10, colour::White, colour::Green, "   Programming   ");
    writer.WriteAt(3, 11, colour::White, colour::Green, "       by        ");
    // The width equals the length of the two strings above, 17, so the green box keeps a straight
    // right edge whatever the name's length; the red box does the same with 18.
    writer.WriteAt(3, 12, colour::White, colour::Green, CreditLine(catalogue::ProgrammerName, 17));
    writer.WriteAt(60, 10, colour::White, colour::Red, "      Edited      ");
    writer.WriteAt(60, 11, colour::White, colour::Red, "        by        ");
    writer.WriteAt(60, 12, colour::White, colour::Red, CreditLine(catalogue::EditorName, 18));
    writer.WriteCentered(25, colour::White, colour::Brown, TitlePrompt);
    platform::Place place;
    // Just the screen is set; the title belongs to no issue or article, so the other fields keep
    // their defaults.
    place.screen = platform::PlaceScreen::Title;
    // Reported before the wait, so the machine has the place while the title is still showing.
    console.machine().SetPlace(place);
    // Polls until a key is waiting and does not read it here, so the key is left for whoever reads
    // the keyboard next.
    while (!console.text.KeyAvailable()) {
    }
}

}  // namespace qm::app
