// The real program on a pseudo-terminal beside the same program on the headless machine:
// the road of one request from the magazine menu to an article and back, and every kind
// of move leaving the terminal showing exactly what text memory holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "e2e/program_fixture.h"
#include "headless/headless_host.h"
#include "platform/cp437.h"
#include "sample_issues.h"
#include "support/file_lines.h"
#include "support/pc_palette.h"
#include "support/pty_harness.h"

namespace qm::e2e {
namespace {

namespace samples = qm::samples;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One screen as text memory holds it: a character and an attribute per cell.
using Cells = std::array<uint8_t, platform::ScreenBytes>;

Cells Snapshot(const platform::Machine& m) {
    Cells cells{};
    const auto page = m.VisiblePage();
    std::copy(page.begin(), page.end(), cells.begin());
    return cells;
}

// The row a terminal of 24 rows is to leave out of a screen: the first that repeats the
// row above or below it, else the bottom one.
int RowLeftOut(const Cells& cells) {
    constexpr std::size_t Row = platform::ScreenColumns * 2;
    for (std::size_t r = 0; r + 1 < platform::ScreenRows; ++r) {
        if (std::equal(cells.begin() + static_cast<long>(r * Row),
                       cells.begin() + static_cast<long>((r + 1) * Row),
                       cells.begin() + static_cast<long>((r + 1) * Row)))
            return static_cast<int>(r);
    }
    return platform::ScreenRows - 1;
}

// Text memory as a terminal of 24 rows shows it: row `leftOut` (from 0) taken out and the
// rows below it one higher. Where the bottom row goes, its end (the pager's indicator, the
// cells from the last blank on) is drawn at the same columns over the nearest row above
// that is blank there and beside it.
Cells OnTwentyFourRows(const Cells& cells, int leftOut) {
    constexpr int Row = platform::ScreenColumns * 2;
    Cells shown{};
    for (int r = 0, to = 0; r < platform::ScreenRows; ++r) {
        if (r == leftOut) continue;
        std::copy_n(cells.begin() + r * Row, Row, shown.begin() + to++ * Row);
    }
    if (leftOut != platform::ScreenRows - 1) return shown;
    const auto blank = [&](int c, int r) {
        const uint8_t ch = cells[static_cast<std::size_t>(r * Row + 2 * c)];
        return (ch == ' ' || ch == 0 || ch == 0xFF) &&
               (cells[static_cast<std::size_t>(r * Row + 2 * c + 1)] & 0x70) == 0;
    };
    int last = 79;
    while (last >= 0 && blank(last, 24)) --last;
    int first = last;
    while (first > 0 && !blank(first - 1, 24)) --first;
    for (int r = 23; r >= 0 && last >= 0; --r) {
        bool room = true;
        for (int c = std::max(0, first - 1); c <= std::min(79, last + 1); ++c) {
            room = room && blank(c, r);
        }
        if (!room) continue;
        std::copy_n(cells.begin() + 24 * Row + 2 * first, 2 * (last - first + 1),
                    shown.begin() + r * Row + 2 * first);
        break;
    }
    return shown;
}

// Compares what the terminal shows with text memory, cell by cell: the glyph, and the
// colours of cells that show one (a blank shows only its background). On a terminal of 24
// rows, memory row `leftOut` (from 0) is not shown, as OnTwentyFourRows says.
::testing::AssertionResult SameScreen(const PtyProgram& p, const Cells& memory, int leftOut = -1) {
    int wrong = 0;
    std::ostringstream report;
    const int rows = leftOut >= 0 ? 24 : 25;
    const Cells cells = leftOut >= 0 ? OnTwentyFourRows(memory, leftOut) : memory;
    for (int row = 1; row <= rows; ++row) {
        const int memoryRow = row - 1;
        for (int col = 1; col <= 80; ++col) {
            const std::size_t at = static_cast<std::size_t>((memoryRow * 80 + col - 1) * 2);
            const uint8_t ch = cells[at];
            const uint8_t attr = cells[at + 1];
            const Cell cell = p.CellAt(col, row);
            const char32_t glyph = platform::Cp437ToUnicode(ch);
            const bool blank = glyph == U' ' || glyph == U'\u00A0';
            const bool glyphOk =
                blank ? (cell.ch == U' ' || cell.ch == 0 || cell.ch == glyph) : cell.ch == glyph;
            // The terminal's own default background is the black the screen is cleared to.
            const Rgb bg = cell.bg_default ? PcPalette[0] : cell.bg;
            const bool bgOk = bg == PcPalette[(attr >> 4) & 7];
            const bool fgOk = blank || cell.fg == PcPalette[attr & 15];
            if (!(glyphOk && bgOk && fgOk) && wrong++ < 5) {
                report << "column " << col << ", row " << row << ": memory "
                       << platform::Cp437ToUtf8(ch) << " attr " << int(attr) << ", terminal U+"
                       << std::hex << uint32_t(cell.ch) << std::dec << "\n";
            }
        }
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " cells differ\n"
                                         << report.str() << "terminal:\n"
                                         << p.Screen();
}

struct Step {
    const char* name;
    platform::PcKey key;     // as the headless machine gets it
    std::string_view bytes;  // as a terminal sends it
};

const platform::PcKey EscKey{27, 0x01};
const platform::PcKey EnterKey{13, 0x1C};
platform::PcKey Ext(uint8_t scan) {
    return {0, scan};
}
platform::PcKey Char(char c) {
    return {static_cast<uint8_t>(c), 0};
}

class Road : public ProgramTest {
  protected:
    Road() : ProgramTest(QM_BINARY) {}

    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped()) return;
        const std::string error = samples::WriteSampleIssues(dir_);
        ASSERT_EQ(error, "");
    }

    // The screens the headless machine shows after each step, idle; the title screen
    // first, with `title`.
    std::vector<Cells> HeadlessScreens(const std::vector<Step>& steps, bool title = false) {
        std::vector<Cells> screens;
        const fs::path previous = fs::current_path();
        fs::current_path(dir_);
        {
            headless::HeadlessPc pc;
            app::Program program(pc.machine);
            if (title) pc.host.Then([&](platform::Machine& m) { screens.push_back(Snapshot(m)); });
            pc.host.Key(Char('x'));
            for (const Step& s : steps) {
                pc.host.Key(s.key).Then(
                    [&](platform::Machine& m) { screens.push_back(Snapshot(m)); });
            }
            try {
                app::Run(program);
            } catch (const platform::ProgramExit&) {
            } catch (const headless::ScriptEnd&) {
            }
        }
        fs::current_path(previous);
        return screens;
    }

    // Types each step on the terminal and compares the settled screen with the headless
    // machine's after the same step.
    void Drive(const std::vector<Step>& steps) {
        const std::vector<Cells> expected = HeadlessScreens(steps);
        ASSERT_EQ(expected.size(), steps.size());
        auto p = StartAtMenu();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(steps[i].name);
            ASSERT_TRUE(p->Send(steps[i].bytes));
            // A lone Esc is told from the start of a sequence only after 50 ms of quiet.
            EXPECT_TRUE(p->WaitFor(
                [&](const PtyProgram& q) { return static_cast<bool>(SameScreen(q, expected[i])); },
                2s))
                << SameScreen(*p, expected[i]).message();
        }
    }
};

// Lines `first` to `last` of a sample issue as the pager shows them.
std::vector<std::string> PagerRows(int issue, int first, int last) {
    const std::vector<std::string> lines = testing::FileLines(samples::SampleIssueText(issue));
    std::vector<std::string> rows;
    for (int n = first; n <= last; ++n) {
        std::string row = "     " + lines.at(static_cast<std::size_t>(n - 1)).substr(0, 70);
        std::string shown;
        for (const char c : row) shown += platform::Cp437ToUtf8(static_cast<uint8_t>(c));
        rows.push_back(shown);
    }
    return rows;
}

bool RowsShow(const PtyProgram& p, const std::vector<std::string>& rows) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (p.Row(static_cast<int>(r) + 1).rfind(rows[r], 0) != 0) return false;
    }
    return true;
}

TEST_F(Road, FromTheMagazineMenuToAnArticleAndBack) {
    auto p = StartAtMenu();
    ASSERT_TRUE(p->Send("k"));
    ASSERT_TRUE(p->WaitForText(" Quillmere #11 - Magazines ")) << p->Screen();
    ASSERT_TRUE(p->WaitForText(" Article Selection: 1 of 22 ")) << p->Screen();
    ASSERT_TRUE(p->Send("\x1b[B\x1b[B\x1b[B"));
    ASSERT_TRUE(p->WaitForText(" Article Selection: 4 of 22 ")) << p->Screen();
    ASSERT_TRUE(p->Send("\r"));
    // Article 4 is lines 178-321: the first page shows store lines 1-24, with Begin.
    const auto first = PagerRows(11, 178, 201);
    EXPECT_TRUE(p->WaitFor([&](const PtyProgram& q) { return RowsShow(q, first); })) << p->Screen();
    EXPECT_EQ(p->Text(73, 25, 7), " Begin ");
    ASSERT_TRUE(p->Send("\x1b[6~"));  // PgDn: store lines 24-47, with More
    const auto second = PagerRows(11, 201, 224);
    EXPECT_TRUE(p->WaitFor([&](const PtyProgram& q) { return RowsShow(q, second); }))
        << p->Screen();
    EXPECT_TRUE(p->WaitFor([](const PtyProgram& q) { return q.Text(73, 25, 7) == " More  "; }))
        << p->Screen();
    ASSERT_TRUE(p->Send("\x1b"));
    ASSERT_TRUE(p->WaitForText(" Article Selection: 4 of 22 ")) << p->Screen();
    EXPECT_EQ(p->Text(18, 10, 11), "What's News");  // the bar on window row 4
    EXPECT_EQ(p->CellAt(18, 10).bg, PcPalette[0]);
    ASSERT_TRUE(p->Send("\x1b"));
    ASSERT_TRUE(p->WaitForText(MenuTitle)) << p->Screen();
    p->WaitSettled(100ms);
    ASSERT_TRUE(p->Send("\x1b"));
    const ExitStatus status = p->WaitExit();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
    ExpectTerminalRestored(*p);
}

TEST_F(Road, ACompositeArticleGathersItsShortPieces) {
    auto p = StartAtMenu();
    ASSERT_TRUE(p->Send("k"));
    ASSERT_TRUE(p->WaitForText(" Article Selection: 1 of 22 ")) << p->Screen();
    ASSERT_TRUE(p->Send("\x1b[F\r"));  // End, Enter: Selected Shorts
    // Its first span keeps file lines 120-127, its second (by the skips) 173-178.
    auto rows = PagerRows(11, 120, 127);
    const auto next = PagerRows(11, 173, 178);
    rows.insert(rows.end(), next.begin(), next.end());
    EXPECT_TRUE(p->WaitFor([&](const PtyProgram& q) { return RowsShow(q, rows); })) << p->Screen();
}

TEST_F(Road, EveryKindOfMoveLeavesTheTerminalShowingTextMemory) {
    fs::remove(dir_ / "QLM-05.TXT");
    const std::vector<Step> steps = {
        {"choose issue 2", Char('b'), "b"},
        {"menu Down", Ext(0x50), "\x1b[B"},
        {"menu End", Ext(0x4F), "\x1b[F"},
        {"menu Up", Ext(0x48), "\x1b[A"},
        {"menu Home", Ext(0x47), "\x1b[H"},
        {"menu Down again", Ext(0x50), "\x1b[B"},
        {"menu Down to article 3", Ext(0x50), "\x1b[B"},
        {"menu Down to article 4", Ext(0x50), "\x1b[B"},
        {"menu Down to article 5", Ext(0x50), "\x1b[B"},
        {"menu Down to article 6", Ext(0x50), "\x1b[B"},
        {"menu Down to article 7", Ext(0x50), "\x1b[B"},
        {"read the 665-line article", EnterKey, "\r"},
        {"pager Down", Ext(0x50), "\x1b[B"},
        {"pager Down again", Ext(0x50), "\x1b[B"},
        {"pager Up", Ext(0x48), "\x1b[A"},
        {"pager PgDn", Ext(0x51), "\x1b[6~"},
        {"pager PgDn again", Ext(0x51), "\x1b[6~"},
        {"pager PgUp", Ext(0x49), "\x1b[5~"},
        {"pager End", Ext(0x4F), "\x1b[F"},
        {"pager Up from the end", Ext(0x48), "\x1b[A"},
        {"pager PgUp from the end", Ext(0x49), "\x1b[5~"},
        {"pager Home", Ext(0x47), "\x1b[H"},
        {"back to the article menu", EscKey, "\x1b"},
        {"back to the magazine menu", EscKey, "\x1b"},
    };
    Drive(steps);
}

// On 24 rows each screen of the road is the 25-row one with one row left out: a row that
// repeats its neighbour where there is one (the title screen and both menus lose nothing),
// else the bottom one (the pager's help line, every article line still showing). A resize
// to 25 rows and back redraws at once.
TEST_F(Road, OnTwentyFourRowsEachScreenLeavesOutARepeatedRowOrTheLast) {
    const std::vector<Step> steps = {
        {"magazine menu", Char('x'), "x"},
        {"article menu of issue 11", Char('k'), "k"},
        {"menu Down", Ext(0x50), "\x1b[B"},
        {"menu Down to article 3", Ext(0x50), "\x1b[B"},
        {"menu Down to article 4", Ext(0x50), "\x1b[B"},
        {"read article 4", EnterKey, "\r"},
        {"pager Down", Ext(0x50), "\x1b[B"},
        {"pager PgDn", Ext(0x51), "\x1b[6~"},
        {"pager End", Ext(0x4F), "\x1b[F"},
        {"pager Up from the end", Ext(0x48), "\x1b[A"},
        {"back to the article menu", EscKey, "\x1b"},
        {"menu End", Ext(0x4F), "\x1b[F"},
        {"back to the magazine menu", EscKey, "\x1b"},
    };
    const std::vector<Cells> expected = HeadlessScreens(steps, true);
    ASSERT_EQ(expected.size(), steps.size() + 1);
    PtyProgram p(Options(80, 24));
    const auto shows = [&](const Cells& cells, int rows) {
        return [&cells, rows](const PtyProgram& q) {
            return static_cast<bool>(SameScreen(q, cells, rows == 24 ? RowLeftOut(cells) : -1));
        };
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const char* name = i == 0 ? "title screen" : steps[i - 1].name;
        SCOPED_TRACE(name);
        const bool pager = std::string_view(name).starts_with("pager") ||
                           std::string_view(name).starts_with("read");
        if (i > 0) {
            ASSERT_TRUE(p.Send(steps[i - 1].bytes));
        }
        const Cells& cells = expected[i];
        const int left = RowLeftOut(cells);
        if (pager) {
            EXPECT_EQ(left, 24) << "the help line goes, every article line shows";
        } else {
            EXPECT_LT(left, 24) << "a repeated row goes: nothing of the screen is lost";
        }
        EXPECT_TRUE(p.WaitFor(shows(cells, 24), 2s)) << SameScreen(p, cells, left).message();
        if (i == 0 || i == 2 || i == 6) {
            p.Resize(80, 25);
            EXPECT_TRUE(p.WaitFor(shows(cells, 25), 1s)) << SameScreen(p, cells).message();
            p.Resize(80, 24);
            EXPECT_TRUE(p.WaitFor(shows(cells, 24), 1s)) << SameScreen(p, cells, left).message();
        }
        std::cout << "[ 80x24    ] " << name << ": row " << left + 1 << " left out\n";
    }
    ASSERT_TRUE(p.Send("\x1b"));
    const ExitStatus status = p.WaitExit();
    EXPECT_TRUE(status.exited && status.code == 0) << ToString(status);
    ExpectTerminalRestored(p);
}

TEST_F(Road, TheMissingFilePanelOverTheMenuIsShownExactly) {
    fs::remove(dir_ / "QLM-05.TXT");
    std::vector<Cells> panel;
    {
        const fs::path previous = fs::current_path();
        fs::current_path(dir_);
        headless::HeadlessPc pc;
        app::Program program(pc.machine);
        pc.host.onWait = [&](platform::Machine& m, uint32_t) { panel.push_back(Snapshot(m)); };
        pc.host.Type("xe");
        try {
            app::Run(program);
        } catch (const headless::ScriptEnd&) {
        }
        fs::current_path(previous);
    }
    ASSERT_EQ(panel.size(), 1u);
    auto p = StartAtMenu();
    ASSERT_TRUE(p->Send("e"));
    EXPECT_TRUE(p->WaitFor(
        [&](const PtyProgram& q) { return static_cast<bool>(SameScreen(q, panel[0])); }, 2s))
        << SameScreen(*p, panel[0]).message();
}

TEST_F(Road, KeysTypedDuringTheMissingFilePanelFillTheKeyboardBufferAndNoMore) {
    // `k` and 20 Downs typed while the panel shows: the 15-key buffer keeps `k` and 14
    // Downs, so issue 11's menu opens with its bar on article 15 (the web page's browser
    // test types the same and must show the same).
    fs::remove(dir_ / "QLM-05.TXT");
    Cells expected{};
    {
        const fs::path previous = fs::current_path();
        fs::current_path(dir_);
        headless::HeadlessPc pc;
        app::Program program(pc.machine);
        std::vector<platform::PcKey> typed{Char('k')};
        typed.insert(typed.end(), 20, Ext(0x50));
        pc.host.onWait = [&](platform::Machine& m, uint32_t) {
            for (const platform::PcKey& key : typed) m.TypeKey(key);
            pc.host.onWait = nullptr;
        };
        pc.host.Type("xe").Then([&](platform::Machine& m) { expected = Snapshot(m); });
        try {
            app::Run(program);
        } catch (const headless::ScriptEnd&) {
        }
        fs::current_path(previous);
        EXPECT_NE(headless::RowText(pc.machine, 4).find(" Article Selection: 15 of 22 "),
                  std::string::npos)
            << headless::RowText(pc.machine, 4);
    }
    auto p = StartAtMenu();
    ASSERT_TRUE(p->Send("e"));
    ASSERT_TRUE(p->WaitForText("Quillmere #5 not in default directory", 2s)) << p->Screen();
    std::string keys = "k";
    for (int i = 0; i < 20; ++i) keys += "\x1b[B";
    ASSERT_TRUE(p->Send(keys));
    EXPECT_TRUE(p->WaitFor(
        [&](const PtyProgram& q) { return static_cast<bool>(SameScreen(q, expected)); }, 6s))
        << SameScreen(*p, expected).message();
    EXPECT_TRUE(p->ScreenContains(" Article Selection: 15 of 22 ")) << p->Screen();
}

TEST_F(Road, SynchronizedUpdateWrapsWholeScreensOnlyWhereTheTerminalKnowsIt) {
    constexpr std::string_view Begin = "\x1b[?2026h";
    constexpr std::string_view End = "\x1b[?2026l";
    auto p = StartAtMenu();
    ASSERT_TRUE(p->Send("b"));
    ASSERT_TRUE(p->WaitForText(" Article Selection: 1 of 18 ")) << p->Screen();
    // The terminal here does not report the mode: no frame is wrapped.
    std::size_t mark = p->Mark();
    ASSERT_TRUE(p->Send("\r"));
    ASSERT_TRUE(p->WaitForText("Esc-Return to menu")) << p->Screen();
    p->WaitSettled(100ms);
    EXPECT_EQ(p->BytesSince(mark).find(Begin), std::string::npos);
    // The terminal's answer to the start-up query: the mode is known (reset).
    ASSERT_TRUE(p->Send("\x1b[?2026;2$y"));
    p->WaitSettled(100ms);
    mark = p->Mark();
    ASSERT_TRUE(p->Send("\x1b[B"));  // a line move: small, one read, not wrapped
    p->WaitSettled(100ms);
    EXPECT_EQ(p->BytesSince(mark).find(Begin), std::string::npos);
    mark = p->Mark();
    ASSERT_TRUE(p->Send("\x1b"));  // back to the menu: the whole screen, wrapped
    ASSERT_TRUE(p->WaitForText(" Article Selection: 1 of 18 ")) << p->Screen();
    p->WaitSettled(100ms);
    std::string frame = p->BytesSince(mark);
    if (frame.starts_with("\x1b[c")) frame.erase(0, 3);  // the question that told the Esc
    EXPECT_EQ(frame.rfind(Begin, 0), 0u) << "the frame starts the update";
    EXPECT_NE(frame.find(End), std::string::npos);
}

}  // namespace
}  // namespace qm::e2e
