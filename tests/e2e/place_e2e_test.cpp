// The real program opened at a place and resumed where the reader stopped, on a
// pseudo-terminal: --open, --resume and the file that keeps the place, places that do not
// exist, alternate scroll in the pager alone, and the pager on 24 rows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/issue_catalogue.h"
#include "e2e/program_fixture.h"
#include "platform/cp437.h"
#include "support/file_lines.h"
#include "support/pty_harness.h"

namespace qm::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Title on row 2 of issue 11's article list; waiting for it there tells that list from the
// magazine menu and the pager.
constexpr std::string_view Issue11Header = " Quillmere #11 - Magazines ";

// The sample files hold CP437 bytes while the terminal's text is UTF-8, so expected text goes
// through here, byte by byte, before it is compared.
std::string Utf8(std::string_view cp437) {
    std::string out;
    for (const char c : cp437) out += platform::Cp437ToUtf8(static_cast<uint8_t>(c));
    return out;
}

// Each test gets fresh sample issues in `dir_` and a state directory of its own. `Start` runs the
// program on both, and `article4_` supplies the lines its pager has to show.
class PlaceTest : public ProgramTest {
  protected:
    PlaceTest() : ProgramTest(QM_BINARY) {
        // This replaces the whole environment list that every `Start` copies. XDG_STATE_HOME leads
        // the program to the directory `Kept` reads, so one test's place never reaches another.
        // `state_` is already set here, as members are initialised before the constructor's body.
        defaults_.env_set = {{"ESCDELAY", "10"}, {"XDG_STATE_HOME", state_.string()}};
    }

    void SetUp() override {
        ProgramTest::SetUp();
        // A skip in the base class returns only from its own SetUp, so without this check the
        // samples would be written for a program that is not built.
        if (IsSkipped()) return;
        WriteSamples(QM_SAMPLES, dir_);
        const catalogue::LineRange range = catalogue::IssueByLetter('K')->Article(4).range;
        const std::vector<std::string> file =
            testing::FileLines(testing::ReadBytes(dir_ / "QLM-11.TXT"));
        // The range counts the file's lines from 1 and includes both ends: 101 to 103 would take
        // `file[100]` to `file[102]`.
        for (int n = range.first; n <= range.last; ++n)
            article4_.push_back(file[static_cast<std::size_t>(n - 1)]);
    }

    // Returns without waiting for any screen, so the caller has to wait before it sends keys.
    // Standard error is captured for `Stderr`.
    std::unique_ptr<PtyProgram> Start(std::vector<std::string> args, int rows = 25) const {
        PtyOptions o = Options(80, rows);
        o.args = std::move(args);
        o.capture_stderr = true;
        return std::make_unique<PtyProgram>(o);
    }

    // Line `n` of article 4 of issue 11 as the pager shows it, from column 1.
    std::string PagerLine(int n) const {
        // The pager's left margin is five blanks. `n` counts from 1 within the article, not the
        // file, and is not checked against its length.
        return "     " + Utf8(article4_[static_cast<std::size_t>(n - 1)]);
    }
    // Two rows are compared because a single line, above all a blank one, could match at another
    // position. Line `n + 1` must exist, so `n` may be at most one less than the article's length.
    bool ShowsTopLine(const PtyProgram& p, int n) const {
        return p.Row(1).starts_with(PagerLine(n)) && p.Row(2).starts_with(PagerLine(n + 1));
    }

    // Esc from the pager up to the end of the program: exit code 0.
    static void LeaveFromPager(PtyProgram& p) {
        // Each Esc waits for the screen the one before it leads to: pager, article list, magazine
        // menu, exit.
        ASSERT_TRUE(p.Send("\x1b"));
        ASSERT_TRUE(p.WaitForRow(2, Issue11Header)) << p.Screen();
        ASSERT_TRUE(p.Send("\x1b"));
        ASSERT_TRUE(p.WaitForText(MenuTitle)) << p.Screen();
        ASSERT_TRUE(p.Send("\x1b"));
        const ExitStatus s = p.WaitExit();
        EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
        ExpectTerminalRestored(p);
    }

    // The whole file that keeps the place; a missing file reads as the empty string, just like an
    // empty one. Call it after the program has ended, when nothing more can be written.
    std::string Kept() const {
        std::ifstream in(state_ / "quillmere" / "place");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text;
    }

    // Must stay declared before `state_`, which takes its path during initialisation.
    qm::testing::TempDir stateDir_{false};
    const fs::path state_ = stateDir_.path();
    std::vector<std::string> article4_;
};

TEST_F(PlaceTest, OpenShowsTheLineAtTheTopAndKeepsNothingUnlessTheReaderMoves) {
    auto p = Start({"--open", "k/4/30"});
    ASSERT_TRUE(p->WaitFor([&](const PtyProgram& q) { return ShowsTopLine(q, 30); }))
        << p->Screen();
    EXPECT_TRUE(p->Row(25).find(" More  ") != std::string::npos) << p->Row(25);
    EXPECT_TRUE(ScrollBecomes(*p, true)) << "off in the pager";
    EXPECT_EQ(p->Bells(), 0);
    LeaveFromPager(*p);
    EXPECT_EQ(Kept(), "") << "kept the place opened, which the reader never moved from";
    EXPECT_FALSE(AlternateScroll(*p));
}

TEST_F(PlaceTest, ResumeAfterReadingShowsTheSameLineAgain) {
    {
        auto p = Start({});
        ASSERT_TRUE(p->WaitForText(Prompt)) << p->Screen();
        ASSERT_TRUE(p->Send("x"));
        ASSERT_TRUE(p->WaitForText(MenuTitle)) << p->Screen();
        EXPECT_FALSE(AlternateScroll(*p)) << "on at the magazine menu";
        ASSERT_TRUE(p->Send("k"));
        ASSERT_TRUE(p->WaitForRow(2, Issue11Header)) << p->Screen();
        // Three Downs move the selection from article 1 to article 4, and Enter opens it.
        ASSERT_TRUE(p->Send("\x1b[B\x1b[B\x1b[B\r"));
        ASSERT_TRUE(p->WaitFor([&](const PtyProgram& q) { return ShowsTopLine(q, 1); }))
            << p->Screen();
        EXPECT_TRUE(ScrollBecomes(*p, true));
        ASSERT_TRUE(p->Send("\x1b[6~\x1b[B\x1b[B"));  // PgDn, Down, Down: line 26 at the top
        ASSERT_TRUE(p->WaitFor([&](const PtyProgram& q) { return ShowsTopLine(q, 26); }))
            << p->Screen();
        LeaveFromPager(*p);
    }
    // Issue letter, article and the line at the top. PgDn moves 23 lines, so 1 + 23 + 2 gives 26.
    EXPECT_EQ(Kept(), "k/4/26\n");
    auto p = Start({"--resume"});
    ASSERT_TRUE(p->WaitFor([&](const PtyProgram& q) { return ShowsTopLine(q, 26); }))
        << p->Screen();
    LeaveFromPager(*p);
    // Resuming and leaving without a move keeps the same place.
    EXPECT_EQ(Kept(), "k/4/26\n");
}

TEST_F(PlaceTest, ResumeWithoutAPlaceKeptStartsAtTheTitle) {
    for (const char* kept : {"", "k/99/1\n", "\x1b[31mk/4\n", "garbage"}) {
        SCOPED_TRACE(kept);
        // A case without text writes no file. Nothing deletes the file between rounds, so such a
        // case stands for a missing file only while it comes first.
        if (*kept != '\0') {
            fs::create_directories(state_ / "quillmere");
            std::ofstream(state_ / "quillmere" / "place") << kept;
        }
        auto p = Start({"--resume"});
        ASSERT_TRUE(p->WaitForText(Prompt)) << p->Screen();
        ASSERT_TRUE(p->Send("x"));
        ASSERT_TRUE(p->WaitForText(MenuTitle)) << p->Screen();
        ASSERT_TRUE(p->Send("\x1b"));
        const ExitStatus s = p->WaitExit();
        EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
        // An unusable place is passed over without a message, unlike a bad --open, which ends the
        // program with exit code 2.
        EXPECT_EQ(p->Stderr(), "");
    }
}

TEST_F(PlaceTest, APlaceThatDoesNotExistIsRefusedWithExitCode2) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--open", "k/23"},
         "quillmere: --open 'k/23': issue k has 22 articles: there is no article 23\n"},
        {{"--open=m/1"},
         "quillmere: --open 'm/1': there is no issue \"m\": the issues are a to l\n"},
        {{"--open", "k/4/0"},
         "quillmere: --open 'k/4/0': a line is a number from 1, as in k/4/120\n"},
        {{"--open", "4"},
         "quillmere: --open '4': there is no issue \"4\": the issues are a to l\n"},
    };
    // No key is sent: the program has to end by itself, with exactly this message and without
    // leaving the alternate screen on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        auto p = Start(c.args);
        const ExitStatus s = p->WaitExit();
        EXPECT_TRUE(s.exited && s.code == 2) << ToString(s);
        EXPECT_EQ(p->Stderr(), c.error);
        EXPECT_FALSE(p->AltScreen());
    }
    auto p = Start({"--open", "k", "--resume"});
    const ExitStatus s = p->WaitExit();
    EXPECT_TRUE(s.exited && s.code == 2) << ToString(s);
    EXPECT_NE(p->Stderr().find("--open and --resume cannot go together"), std::string::npos)
        << p->Stderr();
}

TEST_F(PlaceTest, OpenAtAnIssueOrPastTheEndOrWithoutItsFile) {
    {
        // A capital letter names the issue as well, and a place without an article opens the
        // article list at its first entry.
        auto p = Start({"--open", "K"});
        ASSERT_TRUE(p->WaitForRow(4, " Article Selection: 1 of 22 ")) << p->Screen();
        EXPECT_FALSE(AlternateScroll(*p));
        ASSERT_TRUE(p->Send("\x1b"));
        ASSERT_TRUE(p->WaitForText(MenuTitle)) << p->Screen();
        ASSERT_TRUE(p->Send("\x1b"));
        EXPECT_TRUE(p->WaitExit().exited);
    }
    {
        auto p = Start({"--open", "k/4/99999"});
        // The last page is full, with 24 lines ending at the article's last: of 100 lines, the top
        // one would be 77. A line past the end lands there without a bell.
        const int lastTop = static_cast<int>(article4_.size()) - 23;
        ASSERT_TRUE(p->WaitFor([&](const PtyProgram& q) {
            return ShowsTopLine(q, lastTop) && q.Row(25).find("  End  ") != std::string::npos;
        })) << p->Screen();
        EXPECT_EQ(p->Bells(), 0);
        LeaveFromPager(*p);
    }
    // `article4_` was read during SetUp, and the directory is this test's own, so removing the
    // file disturbs nothing else.
    fs::remove(dir_ / "QLM-11.TXT");
    auto p = Start({"--open", "k/4/30"});
    ASSERT_TRUE(p->WaitForText(" Quillmere #11 not in default directory ")) << p->Screen();
    // No key is sent, so the message has to go away by itself. Both conditions are needed, as the
    // menu's title alone does not show that the message is gone.
    ASSERT_TRUE(p->WaitFor(
        [](const PtyProgram& q) {
            return q.ScreenContains(MenuTitle) && !q.ScreenContains("not in default directory");
        },
        6s))
        << p->Screen();
    ASSERT_TRUE(p->Send("\x1b"));
    const ExitStatus s = p->WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
}

// At 80x24 the pager shows every line of the page and its indicator: Begin, More, End.
TEST_F(PlaceTest, TwentyFourRowsKeepEveryLineAndTheIndicator) {
    auto p = Start({"--open", "k/4"}, 24);
    // Looks for the 24 lines from `top` anywhere on the screen, without their margin, so a line
    // may stand at any row or column.
    const auto everyLine = [&](const PtyProgram& q, int top) {
        for (int n = top; n < top + 24; ++n) {
            if (!q.ScreenContains(PagerLine(n).substr(5))) return false;
        }
        return true;
    };
    ASSERT_TRUE(p->WaitFor([&](const PtyProgram& q) {
        return everyLine(q, 1) && q.ScreenContains("Begin");
    })) << p->Screen();
    ASSERT_TRUE(p->Send("\x1b[6~"));
    ASSERT_TRUE(p->WaitFor([&](const PtyProgram& q) {
        // PgDn moves 23 lines here as on 25 rows, from 1 to 24, so the old bottom line becomes the
        // top one.
        return everyLine(q, 24) && q.ScreenContains("More");
    })) << p->Screen();
    std::cout << "[ measured ] 80x24, after PgDn:\n" << p->Screen();
    ASSERT_TRUE(p->Send("\x1b[F"));
    const int lastTop = static_cast<int>(article4_.size()) - 23;
    ASSERT_TRUE(p->WaitFor([&](const PtyProgram& q) {
        return everyLine(q, lastTop) && q.ScreenContains("End");
    })) << p->Screen();
    LeaveFromPager(*p);
}

}  // namespace
}  // namespace qm::e2e
