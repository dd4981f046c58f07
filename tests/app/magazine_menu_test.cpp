// The program's run and the magazine selection menu, on the headless host.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/app_rig.h"
#include "app/magazine_menu.h"
#include "catalogue/issue_catalogue.h"
#include "headless/headless_host.h"
#include "platform/scan_codes.h"

namespace qm::testing {
namespace {

using headless::CellAttr;
using headless::CellChar;
using headless::RowText;

// Row 17's right half ends with issue 12's invented label, padded to the half's 27.
std::string Row17() {
    // The right half covers columns 44 to 70. Padding counts bytes, so the label must be plain
    // single-byte text for the row to stay 80 cells wide; one longer than 17 characters would be
    // cut off.
    std::string half = "<L> #12 - " + std::string(catalogue::IssueByNumber(12).themeLabel);
    half.resize(27, ' ');
    return "║        <F> #6  - Computers & Robots      " + half + "         ║";
}

// Entry 0 is screen row 1. The strings are UTF-8, as RowText returns them, so each frame character
// takes three bytes and byte offsets run ahead of columns.
std::array<std::string, 25> ExpectedMenu() {
    return {
        "╔═══════════════════════ Quillmere Magazine Selection ═════════════════════════╗",
        "║                                                                              ║",
        "║                                                                              ║",
        "║                                                                              ║",
        "║                                                                              ║",
        "║                                                                              ║",
        "║        <A> #1  - Premier Issue           <G> #7  - Happy Holidays            ║",
        "║                                                                              ║",
        "║        <B> #2  - Summer Reading          <H> #8  - True Crime                ║",
        "║                                                                              ║",
        "║        <C> #3  - Books About Books       <I> #9  - Time Travel               ║",
        "║                                                                              ║",
        "║        <D> #4  - Hooray For Hollywood    <J> #10 - Earth Day 1990            ║",
        "║                                                                              ║",
        "║        <E> #5  - Halloween 1989          <K> #11 - Magazines                 ║",
        "║                                                                              ║",
        Row17(),
        "║                                                                              ║",
        "║                                                                              ║",
        "║                                                                              ║",
        "║                                                                              ║",
        "║                                                                              ║",
        "║                                                                              ║",
        "║                                                                              ║",
        "╚════════════════════════════ <Esc> Return to DOS ═════════════════════════════╝",
    };
}

// The attribute each cell of the menu screen must have.
uint8_t ExpectedMenuAttr(int col, int row) {
    // The title and the way out lie on the frame's own rows, so they must be tested before the
    // frame. Column 40 of row 1 is 0x4F, column 20 of the same row 0x03.
    if (row == 1 && col >= 25 && col <= 54) return 0x4F;              // white on red title
    if (row == 25 && col >= 30 && col <= 50) return 0x2F;             // white on green way out
    if (row == 1 || row == 25 || col == 1 || col == 80) return 0x03;  // cyan frame
    // The six menu lines are on the odd rows 7 to 17. Columns 10 to 70 are the 61 cells that one
    // MenuLine fills, blanks between the halves included.
    if (row >= 7 && row <= 17 && row % 2 == 1 && col >= 10 && col <= 70) return 0x0E;
    return 0x00;  // the screen clear in black on black
}

// Compares all 25 rows of text first and then all 2000 attributes, so a failure tells wrong
// characters from wrong colours.
void ExpectMenuScreen(const platform::Machine& m) {
    const auto rows = ExpectedMenu();
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(RowText(m, row), rows[row - 1]) << "row " << row;
    int wrong = 0;
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            // The count goes up only on a mismatch, because && stops at the first false operand.
            // The first five mismatches are reported and fail the test; later ones are passed over
            // to keep the output short.
            if (CellAttr(m, col, row) != ExpectedMenuAttr(col, row) && wrong++ < 5) {
                ADD_FAILURE() << "attribute at column " << col << ", row " << row << ": "
                              << int(CellAttr(m, col, row));
            }
        }
    }
}

// Looks at the title row only. That tells the menu from the other screens, but not from the menu
// with the missing-issue panel on it, as the panel leaves row 1 alone.
bool ShowsMenu(const platform::Machine& m) {
    return RowText(m, 1) == ExpectedMenu()[0];
}

TEST(MagazineMenu, MenuLinesAreComposedFromTheCatalogue) {
    const auto rows = ExpectedMenu();
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(app::MenuLine(k).size(), 61u);
        // Each row starts with the frame's "║" (three bytes) and eight spaces.
        EXPECT_EQ(std::string(app::MenuLine(k).view()), rows[4 + 2 * k].substr(3 + 8, 61));
    }
}

TEST(MagazineMenu, DrawsTheMenuCellForCellAfterTheTitleScreen) {
    AppRig rig;
    bool checked = false;
    rig.script().Type("x").Then([&](platform::Machine& m) {
        ExpectMenuScreen(m);
        checked = true;
    });
    const RunResult result = rig.Run();
    // Nothing in the script ends the program, so the run stops when the keys are used up. The flag
    // makes sure that the callback's checks took place at all.
    EXPECT_FALSE(result.ended);
    EXPECT_TRUE(checked);
}

TEST(MagazineMenu, EscEndsWithLightGreyClearScreenAndStandardCursor) {
    struct Case {
        platform::AdapterKind adapter;
        uint8_t start, end;
    };
    for (const Case c :
         {Case{platform::AdapterKind::Vga, 6, 7}, Case{platform::AdapterKind::Cga, 6, 7},
          Case{platform::AdapterKind::Monochrome, 12, 13}}) {
        SCOPED_TRACE(static_cast<int>(c.adapter));
        AppRig rig(c.adapter);
        rig.script().Key(Esc);  // ends the title screen and then acts at the menu
        const RunResult result = rig.Run();
        // The checks below describe the state after a regular shut-down, so the case stops here if
        // the program did not end by itself.
        ASSERT_TRUE(result.ended);
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(rig.program.console.text.TextAttr(), 0x07);
        EXPECT_EQ(rig.machine().cursor().startLine, c.start);
        EXPECT_EQ(rig.machine().cursor().endLine, c.end);
        EXPECT_TRUE(rig.machine().cursor().Visible());
        for (int row = 1; row <= 25; ++row) {
            for (int col = 1; col <= 80; ++col) {
                // ASSERT stops at the first wrong cell instead of reporting up to 2000 of them.
                ASSERT_EQ(CellChar(rig.machine(), col, row), ' ');
                ASSERT_EQ(CellAttr(rig.machine(), col, row), 0x07);
            }
        }
    }
}

// The break comes while the menu waits for a key. Unlike Esc it skips the shut-down, so the screen
// and the hidden cursor stay as the menu left them.
TEST(MagazineMenu, BreakEndsWith255WithoutShutDown) {
    AppRig rig;
    rig.script().Type("x").Break();
    const RunResult result = rig.Run();
    ASSERT_TRUE(result.ended);
    EXPECT_EQ(result.code, 255);
    EXPECT_FALSE(rig.machine().cursor().Visible());  // the cursor stays hidden
    EXPECT_TRUE(ShowsMenu(rig.machine()));           // the screen is not cleared
}

// The title screen does not act on the break itself. The program goes on, draws the menu and ends
// when that first asks for a key, which is why the menu is on the screen at the end.
TEST(MagazineMenu, BreakAtTheTitleScreenEndsAtTheMenusFirstRead) {
    AppRig rig;
    rig.script().Break();
    const RunResult result = rig.Run();
    ASSERT_TRUE(result.ended);
    EXPECT_EQ(result.code, 255);
    EXPECT_TRUE(ShowsMenu(rig.machine()));
}

// Which issue's article menu a key opens, told by the header line on row 2.
std::string OpenedIssue(AppRig& rig, platform::PcKey key) {
    // The "x" ends the title screen and the menu then ignores it, so only `key` can open
    // something. If the program ends before the callback runs, the result is an empty string; if
    // nothing opens, it is the magazine menu's own row 2.
    std::string header;
    rig.script().Type("x").Key(key).Then([&](platform::Machine& m) { header = RowText(m, 2); });
    rig.Run();
    return header;
}

// Centres the header as the article menu does and adds the frame. A header of 20 characters starts
// at column 30 and ends at 49, leaving 28 blanks before it and 30 after it, 78 cells in all
// between the frame characters.
std::string HeaderRow(int issue) {
    const std::string_view header = catalogue::IssueByNumber(issue).headerLine;
    const int length = static_cast<int>(header.size());
    const int start = 40 - length / 2;
    return "║" + std::string(static_cast<std::size_t>(start - 2), ' ') + std::string(header) +
           std::string(static_cast<std::size_t>(79 - (start + length - 1)), ' ') + "║";
}

TEST(MagazineMenu, LettersAndExtendedKeysChooseIssues) {
    struct Case {
        const char* name;
        platform::PcKey key;
        int issue;  // 0: nothing opens
    };
    // An extended key has character 0, and its scan code is then read as if it were a letter. Up
    // is 0x48, "H", so it opens issue 8, and Ctrl+F4 is 0x61, "a", for issue 1. Down is 0x50, "P",
    // which is past "L" and does nothing.
    const std::vector<Case> cases = {
        {"a", Char('a'), 1},          {"A", Char('A'), 1},       {"l", Char('l'), 12},
        {"K", Char('K'), 11},         {"Up", Ext(ScanUp), 8},    {"Home", Ext(ScanHome), 7},
        {"PgUp", Ext(ScanPgUp), 9},   {"Left", Ext(0x4B), 11},   {"F7", Ext(0x41), 1},
        {"F10", Ext(0x44), 4},        {"Ctrl+F4", Ext(0x61), 1}, {"Ctrl+F10", Ext(0x67), 7},
        {"Alt+F1", Ext(0x68), 8},     {"Alt+F5", Ext(0x6C), 12}, {"Down", Ext(ScanDown), 0},
        {"Right", Ext(ScanRight), 0}, {"End", Ext(ScanEnd), 0},  {"PgDn", Ext(ScanPgDn), 0},
        {"F1", Ext(ScanF1), 0},       {"Del", Ext(0x53), 0},     {"m", Char('m'), 0},
        {"digit", Char('1'), 0},      {"Enter", Enter, 0},       {"Ctrl+C", Char(3), 0},
        {"Space", Char(' '), 0},      {"Backspace", Char(8), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppRig rig;
        // All twelve files exist, so no key can fail for want of a file, and a key that should be
        // ignored would show itself by opening an issue.
        for (int n = 1; n <= 12; ++n) rig.dir.Write(catalogue::IssueByNumber(n).fileName, "");
        const std::string header = OpenedIssue(rig, c.key);
        if (c.issue == 0) {
            EXPECT_TRUE(ShowsMenu(rig.machine()));
            EXPECT_TRUE(rig.script().tones.empty()) << "swallowed keys make no sound";
        } else {
            EXPECT_EQ(header, HeaderRow(c.issue));
        }
    }
}

TEST(MagazineMenu, EveryPcKeyActsAsTheManualSays) {
    // Every key of the PC keyboard in each of its columns, at the menu: what it does is
    // what the manual's list says (letters A-L, the extended keys whose scan code reads as
    // one, Esc and what reads as Esc); every other key is ignored.
    using platform::Column;
    using platform::KeyName;
    struct Acts {
        KeyName key;
        Column column;
        int issue;  // -1: quits
    };
    // Lists only the keys that act. A key and column not found here are expected to do nothing, so
    // a new key binding needs an entry.
    std::vector<Acts> manual = {
        // Esc, Ctrl+[ (character 1Bh), and Alt+] (scan code 1Bh, read as Esc).
        {KeyName::Esc, Column::Normal, -1},       {KeyName::Esc, Column::Shift, -1},
        {KeyName::Esc, Column::Ctrl, -1},         {KeyName::LeftBracket, Column::Ctrl, -1},
        {KeyName::RightBracket, Column::Alt, -1}, {KeyName::F7, Column::Normal, 1},
        {KeyName::F8, Column::Normal, 2},         {KeyName::F9, Column::Normal, 3},
        {KeyName::F10, Column::Normal, 4},        {KeyName::PadMinus, Column::Alt, 10},
    };
    const KeyName letters[] = {KeyName::A, KeyName::B, KeyName::C, KeyName::D,
                               KeyName::E, KeyName::F, KeyName::G, KeyName::H,
                               KeyName::I, KeyName::J, KeyName::K, KeyName::L};
    // Shift gives the capital letter, which chooses the same issue. The array starts at 0, so
    // issue 1 takes letters[0].
    for (int n = 1; n <= 12; ++n) {
        manual.push_back({letters[n - 1], Column::Normal, n});
        manual.push_back({letters[n - 1], Column::Shift, n});
    }
    // Home, Up, PgUp and Left with or without Shift, the keypad's too.
    for (const auto& [keys, issue] : {std::pair{std::array{KeyName::Home, KeyName::Pad7}, 7},
                                      std::pair{std::array{KeyName::Up, KeyName::Pad8}, 8},
                                      std::pair{std::array{KeyName::PgUp, KeyName::Pad9}, 9},
                                      std::pair{std::array{KeyName::Left, KeyName::Pad4}, 11}}) {
        manual.push_back({keys[0], Column::Normal, issue});
        manual.push_back({keys[0], Column::Shift, issue});
        // The keypad key is entered for Shift only. Any code the keyboard table gives it in the
        // Normal column is therefore expected to be ignored.
        manual.push_back({keys[1], Column::Shift, issue});
    }
    const KeyName fKeys[] = {KeyName::F1, KeyName::F2, KeyName::F3, KeyName::F4, KeyName::F5,
                             KeyName::F6, KeyName::F7, KeyName::F8, KeyName::F9, KeyName::F10};
    // Ctrl+F4 to Ctrl+F10 have scan codes 0x61 to 0x67, "a" to "g", for issues 1 to 7. Alt+F1 to
    // Alt+F5 follow with 0x68 to 0x6C, "h" to "l", for issues 8 to 12. Hence f - 3 and f + 7.
    for (int f = 4; f <= 10; ++f) manual.push_back({fKeys[f - 1], Column::Ctrl, f - 3});
    for (int f = 1; f <= 5; ++f) manual.push_back({fKeys[f - 1], Column::Alt, f + 7});

    for (const platform::KeyRow& row : platform::Keyboard) {
        for (const Column column : {Column::Normal, Column::Shift, Column::Ctrl, Column::Alt}) {
            const platform::PcCode code = row.In(column);
            // A key without a code in this column sends nothing, so there is nothing to type.
            if (code.Empty()) continue;
            // 0 means ignored and holds unless an entry matches both key and column.
            int expected = 0;
            for (const Acts& a : manual) {
                if (a.key == row.key && a.column == column) expected = a.issue;
            }
            SCOPED_TRACE(::testing::Message() << "key " << static_cast<int>(row.key) << ", column "
                                              << static_cast<int>(column) << ": "
                                              << int{code.character} << "/" << int{code.scan});
            // Every key gets a new program and directory, so no screen or state carries over from
            // the key before.
            AppRig rig;
            for (int n = 1; n <= 12; ++n) rig.dir.Write(catalogue::IssueByNumber(n).fileName, "");
            std::string header;
            bool menu = false;
            rig.script()
                .Type("x")
                .Key(platform::PcKey{code.character, code.scan})
                .Then([&](platform::Machine& m) {
                    header = RowText(m, 2);
                    menu = ShowsMenu(m);
                });
            const RunResult result = rig.Run();
            if (expected == -1) {
                // A quitting key ends the program before the callback can run, so the result is
                // checked instead of the screen. Code 0 also tells it from a break, which gives
                // 255.
                EXPECT_TRUE(result.ended && result.code == 0);
            } else if (expected == 0) {
                EXPECT_TRUE(menu) << "row 2: " << header;
            } else {
                EXPECT_EQ(header, HeaderRow(expected));
            }
        }
    }
}

// The file is written in lower case and must be found on a host whose own file system tells the
// cases apart.
TEST(MagazineMenu, FileNamesAreFoundWithoutRegardToCase) {
    AppRig rig;
    rig.dir.Write("qlm-03.txt", "");
    EXPECT_EQ(OpenedIssue(rig, Char('c')), HeaderRow(3));
}

// The presence test asks only whether the name exists, not whether it can be read as a file. The
// second name shows that an absent entry is still reported as such.
TEST(MagazineMenu, ADirectoryWithTheNamePassesThePresenceTest) {
    AppRig rig;
    std::filesystem::create_directory(rig.dir.path() / "QLM-05.TXT");
    EXPECT_TRUE(app::FilePresent(rig.machine(), "QLM-05.TXT"));
    EXPECT_FALSE(app::FilePresent(rig.machine(), "QLM-06.TXT"));
}

TEST(MagazineMenu, MissingIssueShowsThePanelForThreeSecondsEachTime) {
    AppRig rig;
    std::vector<std::string> panels;
    // The host calls this when the program waits, the moment the panel is on the screen. By the
    // time the script's next step runs the menu has been redrawn, so the panel can be examined
    // only here.
    rig.script().onWait = [&](platform::Machine& m, uint32_t ms) {
        EXPECT_EQ(ms, 3000u);
        EXPECT_EQ(CellChar(m, 10, 15), 0xC9);  // ╔ of the double frame
        EXPECT_EQ(CellChar(m, 70, 19), 0xBC);  // ╝
        panels.push_back(RowText(m, 17));
        // The panel covers rows 15-19 in white on red; the menu stays visible elsewhere.
        EXPECT_EQ(CellAttr(m, 10, 15), 0x4F);
        // Column 40 of row 18 is inside the panel, while row 13 is a menu line above it that must
        // keep its own colour.
        EXPECT_EQ(CellAttr(m, 40, 18), 0x4F);
        EXPECT_EQ(CellAttr(m, 40, 13), 0x0E);
    };
    bool menuBack = false;
    // Two "e" keys ask for issue 5 twice. The directory is empty, so each one must bring up the
    // panel again.
    rig.script().Type("x").Type("ee").Then([&](platform::Machine& m) { menuBack = ShowsMenu(m); });
    rig.Run();
    ASSERT_EQ(panels.size(), 2u);
    const std::string message = " Quillmere #5 not in default directory ";  // columns 21-59
    // The panel's frame is at columns 10 and 70. Inside it the 39 characters of the message have
    // ten blanks on either side, and the outer characters at columns 1 and 80 belong to the menu's
    // frame behind.
    EXPECT_EQ(panels[0], "║" + std::string(8, ' ') + "║" + std::string(10, ' ') + message +
                             std::string(10, ' ') + "║" + std::string(9, ' ') + "║");
    EXPECT_EQ(panels[0], panels[1]);
    // Both waits of 3000 ms add up on the host's clock, and nothing else in the run takes time.
    EXPECT_EQ(rig.script().nowMs, 6000u);
    EXPECT_TRUE(menuBack);
}

TEST(MagazineMenu, KeyTypedDuringThePanelActsOnTheRedrawnMenu) {
    AppRig rig;
    rig.dir.Write("QLM-02.TXT", "");
    std::string header;
    // Issue 1 is missing, so "a" starts the three-second panel, and "b" arrives while it shows.
    // The key must not be thrown away: once the menu is back it opens issue 2, whose file exists.
    rig.script().Type("x").Type("a").TypeAhead({Char('b')}).Then([&](platform::Machine& m) {
        header = RowText(m, 2);
    });
    rig.Run();
    EXPECT_EQ(header, HeaderRow(2));
}

TEST(MagazineMenu, TheKeyThatEndsTheTitleScreenIsTheMenusFirstKey) {
    AppRig rig;
    rig.dir.Write("QLM-07.TXT", "");
    EXPECT_EQ(OpenedIssue(rig, Char('g')), HeaderRow(7)) << "a second g re-enters nothing";
    AppRig first;
    first.dir.Write("QLM-07.TXT", "");
    std::string header;
    // Here no "x" comes first. The single "g" ends the title screen, stays queued, and is read
    // again by the menu, where it opens issue 7.
    first.script().Type("g").Then([&](platform::Machine& m) { header = RowText(m, 2); });
    first.Run();
    EXPECT_EQ(header, HeaderRow(7));
}

TEST(MagazineMenu, EscInAnArticleMenuReturnsAndASecondQuickEscEnds) {
    AppRig rig;
    rig.dir.Write("QLM-01.ASC", "");
    bool back = false;
    // The first "a" both ends the title screen and opens issue 1, and the Esc after it returns to
    // the magazine menu. After the second "a" two Escs are waiting together: one leaves the
    // article menu, and the other must survive the redraw to end the program with code 0.
    rig.script()
        .Type("a")
        .Key(Esc)
        .Then([&](platform::Machine& m) { back = ShowsMenu(m); })
        .Type("a")
        .TypeAhead({Esc, Esc});
    const RunResult result = rig.Run();
    EXPECT_TRUE(back);
    ASSERT_TRUE(result.ended);
    EXPECT_EQ(result.code, 0);
}

}  // namespace
}  // namespace qm::testing
