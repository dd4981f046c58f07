// --find and --print as lines: the hits in their form, grep's exit codes, an article's
// lines exactly (a composite whole, without the pager's padding), an issue's contents, and
// issue files missing or an output that fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/text_commands.h"
#include "catalogue/composite_articles.h"
#include "catalogue/issue_catalogue.h"
#include "platform/dos_files.h"
#include "support/planted_issues.h"

namespace qm::app {
namespace {

using testing::FileLineOf;
using testing::PlantedIssues;

// Keeps the lines a command writes, as raw code page 437 bytes, so that a test can compare them
// whole. One instance takes the output and another the notes.
struct Recorded final : TextLines {
    bool Line(std::string_view cp437) override {
        // The test comes before the append, so a refused line is not recorded: with failAfter at 1
        // the first line is kept and the second call returns false.
        if (lines.size() == failAfter) return false;
        lines.emplace_back(cp437);
        return true;
    }
    std::vector<std::string> lines;
    // The default is the largest size_t, a count the vector cannot reach, so writes succeed unless
    // a test lowers it.
    std::size_t failAfter = ~std::size_t{0};  // lines taken before a write fails
};

struct Outcome {
    int code;
    std::vector<std::string> out;
    std::vector<std::string> notes;
};

// Runs one search on fresh recorders. No directory is passed in, so the test has to have its
// PlantedIssues standing before it calls this.
Outcome Find(std::string_view words) {
    platform::PosixFileSystem files;
    Recorded out, notes;
    const int code = FindCommand(files, words, out, notes);
    return {code, out.lines, notes.lines};
}

Outcome Print(std::string_view place) {
    platform::PosixFileSystem files;
    Recorded out, notes;
    const int code = PrintCommand(files, place, out, notes);
    return {code, out.lines, notes.lines};
}

const catalogue::Issue& K = *catalogue::IssueByLetter('K');
// Article numbers count from 1, as in a written place, so an index into a vector needs News - 1.
// Both numbers are worked out from K and must stay below it: the constants of a file are
// initialised in the order they are written.
const std::size_t News = testing::ArticleNumber(K, "What's News");
const std::size_t Shorts = testing::ArticleNumber(K, "Selected Shorts");

TEST(FindCommand, EachHitIsALineOfPlaceTitleAndTextWithGrepsExitCodes) {
    const PlantedIssues issues({{'K', FileLineOf(K, News, 12), "The quince marmalade of"},
                                {'K', FileLineOf(K, News, 13), "Ashby Puerorum, Caf\x82 owner"}});
    const std::string place = "k/" + std::to_string(News);
    const Outcome found = Find("marmalade of ashby puerorum");
    EXPECT_EQ(found.code, FoundCode);
    EXPECT_EQ(found.out,
              (std::vector<std::string>{place + "/12: What's News: The quince marmalade of"}));
    EXPECT_TRUE(found.notes.empty());
    // The line as the file has it, in code page 437: the host writes it in the locale's set.
    EXPECT_EQ(
        Find("café OWNER").out,
        (std::vector<std::string>{place + "/13: What's News: Ashby Puerorum, Caf\x82 owner"}));

    // The phrase agrees with the planted text as far as "ashby" on the second line and then
    // departs from it, so a partial match across the line end must not count.
    const Outcome absent = Find("marmalade of ashby parva");
    EXPECT_EQ(absent.code, NothingFoundCode);
    EXPECT_TRUE(absent.out.empty());
    EXPECT_TRUE(absent.notes.empty());

    // Code page 437 has no euro sign, so no line could ever hold these words. That is answered as
    // trouble with one note, not as a search that found nothing; words of blanks alone get the
    // same code.
    const Outcome unmatchable = Find("price in €");
    EXPECT_EQ(unmatchable.code, TroubleCode);
    EXPECT_TRUE(unmatchable.out.empty());
    EXPECT_EQ(unmatchable.notes.size(), 1u);
    EXPECT_EQ(Find("   ").code, TroubleCode);
}

TEST(FindCommand, AnIssueLeftOutIsNamedAndTheSearchGoesOn) {
    const PlantedIssues issues({{'K', FileLineOf(K, News, 3), "quodlibet"}});
    // Only issue c loses its file. The hit in K must still be printed and decide the exit code,
    // while the gap appears among the notes.
    std::filesystem::remove(issues.path() / "QLM-03.TXT");
    const Outcome run = Find("quodlibet");
    EXPECT_EQ(run.code, FoundCode);
    EXPECT_EQ(run.out.size(), 1u);
    ASSERT_EQ(run.notes.size(), 1u);
    EXPECT_EQ(run.notes[0],
              "quillmere: QLM-03.TXT: No such file or directory; issue c was not searched");
    // One unreadable issue does not turn an empty result into trouble, as long as others could be
    // searched.
    EXPECT_EQ(Find("nowhere at all").code, NothingFoundCode);

    // With no issue to search the answer is trouble, not "nothing found".
    for (int n = 1; n <= catalogue::IssueCount; ++n) {
        // The file removed above may come up again here; std::filesystem::remove just returns
        // false for a file that is not there.
        std::filesystem::remove(issues.path() / catalogue::IssueByNumber(n).fileName);
    }
    const Outcome none = Find("quodlibet");
    EXPECT_EQ(none.code, TroubleCode);
    // One note for each of the twelve issues, a to l.
    EXPECT_EQ(none.notes.size(), 12u);
}

TEST(FindCommand, AnOutputThatFailsStopsTheSearchAsTrouble) {
    // Two hits are needed: the first is accepted and the second meets the failing write.
    const PlantedIssues issues(
        {{'K', FileLineOf(K, News, 3), "ambergris"}, {'K', FileLineOf(K, News, 4), "ambergris"}});
    platform::PosixFileSystem files;
    Recorded out, notes;
    out.failAfter = 1;
    // Called directly, because Find makes its own recorders and gives no way to set failAfter. The
    // code is trouble even though one hit had already been written.
    EXPECT_EQ(FindCommand(files, "ambergris", out, notes), TroubleCode);
    EXPECT_EQ(out.lines.size(), 1u);
}

TEST(PrintCommand, WritesAnArticlesLinesExactlyACompositeWholeWithoutPadding) {
    const PlantedIssues issues({});
    const std::vector<std::string>& file = issues.FileOf('K');
    const catalogue::LineRange range = K.Article(News).range;
    const std::vector<std::string> news(file.begin() + range.first - 1, file.begin() + range.last);
    const Outcome plain = Print("K/" + std::to_string(News));
    EXPECT_EQ(plain.code, PrintedCode);
    EXPECT_EQ(plain.out, news);

    const std::vector<std::string> shorts =
        testing::CompositeFileLines(catalogue::CompositeFor(K, K.Article(Shorts)), file);
    const Outcome composite = Print("k/" + std::to_string(Shorts));
    EXPECT_EQ(composite.code, PrintedCode);
    EXPECT_EQ(composite.out, shorts);

    // An article shorter than a page: none of the pager's padding.
    for (const catalogue::Issue& issue : catalogue::IssueCatalogue) {
        for (std::size_t n = 1; n <= issue.ArticleCount(); ++n) {
            const catalogue::ArticleEntry& entry = issue.Article(n);
            const int length = entry.range.last - entry.range.first + 1;
            // Composites are passed over because their expected lines come from
            // CompositeFileLines, not from the length of the range.
            if (entry.kind != catalogue::ArticleKind::PlainRange || length >= 25) continue;
            const std::string place = std::string(1, issue.letter) + "/" + std::to_string(n);
            EXPECT_EQ(Print(place).out.size(), static_cast<std::size_t>(length)) << place;
        }
    }
}

TEST(PrintCommand, ALineOrTheIssueAlonePrintsFromThereOrTheContents) {
    const PlantedIssues issues({});
    const std::vector<std::string>& file = issues.FileOf('K');
    const catalogue::LineRange range = K.Article(News).range;
    const int count = range.last - range.first + 1;
    const std::string news = "k/" + std::to_string(News);

    const Outcome from = Print(news + "/120");
    EXPECT_EQ(from.out, std::vector<std::string>(file.begin() + range.first - 1 + 119,
                                                 file.begin() + range.last));
    // Past the end: from the line End shows at the top, the last page's first.
    const Outcome past = Print(news + "/9999");
    EXPECT_EQ(past.out.size(), 24u);
    EXPECT_EQ(past.out.front(), file[range.first - 1 + count - 24]);

    const Outcome contents = Print("k");
    EXPECT_EQ(contents.code, PrintedCode);
    // An ASSERT, since the checks below index into the lines.
    ASSERT_EQ(contents.out.size(), K.ArticleCount());
    EXPECT_EQ(contents.out[0], "k/1: " + std::string(K.Article(1).title));
    EXPECT_EQ(contents.out[News - 1], news + ": What's News");
}

TEST(PrintCommand, APlaceThatDoesNotExistOrAFileThatCannotBeReadIsNamed) {
    const PlantedIssues issues({});
    std::filesystem::remove(issues.path() / "QLM-03.TXT");
    // A null note means that the wording is left open; the loop still demands exactly one note and
    // no output.
    struct Case {
        const char* place;
        int code;
        const char* note;
    };
    // The first three places are refused as places. The last one names an article that exists but
    // whose file is gone, which has a code of its own.
    const Case cases[] = {
        {"k/99", NoSuchPlaceCode,
         "quillmere: no place 'k/99': issue k has 22 articles: there is no article 99"},
        {"m/1", NoSuchPlaceCode, nullptr},
        {"k/4/x", NoSuchPlaceCode, nullptr},
        {"c/2", PrintFailedCode, "quillmere: QLM-03.TXT: No such file or directory"},
    };
    for (const Case& c : cases) {
        const Outcome run = Print(c.place);
        EXPECT_EQ(run.code, c.code) << c.place;
        EXPECT_TRUE(run.out.empty()) << c.place;
        ASSERT_EQ(run.notes.size(), 1u) << c.place;
        if (c.note != nullptr) {
            EXPECT_EQ(run.notes[0], c.note);
        }
    }
}

}  // namespace
}  // namespace qm::app
