// The article selection menu: its screen, its moves and beeps, and the road into the pager
// and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_rig.h"
#include "app/article_menu.h"
#include "catalogue/issue_catalogue.h"
#include "console/keys.h"

namespace qm::testing {
namespace {

using app::MenuCursor;
using app::MoveMenuCursor;
using app::MoveResult;
using headless::CellAttr;
using headless::CellChar;
using headless::RowText;
namespace key = console::keycode;

// Each row runs MoveMenuCursor once on a cursor and compares both the returned result and the
// three fields. In every cursor of the table selected equals top + row - 1, for example 2 + 13 - 1
// = 14, so a new case must keep that sum. CannotAct and Ignored both leave the cursor as it was;
// only CannotAct stands for a beep.
TEST(MenuCursorMoves, FollowTheMoveTable) {
    struct Case {
        const char* name;
        int n;
        MenuCursor from;
        console::KeyCode key;
        MoveResult result;
        MenuCursor to;
    };
    // The window is 13 rows high, so its last top is n - 12: 8 for 20 articles, 4 for 16, 18 for
    // 30. End looks at top and not at the article: from {8, 11, 18} it cannot act although article
    // 18 is not the last. Home differs, since from {1, 5, 5} it still moves up to article 1.
    const std::vector<Case> cases = {
        {"Up on article 1 beeps", 20, {1, 1, 1}, key::Up, MoveResult::CannotAct, {1, 1, 1}},
        {"Home on article 1 beeps", 20, {1, 1, 1}, key::Home, MoveResult::CannotAct, {1, 1, 1}},
        {"Down moves the bar", 20, {1, 1, 1}, key::Down, MoveResult::Moved, {1, 2, 2}},
        {"Down from row 12 to 13", 20, {1, 12, 12}, key::Down, MoveResult::Moved, {1, 13, 13}},
        {"Down on row 13 scrolls", 20, {1, 13, 13}, key::Down, MoveResult::Moved, {2, 13, 14}},
        {"Down on article N beeps", 20, {8, 13, 20}, key::Down, MoveResult::CannotAct, {8, 13, 20}},
        {"Up on row 1 scrolls back", 20, {5, 1, 5}, key::Up, MoveResult::Moved, {4, 1, 4}},
        {"Up moves the bar", 20, {5, 3, 7}, key::Up, MoveResult::Moved, {5, 2, 6}},
        {"End from the start", 20, {1, 1, 1}, key::End, MoveResult::Moved, {8, 13, 20}},
        {"End at the end beeps", 20, {8, 13, 20}, key::End, MoveResult::CannotAct, {8, 13, 20}},
        {"End tests the window", 20, {8, 11, 18}, key::End, MoveResult::CannotAct, {8, 11, 18}},
        {"End with 16 articles", 16, {1, 1, 1}, key::End, MoveResult::Moved, {4, 13, 16}},
        {"Home from the end of 30", 30, {18, 13, 30}, key::Home, MoveResult::Moved, {1, 1, 1}},
        {"Home with the window at 1", 30, {1, 5, 5}, key::Home, MoveResult::Moved, {1, 1, 1}},
        {"PgDn is ignored", 20, {1, 1, 1}, key::PgDn, MoveResult::Ignored, {1, 1, 1}},
        {"a letter is ignored", 20, {3, 2, 4}, 'x', MoveResult::Ignored, {3, 2, 4}},
        {"no key", 20, {3, 2, 4}, key::None, MoveResult::Ignored, {3, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // MoveMenuCursor changes its argument, so the case's start is copied and the const table
        // stays intact.
        MenuCursor cursor = c.from;
        EXPECT_EQ(MoveMenuCursor(cursor, c.key, c.n), c.result);
        EXPECT_EQ(cursor.top, c.to.top);
        EXPECT_EQ(cursor.row, c.to.row);
        EXPECT_EQ(cursor.selected, c.to.selected);
    }
}

// What the article menu shows, read back from the screen.
struct MenuView {
    std::string header;      // row 2
    std::string countLine;   // row 4
    // Stays 0 when no row has the bar's attribute.
    int barRow = 0;          // window row (1-13) of the cyan-on-black bar
    std::string barText;     // columns 16-64 of that row
    std::string firstTitle;  // window row 1's title
};

// Rows and columns count from 1 and both ends are included. Each cell gives one raw character
// byte, unlike RowText, whose frame characters come out as UTF-8.
std::string Cols(const platform::Machine& m, int row, int from, int to) {
    std::string out;
    for (int col = from; col <= to; ++col) out += static_cast<char>(CellChar(m, col, row));
    return out;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

// Window row r lies on screen row r + 6, so the 13 rows are screen rows 7 to 19. The function also
// holds expectations of its own: a second bar, or a bar with a gap, fails the test that called it.
MenuView ReadMenu(const platform::Machine& m) {
    MenuView view;
    view.header = Trimmed(Cols(m, 2, 2, 79));
    view.countLine = Cols(m, 4, 2, 79);
    for (int r = 1; r <= 13; ++r) {
        // Column 16 alone decides whether a row has the bar; the loop below then demands the same
        // attribute up to column 64.
        if (CellAttr(m, 16, r + 6) == 0x03) {
            EXPECT_EQ(view.barRow, 0) << "one bar only";
            view.barRow = r;
            view.barText = Cols(m, r + 6, 16, 64);
            for (int col = 16; col <= 64; ++col) EXPECT_EQ(CellAttr(m, col, r + 6), 0x03);
        }
    }
    view.firstTitle = Trimmed(Cols(m, 7, 16, 64));
    return view;
}

// Builds the expected row 4 from column 2 to 79, the same stretch ReadMenu takes. For 1 of 22 the
// text with its outer spaces is 28 characters, so it starts at column 40 - 14 = 26.
std::string CountLine(int selected, int n) {
    const std::string text =
        " Article Selection: " + std::to_string(selected) + " of " + std::to_string(n) + " ";
    const int start = 40 - static_cast<int>(text.size()) / 2;
    std::string row(78, ' ');
    // Index 0 of the string is screen column 2, hence the subtraction: column 26 becomes index 24.
    row.replace(static_cast<std::size_t>(start - 2), text.size(), text);
    return row;
}

std::string Title(int issue, int article) {
    return std::string(catalogue::IssueByNumber(issue).Article(article).title);
}

// Opens `issue`'s menu, types `keys` one at a time, and reads the menu when it is idle.
struct Visit {
    // An empty file is enough to open the menu, as the titles come from the catalogue. The "x"
    // ends the title screen and is then ignored by the magazine menu, where the issue's letter
    // acts. Nothing runs yet; the constructor and Keys only queue script steps.
    explicit Visit(int issue) : number(issue) {
        rig.dir.Write(catalogue::IssueByNumber(issue).fileName, "");
        rig.script().Type("x").Type(std::string(1, catalogue::IssueByNumber(issue).letter));
    }
    Visit& Keys(std::initializer_list<platform::PcKey> keys) {
        for (const auto& k : keys) rig.script().Key(k);
        return *this;
    }
    MenuView Read() {
        MenuView view;
        // The callback fills a local by reference, which works because Run below calls it before
        // this method returns. After it the script is used up, and that ends the run while the
        // machine keeps its last screen for further checks.
        rig.script().Then([&](platform::Machine& m) { view = ReadMenu(m); });
        rig.Run();
        return view;
    }
    int number;
    AppRig rig;
};

TEST(ArticleMenu, EnteringShowsArticleOneHighlighted) {
    Visit visit(11);
    const MenuView view = visit.Read();
    const auto& m = visit.rig.machine();
    EXPECT_EQ(view.header, Trimmed(std::string(catalogue::IssueByNumber(11).headerLine)));
    EXPECT_EQ(CellAttr(m, 40, 2), 0x4F);
    EXPECT_EQ(view.countLine, CountLine(1, 22));
    EXPECT_EQ(CellAttr(m, 26, 4), 0x0E);
    EXPECT_EQ(view.barRow, 1);
    EXPECT_EQ(Trimmed(view.barText), Title(11, 1));
    // The bar begins two columns before the title, so columns 16 and 17 are blank.
    EXPECT_EQ(view.barText.substr(0, 2), "  ");
    // The panel: double frame in white on brown, titles from column 18.
    EXPECT_EQ(CellChar(m, 15, 6), 0xC9);
    EXPECT_EQ(CellChar(m, 65, 20), 0xBC);
    EXPECT_EQ(CellAttr(m, 15, 6), 0x6F);
    // Screen row 8 is window row 2, an article without the bar, so it shows the panel's normal
    // colours.
    EXPECT_EQ(Cols(m, 8, 18, 18 + Title(11, 2).size() - 1), Title(11, 2));
    EXPECT_EQ(CellAttr(m, 18, 8), 0x6F);
    EXPECT_EQ(CellAttr(m, 16, 8), 0x66);
    EXPECT_EQ(Trimmed(Cols(m, 24, 2, 79)), "<Esc> Magazine Selection Menu");
    EXPECT_EQ(CellAttr(m, 25, 24), 0x2F);
    EXPECT_EQ(CellChar(m, 1, 1), 0xC9);
    EXPECT_EQ(CellAttr(m, 1, 1), 0x03);
}

// Issue 1 has 20 articles, so End puts article 8 at the top and article 20 on row 13. Moving there
// makes no sound.
TEST(ArticleMenu, EndShowsTheLastThirteenWithTheBarOnTheLast) {
    Visit visit(1);
    const MenuView view = visit.Keys({Ext(ScanEnd)}).Read();
    EXPECT_EQ(view.barRow, 13);
    EXPECT_EQ(Trimmed(view.barText), Title(1, 20));
    EXPECT_EQ(view.firstTitle, Title(1, 8));
    EXPECT_EQ(view.countLine, CountLine(20, 20));
    EXPECT_TRUE(visit.rig.script().tones.empty());
}

// End gives top 8, row 13, and two Ups bring the bar to row 11, article 18, without scrolling. The
// window is still the last one, so the second End beeps instead of returning to article 20.
TEST(ArticleMenu, EndUpUpEndBeepsAndLeavesTheBar) {
    Visit visit(1);
    const MenuView view = visit.Keys({Ext(ScanEnd), Ext(ScanUp), Ext(ScanUp), Ext(ScanEnd)}).Read();
    EXPECT_EQ(view.barRow, 11);
    EXPECT_EQ(Trimmed(view.barText), Title(1, 18));
    EXPECT_EQ(view.countLine, CountLine(18, 20));
    const auto& tones = visit.rig.script().tones;
    ASSERT_EQ(tones.size(), 3u);
    // A beep is three events: 800 Hz, 600 Hz after 150 ms, and silence (0) after 250 ms. Times are
    // taken relative to the first event.
    EXPECT_EQ(tones[0].hz, 800u);
    EXPECT_EQ(tones[1], (headless::ToneEvent{tones[0].atMs + 150, 600}));
    EXPECT_EQ(tones[2], (headless::ToneEvent{tones[0].atMs + 250, 0}));
}

TEST(ArticleMenu, UpAndHomeOnArticleOneBeepWithoutMoving) {
    Visit visit(3);
    const MenuView view = visit.Keys({Ext(ScanUp), Ext(ScanHome)}).Read();
    EXPECT_EQ(view.barRow, 1);
    EXPECT_EQ(visit.rig.script().tones.size(), 6u) << "two full beeps";
    // Two beeps of 250 ms each are all that moves the host's clock in this run.
    EXPECT_EQ(visit.rig.script().nowMs, 500u);
}

TEST(ArticleMenu, HomeFromTheEndOfThirtyArticles) {
    Visit visit(8);
    const MenuView view = visit.Keys({Ext(ScanEnd), Ext(ScanHome)}).Read();
    EXPECT_EQ(view.barRow, 1);
    EXPECT_EQ(view.firstTitle, Title(8, 1));
    EXPECT_EQ(view.countLine, CountLine(1, 30));
}

// From article 1, twelve Downs bring the bar to row 13 and three more scroll the top from 1 to 4,
// reaching article 16. The sixteenth has nowhere to go, and its one beep accounts for the three
// tone events.
TEST(ArticleMenu, SixteenArticlesScrollByThreeOnly) {
    Visit visit(12);
    for (int i = 0; i < 15; ++i) visit.Keys({Ext(ScanDown)});
    const MenuView view = visit.Keys({Ext(ScanDown)}).Read();
    EXPECT_EQ(view.barRow, 13);
    EXPECT_EQ(view.firstTitle, Title(12, 4));
    EXPECT_EQ(view.countLine, CountLine(16, 16));
    EXPECT_EQ(visit.rig.script().tones.size(), 3u) << "the sixteenth Down beeps";
}

TEST(ArticleMenu, CountLineShrinksFromTenToNine) {
    Visit visit(2);
    for (int i = 0; i < 9; ++i) visit.Keys({Ext(ScanDown)});
    const MenuView view = visit.Keys({Ext(ScanUp)}).Read();
    EXPECT_EQ(view.countLine, CountLine(9, 18));
    // "10 of 18" makes a text of 29 characters in columns 26 to 54, "9 of 18" one of 28 in columns
    // 26 to 53. Column 54 must therefore be blanked, or the end of the longer text would stay.
    EXPECT_EQ(CellChar(visit.rig.machine(), 54, 4), ' ');
}

TEST(ArticleMenu, ShorterIssueLeavesTheLongerOnesTitlesUnseen) {
    AppRig rig;
    rig.dir.Write("QLM-08.TXT", "");
    rig.dir.Write("QLM-12.TXT", "");
    MenuView view;
    rig.script().Type("xh").Key(Esc).Type("l").Key(Ext(ScanEnd)).Then([&](platform::Machine& m) {
        view = ReadMenu(m);
    });
    rig.Run();
    // With 16 articles the last window starts at article 4, so no slot above 16 can come into
    // view.
    EXPECT_EQ(view.firstTitle, Title(12, 4));
    EXPECT_EQ(Trimmed(view.barText), Title(12, 16));
    const auto& slots = rig.program.titles.slots;
    // Loading issue 12 overwrites slots 1 to 16 only; the rest still hold issue 8's titles, and
    // the article count keeps them off the screen.
    for (int k = 17; k <= 30; ++k) EXPECT_EQ(std::string(slots[k].view()), Title(8, k));
}

TEST(ArticleMenu, LongestTitleFillsTheBar) {
    Visit visit(1);
    for (int i = 0; i < 10; ++i) visit.Keys({Ext(ScanDown)});
    const MenuView view = visit.Read();
    ASSERT_EQ(Title(1, 11).size(), 46u);
    // The bar is 49 columns wide: two blanks, the 46 characters of this title and one blank. A
    // longer title would not fit this layout.
    EXPECT_EQ(view.barText, "  " + Title(1, 11) + " ");
}

TEST(ArticleMenu, IgnoredKeysNeitherBeepNorMove) {
    Visit visit(4);
    // The single Down puts the bar on row 2 first, so that a key wrongly treated as Home or Up
    // would show.
    const MenuView view =
        visit.Keys({Ext(ScanDown), Ext(ScanPgDn), Ext(ScanPgUp), Char('q'), Ext(ScanF1)}).Read();
    EXPECT_EQ(view.barRow, 2);
    EXPECT_TRUE(visit.rig.script().tones.empty());
}

TEST(ArticleMenu, EnterReadsThePagerAndEscComesBackToTheSameArticle) {
    Visit visit(11);
    std::string pagerRow25;
    visit.Keys({Ext(ScanDown), Ext(ScanDown), Ext(ScanDown), Enter});
    // The pager's bottom row has to be caught here, before the Esc queued next brings the menu
    // back over it.
    visit.rig.script().Then([&](platform::Machine& m) { pagerRow25 = RowText(m, 25); });
    const MenuView view = visit.Keys({Esc}).Read();
    EXPECT_NE(pagerRow25.find("Esc-Return to menu"), std::string::npos);
    EXPECT_NE(pagerRow25.find("Begin"), std::string::npos);
    EXPECT_EQ(view.barRow, 4);
    EXPECT_EQ(view.countLine, CountLine(4, 22));
    // The Esc that left the pager must not remain as the last key once the menu is back.
    EXPECT_EQ(visit.rig.program.console.LastKey, key::None);
}

// The plain article that lies furthest into its file: its load reads the most fills.
struct FarArticle {
    int issue = 0, article = 0;
    catalogue::LineRange range{};
};
// Compares first lines with a strict "greater than", so of two articles starting equally far in,
// the earlier one in the catalogue is kept. Articles of other kinds are passed over.
FarArticle FurthestArticle() {
    FarArticle far;
    for (int i = 1; i <= catalogue::IssueCount; ++i) {
        const catalogue::Issue& issue = catalogue::IssueByNumber(i);
        for (int k = 1; k <= static_cast<int>(issue.ArticleCount()); ++k) {
            const catalogue::ArticleEntry& entry = issue.Article(k);
            if (entry.kind == catalogue::ArticleKind::PlainRange &&
                entry.range.first > far.range.first) {
                far = {i, k, entry.range};
            }
        }
    }
    return far;
}

// During a load that reads many fills the host gets its turns: a break ends the program
// there, and keys typed meanwhile act once the article shows.
TEST(ArticleMenu, LongLoadGivesTheHostItsTurns) {
    const FarArticle far = FurthestArticle();
    // The test means something only if the load is long, so it stops here should the catalogue no
    // longer have such an article.
    ASSERT_GT(far.range.first, 2000);
    std::string text;
    for (int n = 1; n <= far.range.last; ++n) {
        std::string line = "Line " + std::to_string(n);
        // Each line is filled with dots to 70 characters, 72 bytes with its line end. More than
        // 2000 first lines thus put over 140,000 bytes before the article.
        line.resize(70, '.');
        text += line + "\r\n";
    }
    struct Case {
        const char* name;
        bool breakDuringLoad;
        int code;  // -1: the script ran out with the program still running
    } cases[] = {
        {"a break during the load ends the program", true, 255},
        {"Esc typed during the load returns from the pager", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        const catalogue::Issue& issue = catalogue::IssueByNumber(far.issue);
        rig.dir.Write(issue.fileName, text);
        rig.script().Type("x").Type(std::string(1, issue.letter));
        // The bar starts on article 1, so article k takes k - 1 Downs.
        for (int k = 1; k < far.article; ++k) rig.script().Key(Ext(ScanDown));
        rig.script().Key(Enter);
        MenuView view;
        if (c.breakDuringLoad) {
            rig.script().BreakWhileBusy();
        } else {
            // The Esc is typed ahead of the pager's first read. It must wait in the queue through
            // the load and then close the pager, so that ReadMenu finds the article menu.
            rig.script().TypeAhead({Esc}).Then([&](platform::Machine& m) { view = ReadMenu(m); });
        }
        const RunResult result = rig.Run();
        // Shows that the load really gave up turns; without any, neither case would have tested a
        // key or break during loading.
        EXPECT_GT(rig.script().busyTurns, 0u);
        if (c.breakDuringLoad) {
            EXPECT_TRUE(result.ended);
            EXPECT_EQ(result.code, c.code);
            EXPECT_EQ(result.report, "");
        } else {
            EXPECT_FALSE(result.ended);
            // The count line proves that the Esc went back one level only and that the chosen
            // article is still selected.
            EXPECT_EQ(view.countLine,
                      CountLine(far.article, static_cast<int>(issue.ArticleCount())));
        }
    }
}

}  // namespace
}  // namespace qm::testing
