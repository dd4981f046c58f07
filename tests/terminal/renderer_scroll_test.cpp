// The renderer's moves of rows and erases, replayed into a real terminal emulator and a
// model of the terminals that differ from it; and diffs against full repaints.
#include "renderer_rig.h"
#include "terminal/short_screen.h"

namespace qm::terminal {
namespace {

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
                    // On 24 rows, a row left out (and the bottom row's end kept).
                    const Page want =
                        rig.term.rows() == 24 ? WithoutRow(page, RowToLeaveOut(page.cells)) : page;
                    ExpectShows(rig.term, depth, want, blinkOn);

                    VtermScreen fresh(rig.term.columns(), rig.term.rows());
                    TerminalRenderer full = MakeRenderer(depth);
                    full.SetTerminalSize(rig.term.columns(), rig.term.rows());
                    std::string out;
                    full.Render(Make(page, blinkOn, cursor), out);
                    fresh.Feed(out);
                    ExpectShows(fresh, depth, want, blinkOn);  // and so both look the same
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
