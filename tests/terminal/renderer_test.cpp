// The renderer's output replayed into a real terminal emulator: the terminal must show
// what text memory says, whether a frame was painted in full or as a diff: glyphs, colours
// and looks, blink, the cursor and the terminal's size.
#include "renderer_rig.h"

namespace qm::terminal {
namespace {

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
        EXPECT_EQ(Xterm256Of[pc], Xterm256[pc]) << "PC colour " << pc;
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
    // The size needed, the size now and the way out, each line centred; on a terminal one
    // row short of 80x24 in two lines.
    const std::vector<Case> cases{
        {80,
         23,
         {"", "", "", "", "", "", "", "", "", "",
          "            quillmere needs a terminal of 80x25; this one is 80x23.",
          "                       Enlarge it, or press Esc to quit."}},
        {60,
         20,
         {"", "", "", "", "", "", "", "", "",
          "  quillmere needs a terminal of 80x25; this one is 60x20.",
          "             Enlarge it, or press Esc to quit.", ""}},
        {20,
         5,
         {" quillmere needs a", " terminal of 80x25;", " this one is 20x5.", "Enlarge it, or press",
          "    Esc to quit."}},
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

// On 24 rows one row of the screen is left out: the first that repeats its neighbour, else
// the bottom one. Frames that leave out different rows follow each other as diffs, the
// cursor goes where its row shows (hidden when that row is not shown), and a resize to 25
// rows and back shows each in full.
TEST(RendererSize, TwentyFourRowsLeaveOutARepeatedRowOrTheBottomOne) {
    Page twin = PagerPage(1);
    for (int c = 0; c < ScreenColumns; ++c) twin.Put(c, 10, twin.Ch(c, 9), twin.Attr(c, 9));
    Page bottomTwin = PagerPage(2);
    for (int c = 0; c < ScreenColumns; ++c) {
        bottomTwin.Put(c, 23, bottomTwin.Ch(c, 24), bottomTwin.Attr(c, 24));
    }
    Page sameLook = twin;  // the same glyphs in another colour are no repeat
    sameLook.Put(40, 10, sameLook.Ch(40, 10), 0x0E);
    struct Case {
        const char* what;
        Page page;
        int left;
        CursorState cursor;
        int cursorRow;  // on the terminal, -1 hidden
    };
    const std::vector<Case> cases{
        {"pager: no row repeats", PagerPage(1), 24, {6, 7, 10, 5}, 5},
        {"cursor on the bottom row, left out", PagerPage(1), 24, {6, 7, 3, 24}, -1},
        {"a pager line scrolled", PagerPage(2), 24, {6, 7, 10, 5}, 5},
        {"row 11 repeats row 10", twin, 9, {6, 7, 10, 12}, 11},
        {"cursor on the row left out", twin, 9, {6, 7, 10, 9}, 9},
        {"cursor on its twin", twin, 9, {6, 7, 10, 10}, 9},
        {"attributes differ", sameLook, 24, {6, 7, 10, 10}, 10},
        {"the menu's frame repeats", MenuPage(3), 1, {6, 7, 0, 0}, 0},
        {"the bar moved", MenuPage(4), 1, {6, 7, 0, 0}, 0},
        {"the last two rows repeat", bottomTwin, 23, {6, 7, 0, 24}, 23},
        {"the pager again", PagerPage(3), 24, {0x20, 0, 0, 0}, -1},
    };
    for (Display depth : AllDepths) {
        SCOPED_TRACE(Name(depth));
        Rig rig(depth, 80, 24);
        EXPECT_FALSE(rig.renderer.TooSmall());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            rig.Show(Make(c.page, true, c.cursor));
            ExpectShows(rig.term, depth, WithoutRow(c.page, c.left), true);

            EXPECT_EQ(rig.term.CursorVisible(), c.cursorRow >= 0);
            if (c.cursorRow >= 0) {
                EXPECT_EQ(rig.term.CursorRow(), c.cursorRow);
                EXPECT_EQ(rig.term.CursorCol(), c.cursor.column);
            }
        }
        for (const Case& c : {cases[3], cases[7]}) {
            SCOPED_TRACE(c.what);
            rig.Resize(80, 25);
            rig.Show(Make(c.page, true, c.cursor));
            ExpectShows(rig.term, depth, c.page, true);
            rig.Resize(80, 24);
            rig.Show(Make(c.page, true, c.cursor));
            ExpectShows(rig.term, depth, WithoutRow(c.page, c.left), true);
        }
    }
}

// Where the bottom row goes, the pager's indicator stays in sight on the nearest row above
// with room for it and a blank on either side, in every display; with no room, not at all.
TEST(RendererSize, TwentyFourRowsKeepThePagersIndicatorWhereThereIsRoom) {
    Page full = PagerPage(2);  // More; every line to column 80
    for (int r = 0; r < 24; ++r) full.Write(64, r, "to the right end", 0x03);
    Page roomOnRow4 = full;
    for (int c = 72; c < ScreenColumns; ++c) roomOnRow4.Put(c, 3, ' ', 0x03);
    Page roomOnRow4Too = roomOnRow4;  // row 21 is nearer, but More would touch its text
    for (int c = 73; c < ScreenColumns; ++c) roomOnRow4Too.Put(c, 20, ' ', 0x03);
    roomOnRow4Too.Put(72, 20, 'x', 0x03);
    struct Case {
        const char* what;
        const Page& page;
        int row;  // terminal row showing " More" from column 73, -1 none
    };
    const Case cases[] = {
        {"no row has room", full, -1},
        {"row 4 has room", roomOnRow4, 3},
        {"a blank before it too", roomOnRow4Too, 3},
    };
    for (Display depth : AllDepths) {
        SCOPED_TRACE(Name(depth));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Rig rig(depth, 80, 24);
            rig.Show(Make(c.page, true, {0x20, 0, 0, 0}));
            for (int r = 0; r < 24; ++r) {
                EXPECT_EQ(rig.term.Text(r).substr(73, 4) == "More", r == c.row)
                    << "row " << r << " reads " << rig.term.Text(r);
            }
        }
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

}  // namespace
}  // namespace qm::terminal
