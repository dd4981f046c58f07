// The narration of the program's own screens on the headless host: every screen of the road
// of one request, the moves of the menus and the pager, the missing-file message, the
// loading message and a failure report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "narration/narrated_run.h"
#include "platform/cp437.h"
#include "support/file_lines.h"

namespace qm::testing {
namespace {

using platform::PcKey;
using Lines = std::vector<std::string>;

const PcKey Esc{27, 0x01}, Enter{13, 0x1C}, Space{' ', 0x39}, Down{0, 0x50}, Up{0, 0x48},
    PgDn{0, 0x51}, PgUp{0, 0x49}, Home{0, 0x47}, End{0, 0x4F};
PcKey Letter(char c) {
    return {static_cast<uint8_t>(c), 0};
}

std::string Show(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += "  [" + line + "]\n";
    return text;
}

// Lines `first` to `last` of issue 11's sample file as a listener hears them: without the
// pager's indent and its frame characters, in UTF-8; with `blanks`, an empty line for each blank
// one (a scroll tells them), else without them (a new screen tells only rows with text).
Lines ArticleLines(int first, int last, bool blanks) {
    const std::vector<std::string> file = FileLines(samples::SampleIssueText(11));
    Lines lines;
    for (int n = first; n <= last; ++n) {
        // Frame characters (─ ═) are left out, and so is a line with no letter ("* * *").
        std::string line;
        for (const char c : file[static_cast<std::size_t>(n - 1)]) {
            if (c != '\xC4' && c != '\xCD') line += c;
        }
        const auto letter = std::find_if(line.begin(), line.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0;
        });
        if (letter == line.end()) line.clear();
        line.erase(0, line.find_first_not_of(' '));
        line.erase(line.find_last_not_of(' ') + 1);
        if (line.empty() && !blanks) continue;
        std::string utf8;
        for (const char c : line) utf8 += platform::Cp437ToUtf8(static_cast<uint8_t>(c));
        lines.push_back(utf8);
    }
    return lines;
}

Lines Join(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Lines TitleScreen = {"Quillmere  # 12",
                           "C>_",
                           "Programming  Edited",
                           "by  by",
                           "Tobias Wren  Marguerite Vale",
                           "Press any key when ready"};
const Lines MagazineMenu = {
    "Quillmere Magazine Selection",
    "<A> #1 - Premier Issue  <G> #7 - Happy Holidays",
    "<B> #2 - Summer Reading  <H> #8 - True Crime",
    "<C> #3 - Books About Books  <I> #9 - Time Travel",
    "<D> #4 - Hooray For Hollywood  <J> #10 - Earth Day 1990",
    "<E> #5 - Halloween 1989  <K> #11 - Magazines",
    "<F> #6 - Computers & Robots  <L> #12 - Pruett & Van Hoek",
    "<Esc> Return to DOS",
};
// Issue 11's article menu with article `selected` (1-13) highlighted in the first window.
Lines ArticleMenu(int selected) {
    const Lines titles = {"Important Quillmere Info",
                          "Distribution Directory",
                          "Editorial",
                          "What's News",
                          "Good Reading Periodically",
                          "Awards",
                          "Recent Science Fiction Releases",
                          "Magazines",
                          "Featured Author: Everett Caine",
                          "1989 Bestsellers",
                          "Walter Penhallow's Box Scores",
                          "According to Marjorie Keck",
                          "Recent Mystery Releases"};
    Lines lines = {"Quillmere #11 - Magazines",
                   "Article Selection: " + std::to_string(selected) + " of 22"};
    for (int i = 1; i <= 13; ++i)
        lines.push_back((i == selected ? "selected: " : "") +
                        titles[static_cast<std::size_t>(i - 1)]);
    lines.push_back("<Esc> Magazine Selection Menu");
    return lines;
}
const std::string PagerHelp = "↑-Up ↓-Down PgUp PgDn Home-Top End-Bottom Esc-Return to menu";

// Each key of the road of one request, and what is told after it until the program waits.
TEST(Narration, TellsEachScreenOfTheRoad) {
    struct Step {
        const char* what;
        PcKey key;
        Lines told;
    };
    // Article 4 is lines 178-321; its first page is lines 178-201, PgDn shows 201-224.
    const std::vector<Step> road = {
        {"Space: the magazine menu, whole", Space, MagazineMenu},
        {"k: the article menu, whole, with its bar", Letter('k'), ArticleMenu(1)},
        {"Down: the count and the entry the bar moved to",
         Down,
         {"Article Selection: 2 of 22", "selected: Distribution Directory"}},
        {"Down", Down, {"Article Selection: 3 of 22", "selected: Editorial"}},
        {"Down: article 4 named", Down, {"Article Selection: 4 of 22", "selected: What's News"}},
        {"Enter: the loading message, then the first page whole", Enter,
         Join(Join({"Looking For Article"}, ArticleLines(178, 201, false)),
              {PagerHelp + "  Begin"})},
        {"PgDn: the new page's 23 lines and the indicator", PgDn,
         Join(ArticleLines(202, 224, true), {"More"})},
        {"Esc: the article menu again, article 4 still chosen", Esc, ArticleMenu(4)},
        {"Esc: the magazine menu", Esc, MagazineMenu},
        {"Esc: the cleared screen says nothing", Esc, {}},
    };
    NarratedRun run;
    for (const Step& step : road) run.Key(step.key);
    ASSERT_EQ(run.Run(), 0);
    ASSERT_EQ(run.told.size(), road.size() + 1);
    EXPECT_EQ(run.told[0], TitleScreen) << Show(run.told[0]);
    for (std::size_t i = 0; i < road.size(); ++i) {
        EXPECT_EQ(run.told[i + 1], road[i].told) << road[i].what << ", told:\n"
                                                 << Show(run.told[i + 1]);
    }
}

// Moves from a starting point: what the last key tells.
struct Move {
    const char* what;
    std::vector<PcKey> keys;  // from the title screen; the last one is the move
    Lines told;
};
// Names each case by what it moves, in the test list and in a failure.
void PrintTo(const Move& move, std::ostream* os) {
    *os << move.what;
}

class NarratedMoves : public ::testing::TestWithParam<Move> {};

TEST_P(NarratedMoves, TellOnlyWhatChanged) {
    const Move& move = GetParam();
    NarratedRun run;
    for (const PcKey& key : move.keys) run.Key(key);
    run.Run();
    ASSERT_EQ(run.told.size(), move.keys.size() + 1);
    EXPECT_EQ(run.told.back(), move.told) << move.what << ", told:\n" << Show(run.told.back());
}

std::vector<PcKey> ToArticleMenu(std::vector<PcKey> then) {
    std::vector<PcKey> keys = {Space, Letter('k')};
    keys.insert(keys.end(), then.begin(), then.end());
    return keys;
}
std::vector<PcKey> Times(int n, PcKey key) {
    return std::vector<PcKey>(static_cast<std::size_t>(n), key);
}
std::vector<PcKey> Then(std::vector<PcKey> a, const std::vector<PcKey>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    MenusAndPager, NarratedMoves,
    ::testing::Values(
        Move{"Down on the window's last row scrolls the list: the entry that came in is chosen",
             ToArticleMenu(Times(13, Down)),
             {"Article Selection: 14 of 22", "selected: According to Simon Greaves"}},
        Move{"Up on the window's first row scrolls it back",
             ToArticleMenu(Then(Times(13, Down), Times(13, Up))),
             {"Article Selection: 1 of 22", "selected: Important Quillmere Info"}},
        Move{"End: the bar on the last article, and the entries that came into view",
             ToArticleMenu({End}),
             {"Article Selection: 22 of 22", "According to Simon Greaves", "Rotten Rejections",
              "The Rowena Birch Awards Nominations", "Two By Hector Quayle", "Random Reviews",
              "A Few Good Looking May Releases", "#1 Fan", "Back Issues",
              "selected: Selected Shorts"}},
        Move{"Up on article 1 beeps and tells nothing", ToArticleMenu({Up}), {}},
        Move{"a key the menu ignores tells nothing", ToArticleMenu({Letter('x')}), {}},
        Move{"Down in the pager from its first page: the new bottom line and the indicator",
             ToArticleMenu(Then(Times(3, Down), {Enter, Down})),
             Join(ArticleLines(202, 202, true), {"More"})},
        Move{"Down in the pager: one new line",
             ToArticleMenu(Then(Times(3, Down), {Enter, Down, Down})),
             ArticleLines(203, 203, true)},
        Move{"Up in the pager: the new top line",
             ToArticleMenu(Then(Times(3, Down), {Enter, PgDn, Up})), ArticleLines(200, 200, true)},
        Move{"PgUp: the page above, and the indicator",
             ToArticleMenu(Then(Times(3, Down), {Enter, PgDn, PgUp})),
             Join(ArticleLines(178, 200, true), {"Begin"})},
        Move{"End in the pager: a new screen, told whole",
             ToArticleMenu(Then(Times(3, Down), {Enter, End})),
             Join(ArticleLines(298, 321, false), {PagerHelp + "  End"})},
        Move{"Home at the top of the pager beeps and tells nothing",
             ToArticleMenu(Then(Times(3, Down), {Enter, Home})),
             {}}));

TEST(Narration, TellsTheMissingFileMessageAndTheMenuComingBack) {
    NarratedRun run;
    std::filesystem::remove(run.dir.path() / "QLM-03.TXT");
    run.Key(Space).Key(Letter('c'));
    run.Run();
    ASSERT_EQ(run.told.size(), 3u);
    // The message, and after its three seconds the two menu lines it covered.
    EXPECT_EQ(run.told[2], (Lines{"Quillmere #3 not in default directory",
                                  "<E> #5 - Halloween 1989  <K> #11 - Magazines",
                                  "<F> #6 - Computers & Robots  <L> #12 - Pruett & Van Hoek"}))
        << Show(run.told[2]);
}

TEST(Narration, TellsTheLoadingMessageAndNotTheFailureLineNoOneSees) {
    NarratedRun run;
    run.files.failOpen = platform::dos::FileNotFound;
    run.Key(Space).Key(Letter('k')).Key(Enter);
    ASSERT_EQ(run.Run(), 2);
    ASSERT_TRUE(run.report.starts_with("Runtime error 002 at ")) << run.report;
    // The failure line as DOS writes it at the cursor: in the cells' own colours, the
    // black on black of the loader's clear, so the screen shows nothing new. The hosts
    // give the line a way of its own (the line host prints it, the page tells it).
    for (std::size_t i = 0; i + 2 < run.report.size(); ++i)
        run.machine.Store8(platform::ColourSegment, static_cast<uint16_t>(i * 2),
                           static_cast<uint8_t>(run.report[i]));
    run.Watch(run.machine);
    EXPECT_EQ(run.told.back(), (Lines{"Looking For Article"})) << Show(run.told.back());
    // Where the line shows (light grey, as after the clear of a shell), it is told.
    for (std::size_t i = 0; i + 2 < run.report.size(); ++i)
        run.machine.Store8(platform::ColourSegment, static_cast<uint16_t>(i * 2 + 1), 0x07);
    run.Watch(run.machine);
    EXPECT_EQ(run.told.back(),
              (Lines{"Looking For Article", run.report.substr(0, run.report.size() - 2)}))
        << Show(run.told.back());
}

}  // namespace
}  // namespace qm::testing
