// The renderer's output replayed into a real terminal emulator: the terminal must show
// what text memory says, whether a frame was painted in full or as a diff.
#include "terminal/terminal_renderer.h"

#include "terminal/attribute_looks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cursor_model.h"
#include "platform/cp437.h"
#include "support/pc_palette.h"
#include "support/vterm_screen.h"

namespace qm::terminal {
using namespace qm::platform;
namespace {

using test::Controls;
using test::Count;
using test::CursorModel;
using test::TermCell;
using test::VtermScreen;

using Cells = std::array<uint8_t, ScreenBytes>;

using test::PcRgb;
// Nearest entries of the xterm cube and grey ramp; brown is 130.
constexpr std::array<int, 16> Xterm256{16,  19, 34, 37, 124, 127, 130, 248,
                                       240, 63, 83, 87, 203, 207, 227, 231};
// ANSI colour number of each PC colour (blue and red swap places).
constexpr std::array<int, 8> Ansi{0, 4, 2, 6, 1, 5, 3, 7};

// What the renderer is asked to draw: the monochrome display's looks, or the colour
// screen without colours or at a colour depth.
enum class Display { Monochrome, Colourless, Ansi16, Indexed256, TrueColour };

constexpr std::array<Display, 5> AllDepths{Display::Monochrome, Display::Colourless,
                                           Display::Ansi16, Display::Indexed256,
                                           Display::TrueColour};

TerminalRenderer MakeRenderer(Display display) {
    switch (display) {
        case Display::Monochrome:
            return TerminalRenderer(ColourDepth::None, true);
        case Display::Colourless:
            return TerminalRenderer(ColourDepth::None);
        case Display::Ansi16:
            return TerminalRenderer(ColourDepth::Ansi16);
        case Display::Indexed256:
            return TerminalRenderer(ColourDepth::Indexed256);
        case Display::TrueColour:
            return TerminalRenderer(ColourDepth::TrueColour);
    }
    return TerminalRenderer(ColourDepth::Ansi16);
}

const char* Name(Display depth) {
    switch (depth) {
        case Display::Monochrome:
            return "monochrome";
        case Display::Colourless:
            return "colourless";
        case Display::Ansi16:
            return "ansi16";
        case Display::Indexed256:
            return "indexed256";
        case Display::TrueColour:
            return "truecolour";
    }
    return "?";
}

struct Page {
    Cells cells{};

    void Put(int col, int row, uint8_t ch, uint8_t attr) {
        cells[(row * ScreenColumns + col) * 2] = ch;
        cells[(row * ScreenColumns + col) * 2 + 1] = attr;
    }
    void Write(int col, int row, std::string_view text, uint8_t attr) {
        for (char ch : text) Put(col++, row, static_cast<uint8_t>(ch), attr);
    }
    void Fill(int col, int row, int width, int height, uint8_t ch, uint8_t attr) {
        for (int r = row; r < row + height; ++r) {
            for (int c = col; c < col + width; ++c) Put(c, r, ch, attr);
        }
    }
    uint8_t Ch(int col, int row) const { return cells[(row * ScreenColumns + col) * 2]; }
    uint8_t Attr(int col, int row) const { return cells[(row * ScreenColumns + col) * 2 + 1]; }
};

// What a colour on the terminal must read as at a depth.
struct Colour {
    bool indexed;
    int index;
    uint32_t rgb;
};

Colour Fg(Display depth, int pc) {
    if (depth == Display::TrueColour) return {false, -1, PcRgb[pc]};
    if (depth == Display::Indexed256) return {true, Xterm256[pc], 0};
    return {true, Ansi[pc & 7] + (pc >= 8 ? 8 : 0), 0};
}
Colour Bg(Display depth, int pc) {
    return Fg(depth, pc & 7);
}

bool Matches(const Colour& want, bool isDefault, bool indexed, int index, uint32_t rgb) {
    if (isDefault) return false;
    return want.indexed ? indexed && index == want.index : !indexed && rgb == want.rgb;
}

bool Blank(uint8_t ch) {
    return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

// Why a terminal cell differs from what text memory says there, or "" when it does not.
// Outside the 80x25 screen the terminal must be blank black.
std::string Mismatch(Display depth, const Page& page, bool blinkOn, int screenCol, int screenRow,
                     const TermCell& cell) {
    const bool inside =
        screenCol >= 0 && screenCol < ScreenColumns && screenRow >= 0 && screenRow < ScreenRows;
    const uint8_t ch = inside ? page.Ch(screenCol, screenRow) : 0x20;
    const uint8_t attr = inside ? page.Attr(screenCol, screenRow) : 0x00;
    const int fg = attr & 15;
    const int bg = attr >> 4 & 7;
    const bool blinkedOff = (attr & 0x80) != 0 && !blinkOn;
    if (cell.blink) return "SGR blink used";
    if (depth == Display::Monochrome) {
        if (!cell.fgDefault || !cell.bgDefault) return "colour on the monochrome display";
        const bool invisible = (attr & 0x77) == 0;
        const bool reverse = (attr & 0x77) == 0x70;
        const bool underline = (attr & 0x77) == 0x01;
        const bool bright = (attr & 0x08) != 0 && !reverse && !invisible;
        const bool glyphShows = !invisible && !blinkedOff && !Blank(ch);
        const char32_t want = glyphShows ? Cp437ToUnicode(ch) : U' ';
        if (cell.ch != want) return "glyph";
        if (cell.reverse != reverse) return "reverse";
        const bool underlineShows = underline && !blinkedOff;
        if (cell.underline != underlineShows) return "underline";
        if ((glyphShows || underlineShows || reverse) && cell.bold != (bright && !blinkedOff)) {
            return "bold";
        }
        return "";
    }
    if (depth == Display::Colourless) {
        if (!cell.fgDefault || !cell.bgDefault) return "colour on a terminal without colours";
        const bool glyphShows = !Blank(ch) && !blinkedOff && fg != bg;
        if (cell.ch != (glyphShows ? Cp437ToUnicode(ch) : U' ')) return "glyph";
        if (cell.reverse != (bg != 0)) return "reverse";
        if (cell.underline) return "underline";
        if ((glyphShows || bg != 0) && cell.bold != (glyphShows && fg >= 8)) return "bold";
        return "";
    }
    if (cell.bold || cell.underline || cell.reverse) return "attribute in a colour mode";
    if (!Matches(Bg(depth, bg), cell.bgDefault, cell.bgIndexed, cell.bgIndex, cell.bgRgb)) {
        return "background";
    }
    const bool glyphShows = !Blank(ch) && !blinkedOff && fg != bg;
    if (cell.ch != (glyphShows ? Cp437ToUnicode(ch) : U' ')) return "glyph";
    if (glyphShows &&
        !Matches(Fg(depth, fg), cell.fgDefault, cell.fgIndexed, cell.fgIndex, cell.fgRgb)) {
        return "foreground";
    }
    return "";
}

// Every cell of the terminal against text memory; the first few differences are reported.
void ExpectShows(const VtermScreen& term, Display depth, const Page& page, bool blinkOn) {
    const int left = (term.columns() - ScreenColumns) / 2;
    const int top = (term.rows() - ScreenRows) / 2;
    int reported = 0;
    for (int r = 0; r < term.rows(); ++r) {
        for (int c = 0; c < term.columns(); ++c) {
            const std::string why =
                Mismatch(depth, page, blinkOn, c - left, r - top, term.At(r, c));
            if (!why.empty() && reported++ < 5) {
                ADD_FAILURE() << why << " at terminal row " << r << " column " << c
                              << "; the row reads \"" << term.Text(r) << "\"";
            }
        }
    }
}

// Bytes a terminal is never to see raw: C0 controls other than the ESC of our own
// sequences, C1 controls, and malformed UTF-8.
std::string Hygiene(std::string_view out) {
    for (std::size_t i = 0; i < out.size();) {
        const auto b = static_cast<uint8_t>(out[i]);
        if (b < 0x20 && b != 0x1B) return "C0 byte " + std::to_string(b);
        if (b == 0x7F) return "DEL byte";
        if (b < 0x80) {
            ++i;
            continue;
        }
        const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > out.size()) return "stray byte " + std::to_string(b);
        char32_t cp = b & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto cont = static_cast<uint8_t>(out[i + k]);
            if ((cont & 0xC0) != 0x80) return "bad continuation";
            cp = cp << 6 | (cont & 0x3F);
        }
        if (cp >= 0x80 && cp <= 0x9F) return "C1 control";
        i += length;
    }
    return "";
}

Frame Make(const Page& page, bool blinkOn = true, CursorState cursor = {0x20, 0, 0, 0}) {
    return Frame{std::span<const uint8_t, ScreenBytes>(page.cells), cursor, blinkOn};
}

// A renderer and the terminal it draws on, with a model of where the cursor is on
// terminals that differ from libvterm.
struct Rig {
    Rig(Display d, int columns, int rows, bool linux = false)
        : depth(d),
          linuxConsole(linux),
          renderer(MakeRenderer(d)),
          term(columns, rows),
          model(columns, rows) {
        renderer.SetTerminalSize(columns, rows);
        renderer.SetLinuxConsole(linux);
    }
    // Renders and replays; returns the bytes written.
    std::string Show(const Frame& frame) {
        std::string out;
        renderer.Render(frame, out);
        EXPECT_EQ(Hygiene(out), "");
        EXPECT_EQ(model.Replay(out), "");
        if (linuxConsole) {
            const auto controls = Controls(out);
            EXPECT_EQ(Count(controls, "CSI S") + Count(controls, "CSI T"), 0)
                << "SU or SD on the Linux console";
        }
        term.Feed(out);
        if (term.CursorVisible()) {
            EXPECT_TRUE(model.Known()) << "the cursor shown depends on the terminal";
        }
        if (model.Known()) {
            EXPECT_EQ(model.Row(), term.CursorRow()) << "the cursor model is off";
            EXPECT_EQ(model.Col(), term.CursorCol()) << "the cursor model is off";
        }
        return out;
    }
    std::string Show(const Page& page, bool blinkOn = true) { return Show(Make(page, blinkOn)); }
    // Someone else writes on the terminal.
    void Scribble(std::string_view bytes) {
        term.Feed(bytes);
        model.Forget();
    }
    // The terminal's window changes size and the host tells the renderer.
    void Resize(int columns, int rows) {
        term.Resize(columns, rows);
        model.Resize(columns, rows);
        renderer.SetTerminalSize(columns, rows);
    }

    Display depth;
    bool linuxConsole;
    TerminalRenderer renderer;
    VtermScreen term;
    CursorModel model;
};

// The same cells, each drawn once from a blank terminal.
std::size_t FullRepaintBytes(Display depth, const Page& page) {
    TerminalRenderer fresh = MakeRenderer(depth);
    std::string out;
    fresh.Render(Make(page), out);
    return out.size();
}

// A page of the pager: rows 1-24 show five spaces and a line of prose-like text (each
// store line its own words, up to 75 characters) in cyan; row 25 the help and indicator.
Page PagerPage(int topLine) {
    Page page;
    for (int r = 0; r < 24; ++r) {
        std::minstd_rand words(static_cast<unsigned>(topLine + r));
        std::string line = "     ";
        const std::size_t length = 5 + 60 + words() % 16;
        while (line.size() < length) {
            for (int n = 1 + static_cast<int>(words() % 9); n > 0; --n) {
                line += static_cast<char>('a' + words() % 26);
            }
            line += ' ';
        }
        line.resize(length);
        page.Write(0, r, line, 0x03);
    }
    page.Write(0, 24, " \x18-Up  \x19-Down  PgUp  PgDn  Home-Top  End-Bottom  Esc-Return to menu ",
               0x6F);
    page.Write(72, 24, topLine == 1 ? " Begin " : " More  ", topLine == 1 ? 0x2F : 0x0E);
    return page;
}

TEST(RendererGlyphs, EveryCodeShowsItsGlyphAndNoControlReachesTheTerminal) {
    Page page;
    for (int code = 0; code < 256; ++code) page.Put(code % 64, code / 64, code, 0x07);
    // File content shaped like escape sequences stays text.
    page.Write(0, 10,
               "\x1b]0;owned\x07\x1b[2J\x9b"
               "31m\r\n",
               0x07);
    for (Display depth : AllDepths) {
        SCOPED_TRACE(Name(depth));
        Rig rig(depth, 80, 25);
        rig.Show(page);
        ExpectShows(rig.term, depth, page, true);
        struct Spot {
            int code;
            char32_t glyph;
        };
        for (const Spot& s : std::vector<Spot>{{0x00, U' '},
                                               {0x1B, U'←'},
                                               {0x09, U'○'},
                                               {0x07, U'•'},
                                               {0x0D, U'♪'},
                                               {0x7F, U'⌂'},
                                               {0x80, U'Ç'},
                                               {0x9B, U'¢'},
                                               {0x9F, U'ƒ'},
                                               {0xDB, U'█'}}) {
            EXPECT_EQ(rig.term.At(s.code / 64, s.code % 64).ch, s.glyph) << "code " << s.code;
        }
        const std::string shown = "←]0;owned•←[2J¢31m♪◙";
        EXPECT_EQ(rig.term.Text(10).substr(0, shown.size()), shown);
    }
}

TEST(RendererColours, PaletteAtEachDepth) {
    Page page;
    for (int attr = 0; attr < 128; ++attr) page.Put(attr % 64, attr / 64, 'X', attr);
    for (Display depth : AllDepths) {
        SCOPED_TRACE(Name(depth));
        Rig rig(depth, 80, 25);
        rig.Show(page);
        ExpectShows(rig.term, depth, page, true);
    }
}

TEST(RendererColours, BrownIsBrownAndBrightForegroundsAreBright) {
    Page page;
    page.Put(0, 0, 'B', 0x06);  // brown on black
    page.Put(1, 0, ' ', 0x60);  // brown background
    page.Put(2, 0, 'L', 0x09);  // light blue
    page.Put(3, 0, 'Y', 0x0E);  // yellow
    struct Case {
        Display depth;
        Colour brown;
        Colour lightBlue;
        Colour yellow;
    };
    const std::vector<Case> cases{
        {Display::TrueColour, {false, -1, 0xAA5500}, {false, -1, 0x5555FF}, {false, -1, 0xFFFF55}},
        {Display::Indexed256, {true, 130, 0}, {true, 63, 0}, {true, 227, 0}},
        {Display::Ansi16, {true, 3, 0}, {true, 12, 0}, {true, 11, 0}},  // SGR 33, 94, 93
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.depth));
        Rig rig(c.depth, 80, 25);
        rig.Show(page);
        const TermCell fg = rig.term.At(0, 0);
        const TermCell bg = rig.term.At(0, 1);
        const TermCell blue = rig.term.At(0, 2);
        const TermCell yellow = rig.term.At(0, 3);
        EXPECT_TRUE(Matches(c.brown, fg.fgDefault, fg.fgIndexed, fg.fgIndex, fg.fgRgb));
        EXPECT_TRUE(Matches(c.brown, bg.bgDefault, bg.bgIndexed, bg.bgIndex, bg.bgRgb));
        EXPECT_TRUE(Matches(c.lightBlue, blue.fgDefault, blue.fgIndexed, blue.fgIndex, blue.fgRgb));
        EXPECT_TRUE(
            Matches(c.yellow, yellow.fgDefault, yellow.fgIndexed, yellow.fgIndex, yellow.fgRgb));
        EXPECT_FALSE(fg.bold || blue.bold || yellow.bold);
    }
}

TEST(RendererColours, Xterm256IndicesAreTheNearestFixedEntries) {
    for (int pc = 0; pc < 16; ++pc) {
        EXPECT_EQ(Xterm256Index(pc), Xterm256[pc]) << "PC colour " << pc;
    }
}

TEST(RendererColours, BlinkBitIsNeverABrightBackground) {
    Page page;
    page.Write(0, 0, "Blink", 0xF0);  // black on light grey, blinking
    page.Write(0, 1, "Blink", 0x9E);  // yellow on blue, blinking
    for (Display depth : {Display::Ansi16, Display::Indexed256, Display::TrueColour}) {
        SCOPED_TRACE(Name(depth));
        for (bool blinkOn : {true, false}) {
            Rig rig(depth, 80, 25);
            rig.Show(page, blinkOn);
            ExpectShows(rig.term, depth, page, blinkOn);
            EXPECT_EQ(rig.term.Text(0).substr(0, 5), blinkOn ? "Blink" : "     ");
        }
    }
}

TEST(RendererMonochrome, DisplayAttributes) {
    struct Case {
        uint8_t attr;
        bool shows;
        bool bold;
        bool underline;
        bool reverse;
    };
    const std::vector<Case> cases{
        {0x07, true, false, false, false},  {0x0F, true, true, false, false},
        {0x01, true, false, true, false},   {0x09, true, true, true, false},
        {0x70, true, false, false, true},   {0x78, true, false, false, true},
        {0x00, false, false, false, false}, {0x08, false, false, false, false},
        {0x80, false, false, false, false}, {0x88, false, false, false, false},
        {0x02, true, false, false, false},  {0x1F, true, true, false, false},
        {0x17, true, false, false, false},  {0x71, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "attribute " << std::hex << int{c.attr});
        Page page;
        page.Write(10, 3, "Mono", c.attr);
        Rig rig(Display::Monochrome, 80, 25);
        rig.Show(page);
        const TermCell cell = rig.term.At(3, 11);
        EXPECT_EQ(cell.ch, c.shows ? U'o' : U' ');
        EXPECT_EQ(cell.bold, c.bold);
        EXPECT_EQ(cell.underline, c.underline);
        EXPECT_EQ(cell.reverse, c.reverse);
        EXPECT_TRUE(cell.fgDefault && cell.bgDefault);
        ExpectShows(rig.term, Display::Monochrome, page, true);
    }
}

TEST(RendererMonochrome, BlinkingCellsKeepOnlyTheirBackground) {
    Page page;
    page.Write(0, 0, "rev", 0xF0);
    page.Write(0, 1, "und", 0x81);
    page.Write(0, 2, "brt", 0x8F);
    Rig rig(Display::Monochrome, 80, 25);
    for (bool blinkOn : {true, false, true, false}) {
        rig.Show(page, blinkOn);
        ExpectShows(rig.term, Display::Monochrome, page, blinkOn);
    }
    EXPECT_TRUE(rig.term.At(0, 1).reverse);
    EXPECT_FALSE(rig.term.At(1, 1).underline);
}

// The SGR parameters in renderer output, each as sent.
std::vector<std::string> SgrParams(std::string_view out) {
    std::vector<std::string> params;
    for (std::size_t at = out.find("\x1b["); at != std::string_view::npos;
         at = out.find("\x1b[", at + 2)) {
        std::size_t end = at + 2;
        while (end < out.size() && (out[end] == ';' || (out[end] >= '0' && out[end] <= '9'))) ++end;
        if (end >= out.size() || out[end] != 'm') continue;
        std::string_view list = out.substr(at + 2, end - at - 2);
        while (true) {
            const std::size_t semi = list.find(';');
            params.emplace_back(list.substr(0, semi));
            if (semi == std::string_view::npos) break;
            list.remove_prefix(semi + 1);
        }
    }
    return params;
}

// The first SGR parameter sent that sets a colour (or anything but bold and reverse and
// their resets), or "".
std::string ColourSent(std::string_view out) {
    for (const std::string& param : SgrParams(out)) {
        if (param != "" && param != "0" && param != "1" && param != "7" && param != "22" &&
            param != "27") {
            return param;
        }
    }
    return "";
}

Page MenuPage(int selected);

// Without colours the colour screen keeps its distinctions: a background other than black
// is reverse video, a bright foreground bold; a glyph in its own background colour and a
// blinking one in its off phase leave only the background.
TEST(RendererColourless, BackgroundsInReverseAndBrightForegroundsBold) {
    struct Case {
        uint8_t attr;
        bool shows;
        bool bold;
        bool reverse;
    };
    const std::vector<Case> cases{
        {0x07, true, false, false},  {0x0F, true, true, false}, {0x03, true, false, false},
        {0x08, true, true, false},   {0x6F, true, true, true},  {0x60, true, false, true},
        {0x70, true, false, true},   {0x1E, true, true, true},  {0x44, false, false, true},
        {0x00, false, false, false}, {0x8E, true, true, false}, {0xF0, true, false, true},
        {0x01, true, false, false},  {0x09, true, true, false}, {0x77, false, false, true},
    };
    for (bool blinkOn : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "attribute " << std::hex << int{c.attr}
                                            << (blinkOn ? "" : ", blink off"));
            Page page = PagerPage(1);
            page.Write(10, 3, "Plain", c.attr);
            Rig rig(Display::Colourless, 80, 25);
            const std::string out = rig.Show(page, blinkOn);
            const TermCell cell = rig.term.At(3, 11);
            const bool shows = c.shows && (blinkOn || (c.attr & 0x80) == 0);
            EXPECT_EQ(cell.ch, shows ? U'l' : U' ');
            if (shows) {
                EXPECT_EQ(cell.bold, c.bold);
            }
            EXPECT_EQ(cell.reverse, c.reverse);
            EXPECT_FALSE(cell.underline);
            ExpectShows(rig.term, Display::Colourless, page, blinkOn);
            EXPECT_EQ(ColourSent(out), "");
        }
    }
}

// The article menu without colours: the panel's titles are bold in reverse video, the bar
// plain, so the bar stands out as it does in colour; moving it keeps that so.
TEST(RendererColourless, ArticleMenuBarStandsOut) {
    Rig rig(Display::Colourless, 80, 25);
    for (int selected : {1, 2, 3, 13, 12}) {
        SCOPED_TRACE(testing::Message() << "bar on " << selected);
        const Page page = MenuPage(selected);
        const std::string out = rig.Show(page);
        ExpectShows(rig.term, Display::Colourless, page, true);
        for (int k = 1; k <= 13; ++k) {
            const TermCell title = rig.term.At(5 + k, 17);
            EXPECT_EQ(title.reverse, k != selected) << "row of title " << k;
            EXPECT_EQ(title.bold, k != selected) << "row of title " << k;
        }
        EXPECT_TRUE(rig.term.At(3, 30).bold);  // the count line, yellow
        EXPECT_FALSE(rig.term.At(3, 30).reverse);
        EXPECT_EQ(ColourSent(out), "");
    }
}

TEST(RendererBlink, HasBlinkOnlyForCellsThatChange) {
    struct Case {
        const char* what;
        uint8_t ch;
        uint8_t attr;
        bool blinks;
    };
    const std::vector<Case> cases{
        {"steady text", 'A', 0x07, false},    {"blinking text", 'A', 0x87, true},
        {"blinking space", ' ', 0x87, false}, {"blinking underlined space", ' ', 0x81, true},
        {"blinking block", 0xDB, 0xF4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        page.Put(40, 12, c.ch, c.attr);
        EXPECT_EQ(TerminalRenderer::HasBlink(page.cells), c.blinks);
    }
}

TEST(RendererBlink, PhaseToggleRedrawsOnlyTheBlinkingCell) {
    Page page = PagerPage(1);
    page.Write(30, 12, "!", 0x8C);
    Rig rig(Display::TrueColour, 80, 25);
    rig.Show(page, true);
    const std::string off = rig.Show(page, false);
    ExpectShows(rig.term, rig.depth, page, false);
    EXPECT_LT(off.size(), 40u);
    EXPECT_EQ(rig.term.At(12, 30).ch, U' ');
    rig.Show(page, true);
    ExpectShows(rig.term, rig.depth, page, true);
    EXPECT_EQ(rig.term.At(12, 30).ch, U'!');
}

TEST(RendererDiff, UnchangedFrameWritesNothing) {
    for (Display depth : AllDepths) {
        SCOPED_TRACE(Name(depth));
        Rig rig(depth, 80, 25);
        Page page = PagerPage(5);
        rig.Show(page);
        EXPECT_EQ(rig.Show(page), "");
        // No cell blinks, so the phase changes nothing either.
        EXPECT_EQ(rig.Show(page, false), "");
        // A cell stored again with a value that looks the same.
        Page same = page;
        same.Put(79, 0, 0x00, 0x03);
        EXPECT_EQ(rig.Show(same), "");
    }
}

TEST(RendererDiff, SingleChangedCellCostsAFewBytes) {
    Rig rig(Display::Indexed256, 80, 25);
    Page page = PagerPage(1);
    rig.Show(page);
    page.Put(40, 12, 'Z', 0x03);
    const std::string out = rig.Show(page);
    ExpectShows(rig.term, rig.depth, page, true);
    EXPECT_LE(out.size(), 27u);  // a move, both 256-colour indices, the glyph
}

TEST(RendererDiff, FirstRenderAfterInvalidateOrResizeRepaints) {
    Rig rig(Display::Ansi16, 80, 25);
    Page page = PagerPage(1);
    rig.Show(page);
    rig.Scribble("\x1b[0m\x1b[2Jgarbage");  // someone else wrote on the terminal
    rig.renderer.Invalidate();
    rig.Show(page);
    ExpectShows(rig.term, rig.depth, page, true);
    rig.Scribble("\x1b[0m\x1b[2J");
    rig.renderer.SetTerminalSize(80, 25);
    rig.Show(page);
    ExpectShows(rig.term, rig.depth, page, true);
}

TEST(RendererCursor, FollowsTheFrameAndHidesOffScreen) {
    struct Case {
        CursorState cursor;
        bool visible;
    };
    const std::vector<Case> cases{
        {{6, 7, 10, 5}, true},     {{6, 7, 79, 24}, true},
        {{0x20, 0, 10, 5}, false},  // shape with no cursor
        {{7, 6, 10, 5}, false},     // start line below the end line
        {{6, 7, 0, 25}, false},     // moved off the screen
    };
    for (const auto& size : std::vector<std::array<int, 2>>{{80, 25}, {100, 40}}) {
        Rig rig(Display::TrueColour, size[0], size[1]);
        Page page = PagerPage(1);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " cursor at "
                                            << int{c.cursor.column} << "," << int{c.cursor.row});
            rig.Show(Make(page, true, c.cursor));
            EXPECT_EQ(rig.term.CursorVisible(), c.visible);
            if (c.visible) {
                EXPECT_EQ(rig.term.CursorRow(), (size[1] - 25) / 2 + c.cursor.row);
                EXPECT_EQ(rig.term.CursorCol(), (size[0] - 80) / 2 + c.cursor.column);
            }
            page.Put(3, 3, page.Ch(3, 3) + 1, 0x03);  // and a change to draw each time
        }
    }
}

TEST(RendererSize, CentredInALargerTerminalWithBlackMargins) {
    Page page = PagerPage(1);
    page.Fill(0, 0, 80, 1, 0xDB, 0x04);
    page.Write(0, 1, "Centre", 0x0F);
    for (Display depth : AllDepths) {
        SCOPED_TRACE(Name(depth));
        Rig rig(depth, 100, 40);
        rig.Show(page);
        ExpectShows(rig.term, depth, page, true);  // margins included
        EXPECT_EQ(rig.term.Text(6), std::string(100, ' '));
        EXPECT_EQ(rig.term.Text(7).substr(0, 10 * 1 + 3), std::string(10, ' ') + "█");
        EXPECT_EQ(rig.term.Text(8).substr(0, 16), std::string(10, ' ') + "Centre");
    }
}

TEST(RendererSize, SmallTerminalShowsANoticeAndTheScreenComesBack) {
    struct Case {
        int columns, rows;
        std::vector<std::string> screen;
    };
    const std::vector<Case> cases{
        {60, 20, {"", "", "", "", "",
                  "", "", "", "", "   quillmere needs a terminal of 80x25; this one is 60x20",
                  "", "", "", "", "",
                  "", "", "", "", ""}},
        {20, 5, {"", " quillmere needs a", " terminal of 80x25;", "  this one is 20x5", ""}},
        {8, 3, {"quillmer", "e needs", "   a"}},
        {1, 1, {"q"}},
        {79, 30, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows);
        Rig rig(Display::Ansi16, c.columns, c.rows);
        Page page = PagerPage(1);
        EXPECT_TRUE(rig.renderer.TooSmall());
        rig.Show(page);
        for (std::size_t r = 0; r < c.screen.size(); ++r) {
            std::string want = c.screen[r];
            want.resize(c.columns, ' ');
            EXPECT_EQ(rig.term.Text(static_cast<int>(r)), want);
        }
        EXPECT_FALSE(rig.term.CursorVisible());
        page.Put(1, 1, 'x', 0x07);
        EXPECT_EQ(rig.Show(page), "");  // nothing drawn over the notice
    }
}

TEST(RendererSize, ResizeBetweenTooSmallAndLargeEnough) {
    for (Display depth : AllDepths) {
        SCOPED_TRACE(Name(depth));
        const Page page = PagerPage(3);
        TerminalRenderer renderer = MakeRenderer(depth);
        const std::vector<std::array<int, 2>> sizes{
            {80, 25}, {60, 20}, {100, 40}, {1, 1}, {81, 26}};
        for (const auto& size : sizes) {
            // A resize leaves the terminal's cells to the terminal; give it fresh ones.
            VtermScreen term(size[0], size[1]);
            renderer.SetTerminalSize(size[0], size[1]);
            std::string out;
            renderer.Render(Make(page), out);
            term.Feed(out);
            if (!renderer.TooSmall()) ExpectShows(term, depth, page, true);
        }
    }
}

struct ScrollCase {
    const char* move;
    int from, to;
    std::size_t atMost;  // bytes; 0: well under a full repaint
};

class RendererScroll : public testing::TestWithParam<std::tuple<Display, int>> {};

// The region is set by the first move that scrolls and kept for the later ones.
TEST_P(RendererScroll, PagerMovesScrollTheTerminal) {
    const auto [depth, columns] = GetParam();
    const int rows = columns == 80 ? 25 : 31;
    const std::vector<ScrollCase> cases{
        {"Down", 1, 2, 200}, {"Up", 2, 1, 200},   {"PgDn", 1, 24, 0},
        {"PgDn", 24, 47, 0}, {"PgUp", 47, 24, 0}, {"Down", 24, 25, 200},
    };
    Rig rig(depth, columns, rows);
    rig.Show(PagerPage(cases.front().from));
    const int top = (rows - 25) / 2;
    const std::string region =
        "\x1b[" + std::to_string(top + 1) + ";" + std::to_string(top + 24) + "r";
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const ScrollCase& c = cases[k];
        SCOPED_TRACE(testing::Message() << c.move << " to line " << c.to);
        const Page page = PagerPage(c.to);
        const std::string out = rig.Show(page);
        ExpectShows(rig.term, depth, page, true);
        const auto controls = Controls(out);
        EXPECT_EQ(out.find(region) != std::string::npos, k == 0);
        EXPECT_EQ(Count(controls, "CSI r"), k == 0 ? 1 : 0);
        if (c.atMost != 0) {
            EXPECT_LE(out.size(), c.atMost);
        } else {
            EXPECT_LT(out.size() + 60, FullRepaintBytes(depth, page));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, RendererScroll,
                         testing::Combine(testing::ValuesIn(AllDepths), testing::Values(80, 101)),
                         [](const testing::TestParamInfo<std::tuple<Display, int>>& param) {
                             return std::string(Name(std::get<0>(param.param))) + "_" +
                                    std::to_string(std::get<1>(param.param)) + "columns";
                         });

// Bytes of a pager row's text: the line after its five-space indent, trailing blanks left
// out.
std::size_t LineBytes(const Page& page, int row) {
    int last = -1;
    for (int c = 5; c < ScreenColumns; ++c) {
        if (!Blank(page.Ch(c, row))) last = c;
    }
    return last < 0 ? 0 : static_cast<std::size_t>(last - 4);
}

struct LineMoveCase {
    int columns, rows;
    bool linuxConsole;
    std::size_t steady;  // bytes beyond the line's text for a move in the same direction
    std::size_t turn;    // for the first move the other way
};

// A Down or Up scrolls the kept region and writes the new line: a few bytes besides its
// text (a 44-byte line, as the article's mean, in at most 51 bytes at 80x25).
TEST(RendererScrollRegion, LineMovesCostAFewBytesBesideTheText) {
    const std::vector<LineMoveCase> cases{
        {80, 25, false, 6, 8},
        {80, 25, true, 6, 9},
        {100, 40, false, 7, 10},
        {100, 40, true, 7, 11},
    };
    for (const LineMoveCase& c : cases) {
        for (Display depth : AllDepths) {
            SCOPED_TRACE(testing::Message() << Name(depth) << " " << c.columns << "x" << c.rows
                                            << (c.linuxConsole ? " Linux console" : ""));
            Rig rig(depth, c.columns, c.rows, c.linuxConsole);
            int line = 300;
            rig.Show(PagerPage(line));
            for (const int step : {1, -1}) {
                for (int k = 0; k < 10; ++k) {
                    line += step;
                    const Page page = PagerPage(line);
                    const std::string out = rig.Show(page);
                    ExpectShows(rig.term, depth, page, true);
                    if (step == 1 && k == 0) continue;  // sets the region and the pen
                    const std::size_t text = LineBytes(page, step == 1 ? 23 : 0);
                    EXPECT_LE(out.size(), text + (k == 0 ? c.turn : c.steady))
                        << (step == 1 ? "Down " : "Up ") << k;
                }
            }
        }
    }
}

// The region is set by the first scroll and not again while it stays; whatever may have
// changed it (someone else's output, a resize, a notice in between) makes the next
// repaint give it back and the next scroll set it again, centred rows included.
TEST(RendererScrollRegion, KeptAcrossFramesAndSetAgainAfterARepaintOrResize) {
    for (bool linuxConsole : {false, true}) {
        SCOPED_TRACE(linuxConsole ? "Linux console" : "SU and SD");
        Rig rig(Display::Indexed256, 80, 25, linuxConsole);
        int line = 40;
        const auto regions = [](const std::string& out) {
            std::vector<std::string> found;
            for (std::size_t at = out.find("\x1b["); at != std::string::npos;
                 at = out.find("\x1b[", at + 1)) {
                const std::size_t end = out.find_first_not_of("0123456789;", at + 2);
                if (end != std::string::npos && out[end] == 'r')
                    found.push_back(out.substr(at + 2, end - at - 2));
            }
            return found;
        };
        const auto move = [&](int lines) {
            line += lines;
            const Page page = PagerPage(line);
            const std::string out = rig.Show(page);
            ExpectShows(rig.term, rig.depth, page, true);
            return regions(out);
        };
        using Regions = std::vector<std::string>;
        EXPECT_EQ(regions(rig.Show(PagerPage(line))), Regions{""});  // the whole screen
        EXPECT_EQ(move(1), Regions{"1;24"});
        for (int lines : {1, 1, -1, 23, -23, -1}) EXPECT_EQ(move(lines), Regions{});

        // The host's way out and back in after a suspend gives back the region.
        rig.Scribble("\x1b[r\x1b[0m\x1b[2J");
        rig.renderer.Invalidate();
        EXPECT_EQ(move(0), Regions{""});
        EXPECT_EQ(move(1), Regions{"1;24"});

        rig.Resize(100, 40);
        EXPECT_EQ(move(0), Regions{""});
        EXPECT_EQ(move(-1), Regions{"8;31"});
        EXPECT_EQ(move(1), Regions{});

        rig.Resize(60, 20);  // the notice, drawn with the region left as it is
        rig.Show(PagerPage(line));
        EXPECT_FALSE(rig.term.CursorVisible());
        rig.Resize(80, 25);
        EXPECT_EQ(move(0), Regions{""});
        EXPECT_EQ(move(1), Regions{"1;24"});
    }
}

// Moves that a region's margins would stop (CUD, CUU) or turn into a scroll (NEL, IND,
// RI) are not made across them: the cursor model fails output that depends on it, the
// terminal shows a scroll that should not be. A list scrolls in its own region (screen
// rows 6-17) each frame, up and down in turn, so that the row it brings in is written on
// either margin; a cell may change on a row outside it, written last when below; and the
// cursor is shown on a row near the margins, in the column after the last cell written,
// so that the last move is one up or down.
TEST(RendererScrollRegion, MovesAcrossTheMarginsDoNotDependOnThem) {
    const std::vector<int> outside{-1, 0, 4, 5, 18, 19, 24};  // -1: no cell
    const std::vector<int> nearMargins{0, 4, 5, 6, 7, 11, 16, 17, 18, 19, 24};
    for (bool linuxConsole : {false, true}) {
        for (const auto& size : std::vector<std::array<int, 2>>{{80, 25}, {100, 40}}) {
            SCOPED_TRACE(testing::Message()
                         << size[0] << "x" << size[1] << (linuxConsole ? " Linux console" : ""));
            Rig rig(Display::Ansi16, size[0], size[1], linuxConsole);
            int first = 1;
            // The list's entries are four characters from the first column, like the cell
            // that changes, so that every row written ends in the cursor's column.
            const auto list = [&] {
                Page page = PagerPage(500);
                for (int r = 6; r <= 17; ++r) {
                    page.Fill(0, r, 80, 1, ' ', 0x1E);
                    const int entry = first + r;
                    page.Write(0, r, std::string(1, static_cast<char>('A' + entry % 26)), 0x1E);
                    page.Write(1, r, std::to_string(100 + entry % 900), 0x1E);
                }
                return page;
            };
            rig.Show(list());
            int frames = 0;
            for (int changed : outside) {
                for (int cursor : nearMargins) {
                    if (HasFailure()) break;
                    SCOPED_TRACE(testing::Message()
                                 << "cell on row " << changed << ", cursor on row " << cursor);
                    first += frames++ % 2 == 0 ? 1 : -1;
                    Page page = list();
                    if (changed >= 0) page.Put(3, changed, '#', 0x4F);
                    const std::string out =
                        rig.Show(Make(page, true, {6, 7, 4, static_cast<uint8_t>(cursor)}));
                    ExpectShows(rig.term, rig.depth, page, true);
                    EXPECT_EQ(rig.term.CursorRow(), (size[1] - 25) / 2 + cursor);
                    EXPECT_EQ(rig.term.CursorCol(), (size[0] - 80) / 2 + 4);
                    const auto controls = Controls(out);
                    int scrolls = 0;
                    for (const char* name : {"CSI S", "CSI T", "CSI M", "CSI L", "ESC D", "ESC M"})
                        scrolls += Count(controls, name);
                    EXPECT_GE(scrolls, 1) << "the list is to scroll";
                }
            }
        }
    }
}

// The Linux console scrolls with DL and IL at the region's top row, or an index at its
// edge, and never SU or SD (the rig fails those); the pages come out as with SU and SD.
TEST(RendererScrollRegion, LinuxConsoleScrollsWithLinesAndIndexes) {
    for (Display depth : AllDepths) {
        SCOPED_TRACE(Name(depth));
        Rig rig(depth, 80, 25, true);
        Rig pan(depth, 80, 25, false);
        int line = 100;
        rig.Show(PagerPage(line));
        pan.Show(PagerPage(line));
        int lineOps = 0, indexes = 0;
        int move = 0;
        // A cursor shown just below the region's top row and a column from the indent:
        // after DL or IL the column is not known, and the next move must not assume it.
        const auto frame = [&](const Page& page) {
            return Make(page, true, move % 2 == 0 ? CursorState{6, 7, 6, 1} : CursorState{});
        };
        for (int step : {1, 1, -1, -1, 23, 23, -23, 2, -2, 5, -2, 2, -3}) {
            move = step;
            line += move;
            const Page page = PagerPage(line);
            const std::string out = rig.Show(frame(page));
            ExpectShows(rig.term, depth, page, true);
            const auto controls = Controls(out);
            lineOps += Count(controls, "CSI M") + Count(controls, "CSI L");
            indexes += Count(controls, "ESC D") + Count(controls, "ESC M");
            // Within a few bytes of the terminal that has SU and SD: the move to the
            // region's top row and the column, which DL and IL may lose.
            EXPECT_LE(out.size(), pan.Show(frame(page)).size() + 8);
        }
        EXPECT_GT(lineOps, 0);
        EXPECT_GT(indexes, 0);
    }
}

// The article menu: a cyan frame round the screen, a brown panel (columns 15-65, rows
// 6-20) listing titles in white, and the bar, cyan on black and as wide as the list, on
// the selected title. The list's rows end in a run of blanks before the panel's frame.
Page MenuPage(int selected) {
    static const std::array<const char*, 13> Titles{
        "Editorial",     "Letters to the Editor",  "The Compass Rose", "Tide Tables",
        "Crossword",     "Beach Bag Books",        "Reviews",          "Puzzle Answers",
        "Club News",     "Classified Advertising", "Next Issue",       "Errata",
        "Index of Issue"};
    Page page;
    page.Fill(0, 0, 80, 1, 0xCD, 0x03);
    page.Fill(0, 24, 80, 1, 0xCD, 0x03);
    page.Fill(0, 1, 1, 23, 0xBA, 0x03);
    page.Fill(79, 1, 1, 23, 0xBA, 0x03);
    page.Write(27, 3, " Article Selection: " + std::to_string(selected) + " of 13 ", 0x0E);
    page.Fill(14, 5, 51, 15, 0xCD, 0x6F);
    page.Fill(15, 6, 49, 13, ' ', 0x66);
    page.Fill(14, 6, 1, 13, 0xBA, 0x6F);
    page.Fill(64, 6, 1, 13, 0xBA, 0x6F);
    for (int k = 0; k < 13; ++k) page.Write(17, 6 + k, Titles[k], 0x6F);
    std::string bar = std::string("  ") + Titles[selected - 1];
    bar.resize(49, ' ');
    page.Write(15, 5 + selected, bar, 0x03);
    return page;
}

// Runs of blanks are erased with ECH, in the pen's background, where that is shorter than
// writing them, so a move of the bar writes little more than the two titles; in a
// centred terminal the run ends at the panel's frame and the margins stay black.
TEST(RendererErase, BlankRunsAreErasedNotWritten) {
    for (const auto& size : std::vector<std::array<int, 2>>{{80, 25}, {100, 40}}) {
        for (Display depth : AllDepths) {
            SCOPED_TRACE(testing::Message() << Name(depth) << " " << size[0] << "x" << size[1]);
            Rig rig(depth, size[0], size[1]);
            rig.Show(MenuPage(1));
            for (int selected : {2, 3, 4, 13, 12, 1}) {
                const Page page = MenuPage(selected);
                const std::string out = rig.Show(page);
                ExpectShows(rig.term, depth, page, true);
                // Brown is plain on the monochrome display, reverse video without colours:
                // neither is erased.
                if (depth == Display::Monochrome || depth == Display::Colourless) continue;
                EXPECT_EQ(Count(Controls(out), "CSI X"), 2);
                if (depth == Display::Indexed256 && size[0] == 80) {
                    // Two rows of 49 cells, four 256-colour changes: about 180 bytes when
                    // the blanks are written.
                    EXPECT_LE(out.size(), 130u);
                }
            }
        }
    }
}

// A run of blanks inside a row, between changed text: erased, then the cursor moved on
// past it, where that is shorter than writing it. A tail of blanks is erased to the line's
// end when the terminal's margin there may take its colour (black, or no margin), else
// cell by cell.
TEST(RendererErase, RunsInsideARowAndTailsInAMargin) {
    struct Case {
        const char* what;
        Display depth;
        int run;  // blanks between "Left and" and "right"
        uint8_t attr;
        bool erased;  // the run is erased
    };
    constexpr Display Mono = Display::Monochrome;
    constexpr Display True = Display::TrueColour;
    const std::vector<Case> cases{
        {"a long run in blue", True, 50, 0x1F, true},
        {"a run of nine", True, 9, 0x1F, true},  // ECH and CUF, 8 bytes
        {"a run of eight", True, 8, 0x1F, false},
        {"a long run in black", True, 50, 0x07, true},
        {"text to the edge", True, 65, 0x1F, true},
        {"plain blanks in monochrome", Mono, 50, 0x07, true},
        // Terminals differ on whether an erase gives cells these: they are written.
        {"reverse blanks in monochrome", Mono, 50, 0x70, false},
        {"underlined blanks in monochrome", Mono, 50, 0x01, false},
    };
    for (const auto& size : std::vector<std::array<int, 2>>{{80, 25}, {100, 40}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " " << size[0] << "x" << size[1]);
            Rig rig(c.depth, size[0], size[1]);
            Page page = PagerPage(1);
            page.Fill(0, 12, 80, 1, 'x', 0x4E);  // every cell of the row changes
            rig.Show(page);
            page.Fill(0, 12, 80, 1, ' ', c.attr);
            page.Write(2, 12, "Left and", c.attr);
            page.Write(10 + c.run, 12, "right", c.attr);
            const std::string out = rig.Show(page);
            ExpectShows(rig.term, rig.depth, page, true);
            const bool tail = 15 + c.run < 80;
            const bool mono = c.depth == Mono;
            const bool tailByEl = mono ? c.attr == 0x07 : (c.attr & 0x70) == 0 || size[0] == 80;
            const bool tailByEch = !mono && !tailByEl;
            const auto controls = Controls(out);
            EXPECT_EQ(Count(controls, "CSI X"), (c.erased ? 1 : 0) + (tail && tailByEch ? 1 : 0));
            EXPECT_EQ(Count(controls, "CSI K"), tail && tailByEl ? 1 : 0);
        }
    }
}

TEST(RendererBlink, HasBlinkFindsABlinkingCellAnywhere) {
    // Each place a cell can have in a word of four, and the last cell of the screen.
    for (int cell : {0, 1, 2, 3, 4, 1001, 1998, 1999}) {
        SCOPED_TRACE(testing::Message() << "cell " << cell);
        Page page = PagerPage(1);
        page.Put(cell % 80, cell / 80, 'A', 0x8E);
        EXPECT_TRUE(TerminalRenderer::HasBlink(page.cells));
        page.Put(cell % 80, cell / 80, ' ', 0x8E);
        EXPECT_FALSE(TerminalRenderer::HasBlink(page.cells));
    }
}

// Random frames and edits, each rendered as a diff onto one terminal and in full onto a
// fresh one: both must show the text memory. Among the edits: pager moves, a list that
// scrolls inside a panel (a region of its own), resizes (through too small and back) and
// someone else's output; on terminals with SU and SD and on the Linux console.
TEST(RendererEquivalence, DiffsLeaveWhatAFullRepaintLeaves) {
    const std::vector<std::array<int, 2>> sizes{{80, 25}, {100, 40}, {81, 26}};
    for (bool linuxConsole : {false, true}) {
        for (Display depth : AllDepths) {
            for (const auto& size : sizes) {
                SCOPED_TRACE(testing::Message() << Name(depth) << " " << size[0] << "x" << size[1]
                                                << (linuxConsole ? " Linux console" : ""));
                std::mt19937 random(1234 + size[0] + (linuxConsole ? 7 : 0));
                const auto pick = [&](int n) { return static_cast<int>(random() % n); };
                Rig rig(depth, size[0], size[1], linuxConsole);
                Page page = PagerPage(1);
                int topLine = 1;
                int listTop = 0;
                bool blinkOn = true;
                CursorState cursor{0x20, 0, 0, 0};
                for (int step = 0; step < 120 && !HasFailure(); ++step) {
                    switch (pick(10)) {
                        case 0:  // scattered cells, any code and attribute
                            for (int n = pick(30); n >= 0; --n) {
                                page.Put(pick(80), pick(25), pick(256), pick(256));
                            }
                            break;
                        case 1: {  // the pager moves
                            static constexpr int Moves[] = {1, -1, 2, -2, 23, -23};
                            topLine = std::max(1, topLine + Moves[pick(6)]);
                            const Page moved = PagerPage(topLine);
                            for (int r = 0; r < 24; ++r) {
                                for (int col = 0; col < 80; ++col) {
                                    page.Put(col, r, moved.Ch(col, r), moved.Attr(col, r));
                                }
                            }
                            break;
                        }
                        case 2: {  // a framed panel over what is there
                            const int w = 4 + pick(40), h = 3 + pick(10);
                            const int x = pick(80 - w), y = pick(25 - h);
                            const uint8_t attr = pick(128);
                            page.Fill(x, y, w, h, ' ', attr);
                            page.Fill(x, y, w, 1, 0xCD, attr);
                            page.Fill(x, y + h - 1, w, 1, 0xCD, attr);
                            page.Write(x + 1, y + 1, "Panel", attr | 0x08);
                            break;
                        }
                        case 3:  // one cell
                            page.Put(pick(80), pick(25), 'A' + pick(26), pick(256));
                            break;
                        case 4:
                            blinkOn = !blinkOn;
                            page.Put(pick(80), pick(25), '*', 0x80 | pick(128));
                            break;
                        case 5: {  // a menu: its list moves under a bar, or the bar moves
                            listTop = std::max(0, listTop + (pick(2) == 0 ? 1 : -1));
                            const uint8_t attr = pick(2) == 0 ? 0x66 : 0x17;
                            for (int r = 7; r < 20; ++r) {
                                page.Fill(15, r, 49, 1, ' ', attr);
                                page.Write(17, r, "Menu item " + std::to_string(listTop + r),
                                           0x0F | attr);
                            }
                            page.Fill(15, 7 + pick(13), 49, 1, 0xB0 + pick(3), 0x70);
                            break;
                        }
                        case 6:
                            cursor = CursorState{6, 7, static_cast<uint8_t>(pick(81)),
                                                 static_cast<uint8_t>(pick(26))};
                            break;
                        case 7: {  // the terminal: resized, or written on by someone else
                            static constexpr std::array<std::array<int, 2>, 5> Sizes{
                                {{80, 25}, {100, 40}, {81, 26}, {60, 20}, {80, 24}}};
                            if (pick(3) == 0) {
                                rig.Scribble(pick(2) == 0 ? "\x1b[r\x1b[0m\x1b[2J"
                                                          : "\x1b[3;9rjunk");
                                rig.renderer.Invalidate();
                            } else {
                                const auto& to = Sizes[pick(5)];
                                rig.Resize(to[0], to[1]);
                            }
                            break;
                        }
                        default:  // a whole new random screen now and then
                            if (pick(3) == 0) {
                                for (auto& b : page.cells) b = static_cast<uint8_t>(random());
                            }
                            break;
                    }
                    rig.Show(Make(page, blinkOn, cursor));
                    if (rig.renderer.TooSmall()) continue;  // the notice shows
                    ExpectShows(rig.term, depth, page, blinkOn);

                    VtermScreen fresh(rig.term.columns(), rig.term.rows());
                    TerminalRenderer full = MakeRenderer(depth);
                    full.SetTerminalSize(rig.term.columns(), rig.term.rows());
                    std::string out;
                    full.Render(Make(page, blinkOn, cursor), out);
                    fresh.Feed(out);
                    ExpectShows(fresh, depth, page, blinkOn);  // and so both look the same
                    EXPECT_EQ(fresh.CursorVisible(), rig.term.CursorVisible());
                    if (fresh.CursorVisible()) {
                        EXPECT_EQ(fresh.CursorRow(), rig.term.CursorRow());
                        EXPECT_EQ(fresh.CursorCol(), rig.term.CursorCol());
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace qm::terminal
