/*
 * Compares the issue catalogue with records written out here and with rules that its line ranges
 * must follow. The first tests pin the fixed fields and show that look-up by number, by letter and
 * by index reach the same record. Later ones fix which articles are composites and which are plain
 * ranges. PlainRuns then gathers the plain ranges of an issue in menu order, and the overlap and
 * file-order tests run over them to catch mistyped line numbers, with the few intended exceptions
 * spelled out.
 */
#include "catalogue/issue_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qm::catalogue {
namespace {

// The header line is stored in full because it can't be built from the label: issue 4 is labelled
// "Hooray For Hollywood" but its header says "Hollywood Issue".
struct IssueCase {
    int number;
    char letter;
    std::string_view themeLabel;
    std::string_view headerLine;
    std::string_view fileName;
    std::size_t articleCount;
};

// Some irregular spellings are expected data and must match exactly: issue 1 has the extension ASC
// where the others have TXT, and the header of issue 6 has no space before its dash.
constexpr IssueCase IssueCases[] = {
    {1, 'A', "Premier Issue", " Quillmere #1 - Premier Issue ", "QLM-01.ASC", 20},
    {2, 'B', "Summer Reading", " Quillmere #2 - Summer Reading ", "QLM-02.TXT", 18},
    {3, 'C', "Books About Books", " Quillmere #3 - Books About Books ", "QLM-03.TXT", 16},
    {4, 'D', "Hooray For Hollywood", " Quillmere #4 - Hollywood Issue ", "QLM-04.TXT", 21},
    {5, 'E', "Halloween 1989", " Quillmere #5 - Halloween 1989 ", "QLM-05.TXT", 24},
    {6, 'F', "Computers & Robots", " Quillmere #6- Computers & Robots ", "QLM-06.TXT", 27},
    {7, 'G', "Happy Holidays", " Quillmere #7 - Happy Holidays ", "QLM-07.TXT", 25},
    {8, 'H', "True Crime", " Quillmere #8 - True Crime ", "QLM-08.TXT", 30},
    {9, 'I', "Time Travel", " Quillmere #9 - Time Travel ", "QLM-09.TXT", 29},
    {10, 'J', "Earth Day 1990", " Quillmere #10 - Earth Day 1990 ", "QLM-10.TXT", 24},
    {11, 'K', "Magazines", " Quillmere #11 - Magazines ", "QLM-11.TXT", 22},
};

TEST(IssueCatalogue, RecordsOfTheElevenNamedIssues) {
    for (const IssueCase& c : IssueCases) {
        SCOPED_TRACE("issue " + std::to_string(c.number));
        const Issue& issue = IssueByNumber(c.number);
        EXPECT_EQ(issue.number, c.number);
        EXPECT_EQ(issue.letter, c.letter);
        EXPECT_EQ(issue.themeLabel, c.themeLabel);
        EXPECT_EQ(issue.headerLine, c.headerLine);
        EXPECT_EQ(issue.fileName, c.fileName);
        EXPECT_EQ(issue.ArticleCount(), c.articleCount);
    }
}

TEST(IssueCatalogue, IssueTwelveLabelIsTwoSurnamesAndFillsItsHeader) {
    const Issue& issue = IssueByNumber(12);
    EXPECT_EQ(issue.letter, 'L');
    EXPECT_EQ(issue.fileName, "QLM-12.TXT");
    EXPECT_EQ(issue.ArticleCount(), 16u);

    const std::string_view label = issue.themeLabel;
    // The surnames themselves are not written here; the test only needs text on both sides of the
    // " & ". The assert comes first because npos would make the two comparisons meaningless.
    const std::size_t join = label.find(" & ");
    ASSERT_NE(join, std::string_view::npos);
    EXPECT_GT(join, 0u);
    EXPECT_LT(join + 3, label.size());
    // The magazine menu's right half is 27 columns: "<L> #12 - " and the label.
    EXPECT_LE(label.size(), 17u);
    // The label is copied into a std::string because a string_view can't be joined to a literal
    // with +.
    EXPECT_EQ(issue.headerLine, " Quillmere #12 - " + std::string(label) + " ");
}

TEST(IssueCatalogue, LookUpByLetterMatchesLookUpByNumber) {
    for (int number = 1; number <= IssueCount; ++number) {
        // Number 1 gives 'A' and number 12 gives 'L'.
        const char letter = static_cast<char>('A' + number - 1);
        SCOPED_TRACE(std::string(1, letter));
        // Addresses are compared, so the look-ups must return the one stored record and not an
        // equal copy.
        EXPECT_EQ(IssueByLetter(letter), &IssueByNumber(number));
        EXPECT_EQ(&IssueCatalogue[static_cast<std::size_t>(number - 1)], &IssueByNumber(number));
    }
}

// '@' and 'M' are the neighbours just outside 'A' to 'L', and '\xC1' is 'A' with its top bit set,
// which also turns negative where char is signed.
TEST(IssueCatalogue, LookUpByLetterRefusesEverythingElse) {
    // Only upper case: the menu upper-cases before it asks.
    for (const char letter : {'a', 'l', '@', 'M', 'Z', '\0', '\x1b', '1', '\xC1'}) {
        // Shown as a number because NUL and escape would not be readable in a failure message.
        SCOPED_TRACE(static_cast<int>(letter));
        EXPECT_EQ(IssueByLetter(letter), nullptr);
    }
}

TEST(IssueCatalogue, CompositeItemsAreItemOneOfIssuesOneToSevenAndTheLastOfOneToEleven) {
    for (int number = 1; number <= IssueCount; ++number) {
        SCOPED_TRACE("issue " + std::to_string(number));
        const Issue& issue = IssueByNumber(number);
        for (std::size_t n = 1; n <= issue.ArticleCount(); ++n) {
            SCOPED_TRACE("article " + std::to_string(n));
            const ArticleEntry& entry = issue.Article(n);
            if (n == 1 && number <= 7) {
                // Asserted before the look-up, so CompositeFor is given only entries that are
                // composites.
                ASSERT_EQ(entry.kind, ArticleKind::Composite);
                EXPECT_EQ(&CompositeFor(issue, entry), &InfoComposite(number));
            } else if (n == issue.ArticleCount() && number <= 11) {
                // The last article is the shorts in issues 1 to 11. The address check also catches
                // an entry that points at another issue's composite.
                ASSERT_EQ(entry.kind, ArticleKind::Composite);
                EXPECT_EQ(entry.title, "Selected Shorts");
                EXPECT_EQ(&CompositeFor(issue, entry), &ShortsComposite(number));
            } else {
                // Any other position must be plain, so a composite added elsewhere fails here.
                EXPECT_EQ(entry.kind, ArticleKind::PlainRange);
            }
        }
    }
}

TEST(IssueCatalogue, ArticleOneOfIssuesEightToTwelveIsAPlainRunFromLineOne) {
    struct Case {
        int issue;
        int length;
    };
    for (const Case& c : {Case{8, 28}, Case{9, 27}, Case{10, 59}, Case{11, 27}, Case{12, 27}}) {
        SCOPED_TRACE("issue " + std::to_string(c.issue));
        const ArticleEntry& entry = IssueByNumber(c.issue).Article(1);
        ASSERT_EQ(entry.kind, ArticleKind::PlainRange);
        EXPECT_EQ(entry.title, "Important Quillmere Info");
        EXPECT_EQ(entry.range.first, 1);
        EXPECT_EQ(entry.range.last - entry.range.first + 1, c.length);
    }
}

// Keeps the article number beside its range, since leaving out the composites means the position
// in the vector no longer gives it.
struct RunRef {
    int issue;
    std::size_t article;
    LineRange range;
};

// Keeps the menu order, which the file-order test depends on; composites are left out because
// their lines are scattered.
std::vector<RunRef> PlainRuns(int issue) {
    std::vector<RunRef> runs;
    const Issue& record = IssueByNumber(issue);
    for (std::size_t n = 1; n <= record.ArticleCount(); ++n) {
        if (record.Article(n).kind == ArticleKind::PlainRange) {
            runs.push_back({issue, n, record.Article(n).range});
        }
    }
    return runs;
}

TEST(IssueCatalogue, OnlyIssueNineArticleTwoOverlapsAnotherRunAndContainsIt) {
    const LineRange outer = IssueByNumber(9).Article(2).range;
    const LineRange inner = IssueByNumber(9).Article(3).range;
    EXPECT_EQ(outer.first, 28);
    EXPECT_EQ(outer.last, 190);
    EXPECT_LE(outer.first, inner.first);
    EXPECT_EQ(inner.last, outer.last);
    // With the shared end at 190, 56 lines put the inner run at 135 to 190, well inside 28 to 190.
    EXPECT_EQ(inner.last - inner.first + 1, 56);

    // Any other overlap would be a mistyped line number.
    for (int issue = 1; issue <= IssueCount; ++issue) {
        const std::vector<RunRef> runs = PlainRuns(issue);
        for (std::size_t a = 0; a < runs.size(); ++a) {
            // Starting b after a looks at each pair once and never compares a run with itself.
            for (std::size_t b = a + 1; b < runs.size(); ++b) {
                // Inclusive ranges overlap when each starts no later than the other ends. 28-190
                // and 135-190 pass both tests; 1-27 and 28-190 fail because 28 is greater than 27.
                const bool overlap = runs[a].range.first <= runs[b].range.last &&
                                     runs[b].range.first <= runs[a].range.last;
                const bool known = issue == 9 && runs[a].article == 2 && runs[b].article == 3;
                // Testing for equality works both ways: an unexpected overlap fails, and so does
                // losing the known one.
                EXPECT_EQ(overlap, known) << "issue " << issue << " articles " << runs[a].article
                                          << " and " << runs[b].article;
            }
        }
    }
}

TEST(IssueCatalogue, QuizRunsLieNearTheStartAndAreTheOnlyRunsOutOfFileOrder) {
    struct Quiz {
        int issue;
        std::size_t article;
    };
    const std::vector<Quiz> quizzes = {{1, 18}, {2, 16}, {3, 14}, {4, 19}, {5, 22},
                                       {6, 25}, {7, 23}, {8, 28}, {9, 27}};
    for (const Quiz& quiz : quizzes) {
        SCOPED_TRACE("issue " + std::to_string(quiz.issue));
        const Issue& issue = IssueByNumber(quiz.issue);
        const ArticleEntry& entry = issue.Article(quiz.article);
        ASSERT_EQ(entry.kind, ArticleKind::PlainRange);
        // The highest plain line stands for the length of the file; composite lines are not
        // counted.
        int highest = 0;
        for (const RunRef& run : PlainRuns(quiz.issue))
            highest = std::max<int>(highest, run.range.last);
        // The quiz must end within the first quarter, rounded down by the integer division.
        EXPECT_LT(entry.range.last, highest / 4);
        // Listed beside its answers, which lie in the second half of the file.
        const ArticleEntry& answers = issue.Article(quiz.article + 1);
        EXPECT_NE(answers.title.find("Answers"), std::string_view::npos) << answers.title;
        EXPECT_GT(answers.range.first, highest / 2);
    }

    // Apart from the quizzes, the menu lists the runs in file order.
    for (int issue = 1; issue <= IssueCount; ++issue) {
        const std::vector<RunRef> runs = PlainRuns(issue);
        // Starting at 0 means the first run of an issue can't count as a step back.
        int previousFirst = 0;
        for (const RunRef& run : runs) {
            const bool quiz = std::any_of(quizzes.begin(), quizzes.end(), [&](const Quiz& q) {
                return q.issue == issue && q.article == run.article;
            });
            // Only a quiz may start before the run listed above it, and a quiz that does not do so
            // fails as well.
            EXPECT_EQ(run.range.first < previousFirst, quiz)
                << "issue " << issue << " article " << run.article;
            // Updated after a quiz too. The answers are then compared with the quiz's early line,
            // so they count as a step forward and only the quiz is out of order.
            previousFirst = run.range.first;
        }
    }
}

TEST(IssueCatalogue, IssueTwelveHasNoCompositeAndEndsAtTheHighestLine) {
    const Issue& issue = IssueByNumber(12);
    for (const ArticleEntry& entry : issue.articles) {
        EXPECT_EQ(entry.kind, ArticleKind::PlainRange) << entry.title;
    }
    // Article 16 is the last one of the issue, and its 91 lines, 2560 to 2650, end the file.
    EXPECT_EQ(issue.Article(16).range.first, 2560);
    EXPECT_EQ(issue.Article(16).range.last, 2650);
}

TEST(IssueCatalogue, FeaturedAuthorTitlesOfIssuesTenAndElevenKeepTwoSpaces) {
    // "Featured Author:" is 16 characters, so 18 takes in both spaces.
    EXPECT_EQ(IssueByNumber(10).Article(9).title.substr(0, 18), "Featured Author:  ");
    EXPECT_EQ(IssueByNumber(11).Article(9).title.substr(0, 18), "Featured Author:  ");
    // Index 18 is the first character after the two spaces; a third space would fail here. Issue 1
    // below has one space, so its name starts at index 17.
    EXPECT_NE(IssueByNumber(11).Article(9).title[18], ' ');
    EXPECT_EQ(IssueByNumber(1).Article(12).title.substr(0, 17), "Featured Author: ");
    EXPECT_NE(IssueByNumber(1).Article(12).title[17], ' ');
}

}  // namespace
}  // namespace qm::catalogue
