// A long run of random keys through the whole program on the headless host, across every
// level of the sample issues, with the screen checked against the soak model after every
// key: the exact magazine menu, the article menu's bar, titles and count line for its
// cursor, the pager's 24 lines and indicator for its top line, the missing-file message,
// one beep for each key that cannot act, and one level ended by each Esc.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <iostream>
#include <string>

#include "app/article_menu.h"
#include "app/program.h"
#include "headless/headless_host.h"
#include "platform/cp437.h"
#include "sample_issues.h"
#include "soak/soak_model.h"
#include "support/sanitized.h"
#include "support/temp_dir.h"

namespace qm::soak {
namespace {

using qm::testing::Sanitized;

// 100,000 keys take seconds in a release build; the sanitizers make each several times
// slower, so CI's sanitizer build soaks a share of them.
constexpr int SoakKeys = Sanitized ? 40'000 : 100'000;

std::string Utf8Row(const std::array<uint8_t, Cols * Rows>& chars, int row) {
    std::string out;
    for (int col = 1; col <= Cols; ++col) out += platform::Cp437ToUtf8(chars[Screen::At(col, row)]);
    return out;
}

// Describes how the machine's screen differs from `want` ("" when it does not), comparing
// all cells, or only row 25 from column 27 for the title screen's prompt.
std::string Differences(const platform::Machine& m, const Screen& want, bool promptOnly) {
    Screen got;
    for (int row = 1; row <= Rows; ++row) {
        for (int col = 1; col <= Cols; ++col) {
            got.chars[Screen::At(col, row)] = headless::CellChar(m, col, row);
            got.attrs[Screen::At(col, row)] = headless::CellAttr(m, col, row);
        }
    }
    for (int row = promptOnly ? 25 : 1; row <= Rows; ++row) {
        for (int col = promptOnly ? 27 : 1; col <= (promptOnly ? 52 : Cols); ++col) {
            const std::size_t i = Screen::At(col, row);
            if (got.chars[i] == want.chars[i] && got.attrs[i] == want.attrs[i]) continue;
            char where[96];
            std::snprintf(where, sizeof where,
                          "cell %d,%d: char %02Xh attr %02Xh, expected char %02Xh attr %02Xh\n",
                          col, row, got.chars[i], got.attrs[i], want.chars[i], want.attrs[i]);
            return where + ("row " + std::to_string(row) + " is\n[" + Utf8Row(got.chars, row) +
                            "]\nexpected\n[" + Utf8Row(want.chars, row) + "]");
        }
    }
    return "";
}

struct SoakStats {
    int keys = 0;
    int runs = 0;
    int beeps = 0;
    int loads = 0;
    int missing = 0;
    int escapes = 0;
    int maxDepth = 0;
    std::array<int, 5> atLevel{};  // keys sent at each level
};

// Describes how the place the machine keeps differs from where the model stands ("" when
// it does not): the screen, the issue and article, the pager's lines and the menus' entries,
// each entry checked against the cells it names.
std::string PlaceDifferences(const platform::Machine& m, const Model& model) {
    const platform::Place& place = m.place();
    const auto cell = [&](int column, int row) {  // 0-based, as the place counts
        return static_cast<char>(headless::CellChar(m, column + 1, row + 1));
    };
    switch (model.level()) {
        case Level::Title:
            if (place.screen != platform::PlaceScreen::Title) return "the place is not the title";
            return "";
        case Level::Magazine:
            if (place.screen != platform::PlaceScreen::MagazineMenu)
                return "the place is not the magazine menu";
            if (place.entryCount != 12) return "the magazine menu's place has not 12 entries";
            for (std::size_t i = 0; i < place.entryCount; ++i) {
                const platform::PlaceEntry& e = place.entries[i];
                // "<A> #1  - Premier Issue": the theme from the entry's eleventh column.
                const catalogue::Issue& issue = catalogue::IssueByNumber(e.entry);
                if (cell(e.column, e.row) != '<' || cell(e.column + 1, e.row) != issue.letter ||
                    cell(e.column + 10, e.row) != issue.themeLabel[0] ||
                    e.width < 10 + issue.themeLabel.size() || e.column + e.width > 80)
                    return "the magazine menu's entry " + std::to_string(e.entry) +
                           " is not where its place says";
            }
            return "";
        case Level::Articles:
        case Level::Pager:
            break;
        case Level::Ended:
            return "";
    }
    const catalogue::Issue& issue = catalogue::IssueByNumber(model.issue());
    const bool pager = model.level() == Level::Pager;
    if (place.screen != (pager ? platform::PlaceScreen::Pager : platform::PlaceScreen::ArticleMenu))
        return std::string("the place is not the ") + LevelName(model.level());
    if (place.issueLetter != issue.letter || place.issueNumber != issue.number ||
        place.issueName.view() != issue.themeLabel || place.articleCount != issue.ArticleCount())
        return "the place names another issue";
    const auto article = static_cast<std::size_t>(model.selected());
    if (place.article != article || place.articleTitle.view() != issue.Article(article).title)
        return "the place names article " + std::to_string(place.article);
    if (pager) {
        if (place.firstLine != model.pagerTop() || place.lastLine != model.pagerTop() + 23 ||
            place.lineCount != model.count() || place.entryCount != 0)
            return "the pager's place says lines " + std::to_string(place.firstLine) + "-" +
                   std::to_string(place.lastLine) + " of " + std::to_string(place.lineCount);
        return "";
    }
    if (place.chosen != article || place.entryCount != app::ListWindowRows)
        return "the article menu's place has not its bar and 13 entries";
    for (std::size_t r = 0; r < place.entryCount; ++r) {
        const platform::PlaceEntry& e = place.entries[r];
        const std::string_view title = issue.Article(e.entry).title;
        if (e.entry != model.top() + static_cast<int>(r) || e.row != 6 + r || e.column != 15 ||
            e.width != 49 || cell(e.column + 2, e.row) != title[0])
            return "the article menu's entry on window row " + std::to_string(r + 1) +
                   " is not where its place says";
    }
    return "";
}

class HeadlessSoak {
  public:
    HeadlessSoak(const std::filesystem::path& dir, uint64_t seed)
        : dir_(dir), model_(dir), random_{seed} {}

    // Runs until `keys` random keys are sent, then Esc up to the end of the program.
    void Run(int keys) {
        target_ = keys;
        while (!failed_ && !finished_) OneProgramRun();
    }
    bool failed() const { return failed_; }
    const SoakStats& stats() const { return stats_; }

  private:
    void Fail(const std::string& what) {
        if (failed_) return;
        failed_ = true;
        std::string recent;
        for (const std::string& k : history_) recent += k + " ";
        ADD_FAILURE() << "after key " << stats_.keys << " (" << model_.Describe() << ")\n"
                      << what << "\nlast keys: " << recent;
    }

    void OneProgramRun() {
        headless::HeadlessPc pc;
        app::Program program(pc.machine);
        model_.Restart();
        ++stats_.runs;
        int beeps = 0;
        int panel = 0;  // the issue whose missing-file message is due
        std::function<void(platform::Machine&)> step = [&](platform::Machine& m) {
            Verify(m, pc.host, beeps);
            if (failed_) return;
            if (model_.level() == Level::Magazine && random_.Below(150) == 0) TogglePresence();
            const bool closing = stats_.keys >= target_;
            const Key& key = closing ? keys::Esc : ChooseKey(random_, model_, true);
            ++stats_.atLevel[static_cast<std::size_t>(model_.level())];
            const Level before = model_.level();
            const Effect effect = model_.Apply(key);
            ++stats_.keys;
            history_.push_back(std::string(key.name) + "@" + LevelName(before));
            if (history_.size() > 24) history_.pop_front();
            if (key.character == 27 && before != Level::Title) ++stats_.escapes;
            if (effect.beep) {
                ++beeps;
                ++stats_.beeps;
            }
            if (effect.missingIssue != 0) {
                panel = effect.missingIssue;
                ++stats_.missing;
            }
            if (before == Level::Articles && model_.level() == Level::Pager) ++stats_.loads;
            // One Esc ends exactly one level.
            if (key.character == 27) {
                const bool oneUp =
                    (before == Level::Pager && model_.level() == Level::Articles) ||
                    (before == Level::Articles && model_.level() == Level::Magazine) ||
                    ((before == Level::Magazine || before == Level::Title) &&
                     model_.level() == Level::Ended);
                if (!oneUp) return Fail("the model's Esc did not end one level");
            }
            pc.host.Key(platform::PcKey{key.character, key.scan});
            if (!effect.exit) pc.host.Then(step);
        };
        pc.host.onWait = [&](platform::Machine& m, uint32_t ms) {
            if (ms != 3000 || failed_) return;
            if (panel == 0) return Fail("a three-second wait without a missing issue");
            const std::string d = Differences(m, model_.ExpectedMissing(panel), false);
            if (!d.empty())
                Fail("missing-file message of issue " + std::to_string(panel) + ": " + d);
            const platform::Place& place = m.place();
            if (place.screen != platform::PlaceScreen::IssueMissing || place.issueNumber != panel)
                Fail("the place is not the missing-file message of issue " + std::to_string(panel));
            panel = 0;
        };
        pc.host.Then(step);
        try {
            app::Run(program);
            Fail("the program returned without ending");
        } catch (const platform::ProgramExit& exit) {
            if (failed_) return;
            if (exit.code != 0 || model_.level() != Level::Ended) {
                return Fail("ended with code " + std::to_string(exit.code) + " at the " +
                            LevelName(model_.level()));
            }
            // Shut-down: a light grey screen, the cursor back.
            const std::string d = Differences(pc.machine, model_.Expected(), false);
            if (!d.empty()) return Fail("after shut-down: " + d);
            if (!pc.machine.cursor().Visible()) return Fail("cursor hidden after shut-down");
            if (stats_.keys >= target_) finished_ = true;
        } catch (const headless::ScriptEnd&) {
            if (!failed_) Fail("the script ran out before the program ended");
        }
    }

    void Verify(platform::Machine& m, const headless::HeadlessHost& host, int beeps) {
        const Level level = model_.level();
        const std::string d = Differences(m, model_.Expected(), level == Level::Title);
        if (!d.empty()) return Fail(d);
        if (const std::string p = PlaceDifferences(m, model_); !p.empty()) return Fail(p);
        if (m.cursor().Visible()) return Fail("the cursor shows while the program runs");
        if (level == Level::Articles) {
            const int n = static_cast<int>(catalogue::IssueByNumber(model_.issue()).ArticleCount());
            if (model_.row() != model_.selected() - model_.top() + 1 || model_.top() < 1 ||
                model_.top() > n - 12 || model_.row() < 1 || model_.row() > 13)
                return Fail("menu cursor out of its limits");
        }
        if (level == Level::Pager) {
            if (model_.pagerTop() < 1 || model_.pagerTop() > model_.count() - 23 ||
                model_.count() < 25 || model_.count() > 665)
                return Fail("pager top out of its limits");
        }
        // Each beep: 800 Hz, 600 Hz, silence.
        if (host.tones.size() != 3 * static_cast<std::size_t>(beeps)) {
            return Fail(std::to_string(host.tones.size()) + " tone changes for " +
                        std::to_string(beeps) + " beeps");
        }
        if (beeps > 0) {
            const auto& t = host.tones;
            if (t[t.size() - 3].hz != 800 || t[t.size() - 2].hz != 600 || t.back().hz != 0)
                return Fail("a beep that is not 800 Hz, 600 Hz, silence");
        }
        const int depth = level == Level::Pager ? 3 : level == Level::Articles ? 2 : 1;
        stats_.maxDepth = std::max(stats_.maxDepth, depth);
    }

    // An issue file taken away or put back while the magazine menu waits: the presence
    // test is made afresh each time a letter is chosen.
    void TogglePresence() {
        const int n = 1 + random_.Below(catalogue::IssueCount);
        const std::string name(catalogue::IssueByNumber(n).fileName);
        std::error_code error;
        if (model_.present(n)) {
            std::filesystem::rename(dir_ / name, dir_ / (name + ".away"), error);
        } else {
            std::filesystem::rename(dir_ / (name + ".away"), dir_ / name, error);
        }
        if (error) return Fail("cannot move " + name + ": " + error.message());
        model_.SetPresent(n, !model_.present(n));
    }

    std::filesystem::path dir_;
    Model model_;
    Random random_;
    int target_ = 0;
    bool failed_ = false;
    bool finished_ = false;
    SoakStats stats_;
    std::deque<std::string> history_;
};

TEST(Soak, RandomKeysThroughEveryLevelKeepTheScreenExact) {
    qm::testing::TempDir dir;  // the working directory while the program runs
    ASSERT_EQ(samples::WriteSampleIssues(dir.path()), "");
    const uint64_t seed = SoakSeed();
    HeadlessSoak soak(dir.path(), seed);
    const auto start = std::chrono::steady_clock::now();
    soak.Run(SoakKeys);
    const auto took = std::chrono::steady_clock::now() - start;
    const SoakStats& s = soak.stats();
    std::cout << "[ soak     ] seed " << seed << ": " << s.keys << " keys in " << s.runs
              << " runs, " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms; " << s.loads << " loads, " << s.beeps << " beeps, " << s.missing
              << " missing-file messages, " << s.escapes << " Esc; keys at the title "
              << s.atLevel[0] << ", magazine menu " << s.atLevel[1] << ", article menu "
              << s.atLevel[2] << ", pager " << s.atLevel[3] << "\n";
    ASSERT_FALSE(soak.failed()) << "seed " << seed << " (QM_SOAK_SEED repeats the run)";
    // The run went everywhere: deep and back to the top many times.
    EXPECT_GE(s.keys, SoakKeys);
    EXPECT_EQ(s.maxDepth, 3);
    EXPECT_GT(s.runs, 10);
    EXPECT_GT(s.loads, SoakKeys / 100);
    EXPECT_GT(s.missing, 0);
    EXPECT_GT(s.atLevel[3], SoakKeys / 4);
    EXPECT_GT(s.atLevel[1], SoakKeys / 50);
}

}  // namespace
}  // namespace qm::soak
