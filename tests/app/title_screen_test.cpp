// The title screen: band, picture, credits and prompt, and the key it leaves queued.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/app_rig.h"
#include "app/title_screen.h"
#include "catalogue/issue_catalogue.h"
#include "platform/display.h"

namespace qm::testing {
namespace {

using headless::CellAttr;
using headless::RowText;

// The picture as it must read on rows 7-20, columns 21-59.
constexpr std::array<const char*, 14> PictureRows = {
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
};

// Its attributes, in hex, one screen row a line.
// clang-format off
constexpr std::array<const char*, 14> PictureAttrs = {
    "0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 08 08 08 08 08 08 08",
    "0F 0F 0F 0F 0F 0F 0F 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 0F 0F 08 08 08 08 08 08 08",
    "0F 0F 0F 0F 0F 0F 0F 07 07 0A 0A 8A 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 07 07 78 07 0F 0F 08 08 08 08 08 08 08",
    "0F 0F 0F 0F 0F 0F 0F 07 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 07 07 07 07 0F 0F 08 08 08 08 08 08 08",
    "0F 0F 0F 0F 0F 0F 0F 07 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 07 07 07 07 0F 0F 08 08 08 08 08 08 08",
    "0F 0F 0F 0F 0F 0F 0F 07 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 07 07 70 07 0F 0F 08 08 08 08 08 08 08",
    "0F 0F 0F 0F 0F 0F 0F 07 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 07 07 70 07 0F 0F 08 08 08 08 08 08 08",
    "0F 0F 0F 0F 0F 0F 0F 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 77 07 0F 0F 08 08 08 08 08 08 08",
    "0F 0F 0F 0F 0F 0F 0F 0F 7F 7F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 7F 7F 0F 0F 0F 08 08 08 08 08 08 08",
    "0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F",
    "0F 0F 07 07 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 08 04 08 0F",
    "0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 0F",
    "0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 07 08 04 08 0F",
    "0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F",
};
// clang-format on

// Columns `from` to `to` of a UTF-8 row of 80 characters.
std::string Columns(const std::string& row, int from, int to) {
    // Works by characters and not by bytes, because the box and block characters of a row take
    // several bytes each in UTF-8.
    std::string out;
    int col = 0;
    for (std::size_t i = 0; i < row.size();) {
        const auto lead = static_cast<unsigned char>(row[i]);
        // The first byte gives the length of the character: below 80h one byte, below E0h two,
        // below F0h three, otherwise four. A '█' is E2 96 88, so it takes three bytes and still
        // counts as one column.
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Counted before the comparison, which makes the columns 1-based and includes both `from`
        // and `to`.
        ++col;
        if (col >= from && col <= to) out += row.substr(i, n);
        i += n;
    }
    return out;
}

// Draws the title screen once for each test and leaves the machine as it stood when the screen
// returned, so the tests only look at memory and the key queue.
class TitleScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The step after the key is a trap: it runs only if the program waits again once 'q' has
        // been delivered. The title screen has to return on the first key.
        rig.script().Type("q").Then([&](platform::Machine&) { FAIL() << "nothing may poll"; });
        rig.RunWith([&] {
            // Starts from black on black, so text written without the title screen choosing its
            // own colours would be invisible and fail the attribute checks.
            rig.program.console.text.SetTextColor(0);
            rig.program.console.text.SetTextBackground(0);
            app::TitleScreen(rig.program.console);
        });
    }
    AppRig rig;
};

TEST_F(TitleScreenTest, PictureMatchesCellForCell) {
    // Index 0 of both tables is screen row 7, hence r + 7 throughout.
    for (int r = 0; r < 14; ++r) {
        SCOPED_TRACE(r + 7);
        EXPECT_EQ(Columns(RowText(rig.machine(), r + 7), 21, 59), PictureRows[r]);
        std::istringstream hex(PictureAttrs[r]);
        for (int col = 21; col <= 59; ++col) {
            // An unsigned and not a uint8_t: a stream would read a single character into a uint8_t
            // instead of a hex number.
            unsigned attr = 0;
            hex >> std::hex >> attr;
            // Stops at the first wrong cell, so a shifted row does not report every column after
            // it.
            ASSERT_EQ(CellAttr(rig.machine(), col, r + 7), attr) << "column " << col;
        }
    }
}

TEST_F(TitleScreenTest, BandCreditsAndPrompt) {
    const auto& m = rig.machine();
    for (int row = 1; row <= 3; ++row) {
        // 11h is blue on blue. Columns 1 and 80 are checked to show that the band spans the full
        // width.
        EXPECT_EQ(CellAttr(m, 1, row), 0x11) << "blue band";
        EXPECT_EQ(CellAttr(m, 80, row), 0x11);
    }
    EXPECT_EQ(Columns(RowText(m, 2), 27, 52), " Q u i l l m e r e   # 12 ");
    EXPECT_EQ(CellAttr(m, 27, 2), 0x1E);
    EXPECT_EQ(Columns(RowText(m, 10), 3, 19), "   Programming   ");
    EXPECT_EQ(Columns(RowText(m, 11), 3, 19), "       by        ");
    const std::string programmer = Columns(RowText(m, 12), 3, 19);
    EXPECT_NE(programmer.find(catalogue::ProgrammerName), std::string::npos);
    // The name must not touch either edge of its box, so the first and last of the 17 columns are
    // spaces.
    EXPECT_EQ(programmer.front(), ' ');
    EXPECT_EQ(programmer.back(), ' ');
    // Both ends of the box are checked, columns 3 and 19, for white on green (2Fh).
    EXPECT_EQ(CellAttr(m, 3, 12), 0x2F);
    EXPECT_EQ(CellAttr(m, 19, 12), 0x2F);
    EXPECT_EQ(Columns(RowText(m, 10), 60, 77), "      Edited      ");
    EXPECT_EQ(Columns(RowText(m, 11), 60, 77), "        by        ");
    EXPECT_NE(Columns(RowText(m, 12), 60, 77).find(catalogue::EditorName), std::string::npos);
    EXPECT_EQ(CellAttr(m, 77, 12), 0x4F);
    // The cell just right of the red box is still 00h, so the box ends at column 77 and is 18
    // columns wide.
    EXPECT_EQ(CellAttr(m, 78, 12), 0x00);
    EXPECT_EQ(Columns(RowText(m, 25), 27, 52), " Press any key when ready ");
    EXPECT_EQ(CellAttr(m, 27, 25), 0x6F);
    // Likewise the prompt's box begins at column 27 and not before.
    EXPECT_EQ(CellAttr(m, 26, 25), 0x00);
}

TEST_F(TitleScreenTest, TheKeyStaysQueued) {
    // The title screen waits for a key without taking it from the queue; whatever runs next can
    // still read it.
    ASSERT_EQ(rig.machine().keyboard().Size(), 1u);
    EXPECT_EQ(rig.machine().keyboard().Front().character, 'q');
}

TEST(TitleScreen, CreditLinesCentreTheNameBetweenSpaces) {
    // 17 - 2 leaves 15 spaces, 7 before the name and 8 after: the odd one goes to the right. "Abc"
    // in 18 columns divides the same way.
    EXPECT_EQ(app::CreditLine("Ab", 17).view(), "       Ab        ");
    EXPECT_EQ(app::CreditLine("Abc", 18).view(), "       Abc        ");
    EXPECT_EQ(app::CreditLine(catalogue::ProgrammerName, 17).size(), 17u);
    EXPECT_EQ(app::CreditLine(catalogue::EditorName, 18).size(), 18u);
    // Two less than the widths of 17 and 18, so that at least one space remains on each side of
    // the name.
    EXPECT_LE(catalogue::ProgrammerName.size(), 15u);
    EXPECT_LE(catalogue::EditorName.size(), 16u);
}

TEST(TitleScreen, ThePicturedCursorAloneBlinksOnTheHostsClock) {
    // Samples the blink phase at chosen moments of the virtual clock while the prompt waits, then
    // looks through the whole screen for cells that blink.
    AppRig rig;
    std::vector<std::pair<uint64_t, bool>> phases;  // virtual ms, the blink phase
    const auto seen = [&](platform::Machine&) {
        phases.emplace_back(rig.script().nowMs, rig.script().blink.on);
    };
    // The first change a whole half period (267 ms) after the screen is shown, then one
    // every half period while the prompt waits.
    rig.script().Then(seen).Pass(200).Then(seen).Pass(100).Then(seen).Pass(267).Then(seen);
    // The last sample is taken before the key goes in, as 'q' ends the title screen.
    rig.script().Pass(267).Then(seen).Key(Char('q'));
    rig.RunWith([&] { app::TitleScreen(rig.program.console); });
    // The phase changes at 267, 534 and 801 ms. So 200 is still on, 300 is off, 567 is on again
    // and 834 is off.
    const std::vector<std::pair<uint64_t, bool>> expected = {
        {0, true}, {200, true}, {300, false}, {567, true}, {834, false}};
    EXPECT_EQ(phases, expected);
    for (int row = 1; row <= platform::ScreenRows; ++row) {
        for (int col = 1; col <= platform::ScreenColumns; ++col) {
            // Column 32 of row 9 is the '_' after "C>", whose attribute 8Ah has the blink bit,
            // 80h, set. Any other cell with that bit would fail here.
            EXPECT_EQ(platform::CellBlinks(headless::CellChar(rig.machine(), col, row),
                                           CellAttr(rig.machine(), col, row), false),
                      col == 32 && row == 9)
                << col << "," << row;
        }
    }
}

TEST(TitleScreen, KeysTypedEarlyDoNotShortenTheDrawing) {
    AppRig rig;
    rig.script().Key(Char('z'));
    // Placed straight in the keyboard queue, so a key is already waiting while the screen is
    // drawn.
    rig.machine().TypeKey(Char('z'));  // typed before the program started
    rig.RunWith([&] { app::TitleScreen(rig.program.console); });
    // The prompt and the picture's bottom row, PictureRows[13] on row 20, must both be there;
    // drawing cut short by the waiting key would leave them out.
    EXPECT_EQ(Columns(RowText(rig.machine(), 25), 27, 52), " Press any key when ready ");
    EXPECT_EQ(Columns(RowText(rig.machine(), 20), 21, 59), PictureRows[13]);
}

}  // namespace
}  // namespace qm::testing
