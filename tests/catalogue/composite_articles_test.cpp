/*
 * Checks that the spans of the composite articles pick out the intended file lines. KeptRuns
 * replays a single forward read of the file, and its result is compared with expected numbers and
 * with what KeptFrom returns. Spans whose stored first and last differ from where they really fall
 * are listed in IrregularSpans. One test checks those against the listed lines and the next checks
 * the rest against their own numbers, so a changed span has to satisfy one or the other. The other
 * tests cover line totals, the layout of ShortsTable, the messages and overlap between the two
 * composites of an issue.
 */
#include "catalogue/composite_articles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/issue_catalogue.h"

namespace qm::catalogue {
namespace {

// Line numbers count from 1 and both ends are included. An empty run has its last one below its
// first.
struct FileRun {
    int first;
    int last;
    bool operator==(const FileRun&) const = default;
};

// The file lines each span keeps, read the way the loader reads: one pass, every skip
// counted from where the previous span stopped.
std::vector<FileRun> KeptRuns(const CompositeArticle& article) {
    // For the spans {2, 5, 4}, {3, 10, 12}, {0, 7, 7} the position goes 0, 2, 5, 8, 9 and the runs
    // are 3-2 (empty), 6-8 and 9-9.
    std::vector<FileRun> runs;
    int position = 0;  // lines consumed so far
    for (const CompositeSpan& span : article.spans) {
        position += span.skip;
        // The stored numbers give only the length here; the place comes from the skips. Without
        // the test, a last far below first would give a negative count and move the position
        // backwards.
        const int kept = span.last >= span.first ? span.last - span.first + 1 : 0;
        runs.push_back({position + 1, position + kept});
        position += kept;
    }
    return runs;
}

// Names one composite: info picks item one of the issue, otherwise its Selected Shorts.
struct Item {
    int issue;
    bool info;
    const CompositeArticle& Get() const {
        return info ? InfoComposite(issue) : ShortsComposite(issue);
    }
    std::string Name() const {
        return "issue " + std::to_string(issue) + (info ? " item 1" : " Selected Shorts");
    }
};

// Item one is a composite in issues 1 to 7 and the shorts exist in 1 to 11, so the two loops have
// different ends.
std::vector<Item> AllItems() {
    std::vector<Item> items;
    for (int issue = 1; issue <= 11; ++issue) items.push_back({issue, false});
    for (int issue = 1; issue <= 7; ++issue) items.push_back({issue, true});
    return items;
}

struct Irregular {
    Item item;
    std::size_t span;  // counted from 1
    FileRun kept;
};

// These hold the lines really kept, not the numbers stored in the span. A span that is corrected
// or moved must be added or removed here, or one of the next two tests fails.
const std::vector<Irregular>& IrregularSpans() {
    static const std::vector<Irregular> spans = {
        {{11, false}, 2, {173, 178}},    {{11, false}, 3, {324, 328}},
        {{11, false}, 4, {506, 517}},    {{11, false}, 5, {770, 776}},
        {{11, false}, 6, {898, 904}},    {{11, false}, 7, {1064, 1069}},
        {{11, false}, 8, {1270, 1279}},  {{11, false}, 9, {1331, 1337}},
        {{11, false}, 10, {1400, 1405}}, {{11, false}, 11, {1826, 1831}},
        {{11, false}, 12, {2014, 2018}}, {{5, false}, 4, {282, 293}},
        {{5, false}, 9, {802, 815}},     {{4, true}, 3, {467, 476}},
        {{1, true}, 1, {17, 26}},        {{1, true}, 2, {60, 67}},
    };
    return spans;
}

TEST(CompositeArticles, SkipsPlaceTheIrregularSpansAwayFromTheirNumbers) {
    for (const Irregular& c : IrregularSpans()) {
        SCOPED_TRACE(c.item.Name() + " span " + std::to_string(c.span));
        const CompositeArticle& article = c.item.Get();
        // Guards the index below, which turns the span number counted from 1 into one counted from
        // 0.
        ASSERT_LE(c.span, article.spans.size());
        EXPECT_EQ(KeptRuns(article)[c.span - 1], c.kept);
        EXPECT_EQ(KeptFrom(article, c.span - 1), c.kept.first);
    }
}

TEST(CompositeArticles, EveryOtherSpanKeepsTheLinesItsNumbersName) {
    for (const Item& item : AllItems()) {
        const CompositeArticle& article = item.Get();
        const std::vector<FileRun> runs = KeptRuns(article);
        for (std::size_t s = 0; s < runs.size(); ++s) {
            const bool irregular = std::any_of(
                IrregularSpans().begin(), IrregularSpans().end(), [&](const Irregular& c) {
                    // All three parts must match, as issue 4 or 5 has a shorts article and an item
                    // one with the same span numbers.
                    return c.item.issue == item.issue && c.item.info == item.info &&
                           c.span == s + 1;
                });
            if (irregular) continue;
            SCOPED_TRACE(item.Name() + " span " + std::to_string(s + 1));
            EXPECT_EQ(runs[s], (FileRun{article.spans[s].first, article.spans[s].last}));
            EXPECT_EQ(KeptFrom(article, s), article.spans[s].first);
        }
    }
}

TEST(CompositeArticles, IssueElevenShortsStartWithLines120To127Then173To178) {
    const std::vector<FileRun> runs = KeptRuns(ShortsComposite(11));
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[0], (FileRun{120, 127}));
    EXPECT_EQ(runs[1], (FileRun{173, 178}));
    // The first run gives 8 lines and the second 6; with the eleven irregular runs listed above
    // the sum is 8 + 77 = 85.
    EXPECT_EQ(LinesKept(ShortsComposite(11)), 85);
}

TEST(CompositeArticles, ShortsSlicesTileTheTableFromIssueElevenDown) {
    const CompositeSpan* next = ShortsTable.data();
    for (int issue = 11; issue >= 1; --issue) {
        SCOPED_TRACE("issue " + std::to_string(issue));
        const CompositeArticle& article = ShortsComposite(issue);
        // Comparing addresses shows that each slice begins exactly where the one before it ended.
        // With the end check after the loop, no table entry is left out or used twice.
        EXPECT_EQ(article.spans.data(), next);
        next += article.spans.size();
    }
    EXPECT_EQ(next, ShortsTable.data() + ShortsTable.size());
}

TEST(CompositeArticles, OnlyIssueSixItemOneHasItsOwnMessage) {
    for (const Item& item : AllItems()) {
        SCOPED_TRACE(item.Name());
        const CompositeArticle& article = item.Get();
        if (!item.info) {
            EXPECT_EQ(article.message, " Looking For Selected Shorts ");
        } else if (item.issue == 6) {
            EXPECT_EQ(article.message, " Looking For Some Important Stuff ");
        } else {
            EXPECT_FALSE(article.HasMessage());
        }
    }
}

TEST(CompositeArticles, ItemOneAndShortsOfAnIssueNeverShareALine) {
    for (int issue = 1; issue <= 7; ++issue) {
        SCOPED_TRACE("issue " + std::to_string(issue));
        for (const FileRun& a : KeptRuns(InfoComposite(issue))) {
            for (const FileRun& b : KeptRuns(ShortsComposite(issue))) {
                // Two inclusive runs are apart when one ends before the other begins; sharing even
                // one line number fails.
                EXPECT_TRUE(a.last < b.first || b.last < a.first)
                    << a.first << "-" << a.last << " and " << b.first << "-" << b.last;
            }
        }
    }
}

TEST(CompositeArticles, ASpanThatKeepsNothingStillConsumesItsSkip) {
    const std::vector<CompositeSpan> spans = {{2, 5, 4}, {3, 10, 12}, {0, 7, 7}};
    const CompositeArticle article{{}, spans};
    EXPECT_EQ(LinesKept(article), 4);
    EXPECT_EQ(KeptFrom(article, 0), 3);
    EXPECT_EQ(KeptFrom(article, 1), 6);  // 2 skipped, none kept, 3 skipped
    EXPECT_EQ(KeptFrom(article, 2), 9);
    // The last line read is the sum of skips and kept lines: 2 + 0 + 3 + 3 + 0 + 1 = 9.
    EXPECT_EQ(LastLineRead(article), 9);
}

}  // namespace
}  // namespace qm::catalogue
