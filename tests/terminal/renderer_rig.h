// The renderer's test rig: pages of text memory, a renderer and the libvterm terminal it
// draws on with a cursor model beside it, and the check of every terminal cell against
// what text memory says.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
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
#include "terminal/attribute_looks.h"
#include "terminal/terminal_renderer.h"
#include "terminal/terminfo.h"

namespace qm::terminal {
using namespace qm::platform;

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

inline TerminalRenderer MakeRenderer(Display display, const Terminfo& caps = XtermDefaults()) {
    switch (display) {
        case Display::Monochrome:
            return TerminalRenderer(ColourDepth::None, true, caps);
        case Display::Colourless:
            return TerminalRenderer(ColourDepth::None, false, caps);
        case Display::Ansi16:
            return TerminalRenderer(ColourDepth::Ansi16, false, caps);
        case Display::Indexed256:
            return TerminalRenderer(ColourDepth::Indexed256, false, caps);
        case Display::TrueColour:
            return TerminalRenderer(ColourDepth::TrueColour, false, caps);
    }
    return TerminalRenderer(ColourDepth::Ansi16, false, caps);
}

inline const char* Name(Display depth) {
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

inline Colour Fg(Display depth, int pc) {
    if (depth == Display::TrueColour) return {false, -1, PcRgb[pc]};
    if (depth == Display::Indexed256) return {true, Xterm256[pc], 0};
    return {true, Ansi[pc & 7] + (pc >= 8 ? 8 : 0), 0};
}
inline Colour Bg(Display depth, int pc) {
    return Fg(depth, pc & 7);
}

inline bool Matches(const Colour& want, bool isDefault, bool indexed, int index, uint32_t rgb) {
    if (isDefault) return false;
    return want.indexed ? indexed && index == want.index : !indexed && rgb == want.rgb;
}

inline bool Blank(uint8_t ch) {
    return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

// Why a terminal cell differs from what text memory says there, or "" when it does not.
// Outside the 80x25 screen the terminal must be blank black.
inline std::string Mismatch(Display depth, const Page& page, bool blinkOn, int screenCol,
                            int screenRow, const TermCell& cell) {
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
        // Bold shows on a glyph, and on any reversed cell (as a brighter background).
        if ((glyphShows || bg != 0) && cell.bold != (fg >= 8)) return "bold";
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
inline void ExpectShows(const VtermScreen& term, Display depth, const Page& page, bool blinkOn) {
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
// sequences (and those the terminal's entry holds, `allowed`), C1 controls, and malformed
// UTF-8.
inline std::string Hygiene(std::string_view out, std::string_view allowed = "") {
    for (std::size_t i = 0; i < out.size();) {
        const auto b = static_cast<uint8_t>(out[i]);
        if (b < 0x20 && b != 0x1B && allowed.find(static_cast<char>(b)) == std::string_view::npos) {
            return "C0 byte " + std::to_string(b);
        }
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

inline Frame Make(const Page& page, bool blinkOn = true, CursorState cursor = {0x20, 0, 0, 0}) {
    return Frame{std::span<const uint8_t, ScreenBytes>(page.cells), cursor, blinkOn};
}

// A renderer and the terminal it draws on, with a model of where the cursor is on
// terminals that differ from libvterm.
struct Rig {
    // On a terminal of xterm's sequences, or of those `caps` lists.
    Rig(Display d, int columns, int rows, bool linux = false,
        const Terminfo& caps = XtermDefaults())
        : depth(d),
          linuxConsole(linux),
          renderer(MakeRenderer(d, caps)),
          term(columns, rows),
          model(columns, rows),
          cursorHides(caps.Has(Cap::Civis) && caps.Has(Cap::Cnorm)) {
        renderer.SetTerminalSize(columns, rows);
        renderer.SetLinuxConsole(linux);
        for (char c : std::string_view(caps.text.data(), caps.used)) {
            if (static_cast<unsigned char>(c) < 0x20 && c != 0x1B) c0 += c;
        }
    }
    // Renders and replays; returns the bytes written.
    std::string Show(const Frame& frame) {
        std::string out;
        renderer.Render(frame, out);
        EXPECT_EQ(Hygiene(out, c0), "");
        EXPECT_EQ(model.Replay(out), "");
        if (linuxConsole) {
            const auto controls = Controls(out);
            EXPECT_EQ(Count(controls, "CSI S") + Count(controls, "CSI T"), 0)
                << "SU or SD on the Linux console";
        }
        term.Feed(out);
        if (term.CursorVisible() && cursorHides) {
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
    bool cursorHides;  // the entry can hide the cursor, so a cursor shown is meant
    std::string c0;    // the C0 controls the entry's strings hold
};

// The same cells, each drawn once from a blank terminal.
inline std::size_t FullRepaintBytes(Display depth, const Page& page) {
    TerminalRenderer fresh = MakeRenderer(depth);
    std::string out;
    fresh.Render(Make(page), out);
    return out.size();
}

// A page of the pager: rows 1-24 show five spaces and a line of prose-like text (each
// store line its own words, up to 75 characters) in cyan; row 25 the help and indicator.
inline Page PagerPage(int topLine) {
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

// What a terminal of 24 rows is to show of `page`: row `left` taken out, the rows below it
// one higher. The bottom row left out leaves its end in sight: the pager's indicator
// (columns 73-79) over the nearest row above with blanks from column 72 on.
inline Page WithoutRow(const Page& page, int left) {
    Page shown;
    for (int r = 0, to = 0; r < ScreenRows; ++r) {
        if (r == left) continue;
        for (int c = 0; c < ScreenColumns; ++c) shown.Put(c, to, page.Ch(c, r), page.Attr(c, r));
        ++to;
    }
    if (left != ScreenRows - 1) return shown;
    const auto blank = [&](int c, int r) {
        const uint8_t ch = page.Ch(c, r);
        return (ch == ' ' || ch == 0 || ch == 0xFF) && (page.Attr(c, r) & 0x70) == 0;
    };
    int last = ScreenColumns - 1;  // the end: Begin, or More without its blanks
    while (last >= 0 && blank(last, 24)) --last;
    if (last < 0) return shown;
    int first = last;
    while (first > 0 && !blank(first - 1, 24)) --first;
    for (int r = ScreenRows - 2; r >= 0; --r) {
        bool room = true;
        for (int c = std::max(first - 1, 0); c <= std::min(last + 1, ScreenColumns - 1); ++c) {
            room = room && blank(c, r);
        }
        if (!room) continue;
        for (int c = first; c <= last; ++c) shown.Put(c, r, page.Ch(c, 24), page.Attr(c, 24));
        break;
    }
    return shown;
}

// The SGR parameters in renderer output, each as sent.
inline std::vector<std::string> SgrParams(std::string_view out) {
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
inline std::string ColourSent(std::string_view out) {
    for (const std::string& param : SgrParams(out)) {
        if (param != "" && param != "0" && param != "1" && param != "7" && param != "22" &&
            param != "27") {
            return param;
        }
    }
    return "";
}

// The article menu: a cyan frame round the screen, a brown panel (columns 15-65, rows
// 6-20) listing titles in white, and the bar, cyan on black and as wide as the list, on
// the selected title. The list's rows end in a run of blanks before the panel's frame.
inline Page MenuPage(int selected) {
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

}  // namespace qm::terminal
