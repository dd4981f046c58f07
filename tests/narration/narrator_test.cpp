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
#include "narration/place_words.h"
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
        // Frame characters (─ ═) are left out, and so are symbols beside them; a line of
        // symbols alone ("* * *") is told.
        std::string line;
        bool framed = false;
        for (const char c : file[static_cast<std::size_t>(n - 1)]) {
            const bool frame = c == '\xC4' || c == '\xCD';
            framed = framed || frame;
            if (!frame) line += c;
        }
        const auto letter = std::find_if(line.begin(), line.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0;
        });
        if (letter == line.end() && framed) line.clear();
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

// The two credits are read column by column, each column's rows together.
const Lines TitleScreen = {"Quillmere  # 12",
                           "C>_",
                           "Programming",
                           "by",
                           "Tobias Wren",
                           "Edited",
                           "by",
                           "Marguerite Vale",
                           "Press any key when ready"};
// The menu's two columns one after the other; a number of one digit is followed by two
// blanks on the screen, and is told so.
const Lines MagazineMenu = {
    "Quillmere Magazine Selection",   "<A> #1  - Premier Issue",
    "<B> #2  - Summer Reading",       "<C> #3  - Books About Books",
    "<D> #4  - Hooray For Hollywood", "<E> #5  - Halloween 1989",
    "<F> #6  - Computers & Robots",   "<G> #7  - Happy Holidays",
    "<H> #8  - True Crime",           "<I> #9  - Time Travel",
    "<J> #10 - Earth Day 1990",       "<K> #11 - Magazines",
    "<L> #12 - Pruett & Van Hoek",    "<Esc> Return to DOS",
};
// Issue 11's article menu with article `selected` (1-13) highlighted in the first window:
// the chosen entry first, then its position.
Lines ArticleMenu(int selected) {
    const Lines titles = {"Important Quillmere Info",
                          "Distribution Directory",
                          "Editorial",
                          "What's News",
                          "Good Reading Periodically",
                          "Awards",
                          "Recent Science Fiction Releases",
                          "Magazines",
                          "Featured Author:  Everett Caine",
                          "1989 Bestsellers",
                          "Walter Penhallow's Box Scores",
                          "According to Marjorie Keck",
                          "Recent Mystery Releases"};
    Lines lines = {"Quillmere #11 - Magazines",
                   "Article Selection: " + std::to_string(selected) + " of 22"};
    for (int i = 1; i <= 13; ++i) {
        lines.push_back(titles[static_cast<std::size_t>(i - 1)] +
                        (i == selected ? ", " + std::to_string(i) + " of 22" : ""));
    }
    lines.push_back("<Esc> Magazine Selection Menu");
    return lines;
}
const std::string PagerHelp = "↑-Up  ↓-Down  PgUp  PgDn  Home-Top  End-Bottom  Esc-Return to menu";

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
        {"Down: the entry the bar moved to, then its position (the count line says no more)",
         Down,
         {"Distribution Directory, 2 of 22"}},
        {"Down", Down, {"Editorial, 3 of 22"}},
        {"Down: article 4 named", Down, {"What's News, 4 of 22"}},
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
        Move{"Down on the window's last row scrolls the list: the entry that came in, alone",
             ToArticleMenu(Times(13, Down)),
             {"According to Simon Greaves, 14 of 22"}},
        Move{"Up on the window's first row scrolls it back",
             ToArticleMenu(Then(Times(13, Down), Times(13, Up))),
             {"Important Quillmere Info, 1 of 22"}},
        Move{"End: the last article, not the entries that came into view",
             ToArticleMenu({End}),
             {"Selected Shorts, 22 of 22"}},
        Move{"Home from a scrolled list: the first article, not the list",
             ToArticleMenu(Then(Times(15, Down), {Home})),
             {"Important Quillmere Info, 1 of 22"}},
        Move{"Home within the window",
             ToArticleMenu(Then(Times(3, Down), {Home})),
             {"Important Quillmere Info, 1 of 22"}},
        Move{"Up on article 1 beeps and tells nothing", ToArticleMenu({Up}), {}},
        Move{"a key the menu ignores tells nothing", ToArticleMenu({Letter('x')}), {}},
        Move{"the where-am-I key changes nothing on the magazine menu", {Space, Letter('=')}, {}},
        Move{"nor on the article menu", ToArticleMenu({Letter('=')}), {}},
        Move{"nor in the pager", ToArticleMenu(Then(Times(3, Down), {Enter, Letter('=')})), {}},
        Move{"Down in the pager from its first page: the new bottom line and the indicator",
             ToArticleMenu(Then(Times(3, Down), {Enter, Down})),
             Join(ArticleLines(202, 202, true), {"More"})},
        Move{"Down onto a blank line as the indicator changes: \"blank\", then the indicator",
             ToArticleMenu({Enter, Down}),
             {"blank", "More"}},
        Move{"Down in the pager: one new line",
             ToArticleMenu(Then(Times(3, Down), {Enter, Down, Down, Down})),
             ArticleLines(204, 204, true)},
        Move{"Down in the pager onto a blank line: \"blank\"",
             ToArticleMenu(Then(Times(3, Down), {Enter, Down, Down})),
             {"blank"}},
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

Lines Where(const platform::Place& place) {
    narration::Telling telling;
    narration::TellWhere(place, telling);
    Lines lines;
    for (std::size_t i = 0; i < telling.Count(); ++i) lines.emplace_back(telling.Line(i));
    return lines;
}

// The answer to the where-am-I key at each screen, from the place the program says.
TEST(Narration, TheWhereAmIKeySaysThePlaceOfEachScreen) {
    struct Case {
        const char* what;
        std::vector<PcKey> keys;
        Lines told;
    };
    const std::vector<PcKey> pager = ToArticleMenu(Then(Times(3, Down), {Enter}));
    const std::vector<Case> cases = {
        {"the title", {}, {"Title screen"}},
        {"the magazine menu", {Space}, {"Magazine menu, 12 issues"}},
        {"the article menu: the menu and the chosen entry",
         ToArticleMenu(Times(3, Down)),
         {"Quillmere #11 - Magazines, article menu", "What's News, 4 of 22"}},
        // Article 4 is lines 178-321 of the file: 144 lines.
        {"the pager's first page",
         pager,
         {"Quillmere #11 - Magazines", "What's News, 4 of 22", "Lines 1 to 24 of 144, 16%"}},
        {"a page further",
         Then(pager, {PgDn}),
         {"Quillmere #11 - Magazines", "What's News, 4 of 22", "Lines 24 to 47 of 144, 32%"}},
        {"the end",
         Then(pager, {End}),
         {"Quillmere #11 - Magazines", "What's News, 4 of 22", "Lines 121 to 144 of 144, 100%"}},
        {"the key itself moves nothing",
         Then(pager, {Down, Letter('=')}),
         {"Quillmere #11 - Magazines", "What's News, 4 of 22", "Lines 2 to 25 of 144, 17%"}},
    };
    for (const Case& c : cases) {
        NarratedRun run;
        for (const PcKey& key : c.keys) run.Key(key);
        run.Run();
        EXPECT_EQ(Where(run.machine.place()), c.told) << c.what;
    }
    EXPECT_EQ(Where(platform::Place{}), Lines{}) << "before the first screen";
}

// A beep tells the edge the key met: the word the hosts say with the bell.
TEST(Narration, ABeepSaysTheEdgeTheKeyMet) {
    struct Case {
        const char* what;
        std::vector<PcKey> keys;  // the last one beeps
        std::string word;
    };
    const std::vector<PcKey> pager = ToArticleMenu(Then(Times(3, Down), {Enter}));
    const std::vector<PcKey> pagerEnd = Then(pager, {End});
    const std::vector<Case> cases = {
        {"Up on the first article", ToArticleMenu({Up}), "first"},
        {"Home on the first article", ToArticleMenu({Home}), "first"},
        {"Down on the last article", ToArticleMenu({End, Down}), "last"},
        {"End with the last window shown", ToArticleMenu({End, Up, End}), "last"},
        {"Up at the top of the pager", Then(pager, {Up}), "top"},
        {"PgUp at the top", Then(pager, {PgUp}), "top"},
        {"Home at the top", Then(pager, {Home}), "top"},
        {"Down at the end", Then(pagerEnd, {Down}), "end"},
        {"PgDn at the end", Then(pagerEnd, {PgDn}), "end"},
        {"End at the end", Then(pagerEnd, {End}), "end"},
    };
    for (const Case& c : cases) {
        NarratedRun run;
        std::vector<std::string> words;
        // The word is read as the tone starts, where the hosts read it.
        run.host.onTone = [&](platform::Machine& m, uint32_t hz) {
            if (hz > 0) words.emplace_back(narration::EdgeWord(m.place(), m.lastKeyRead()));
        };
        for (const PcKey& key : c.keys) run.Key(key);
        run.Run();
        ASSERT_FALSE(words.empty()) << c.what << ": no beep";
        EXPECT_EQ(words.front(), c.word) << c.what;
    }
    platform::Place menu;
    menu.screen = platform::PlaceScreen::MagazineMenu;
    EXPECT_EQ(narration::EdgeWord(menu, Up), "") << "a beep elsewhere has no word";
    platform::Place pagerPlace;
    pagerPlace.screen = platform::PlaceScreen::Pager;
    EXPECT_EQ(narration::EdgeWord(pagerPlace, Letter('x')), "") << "nor after a letter";
}

TEST(Narration, TellsTheMissingFileMessageAndTheMenuComingBack) {
    NarratedRun run;
    std::filesystem::remove(run.dir.path() / "QLM-03.TXT");
    run.Key(Space).Key(Letter('c'));
    run.Run();
    ASSERT_EQ(run.told.size(), 3u);
    // The message, and after its three seconds the two menu lines it covered.
    EXPECT_EQ(run.told[2], (Lines{"Quillmere #3 not in default directory",
                                  "<E> #5  - Halloween 1989", "<F> #6  - Computers & Robots",
                                  "<K> #11 - Magazines", "<L> #12 - Pruett & Van Hoek"}))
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
