/*
 * Checks the generated sample issues against the line numbers in the catalogue, then checks
 * writing them to disk through WriteSampleIssues and through the command-line tool. The
 * SampleIssue tests run for each issue from 1 to 12: they split the text into lines and hold these
 * against the plain ranges and against the composite lines worked out by KeptSpans. CachedSample
 * makes a text on first use, and the disk tests compare their files with that same copy. Files are
 * written inside a ScratchDir, which is removed when its test ends.
 */
#include "sample_issues.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue/composite_articles.h"
#include "catalogue/issue_catalogue.h"

namespace qm::samples {
namespace {

using catalogue::ArticleEntry;
using catalogue::ArticleKind;
using catalogue::CompositeArticle;
using catalogue::Issue;
using catalogue::IssueByNumber;

// The file's lines, line 1 at index 0; every line must end in CR LF.
std::vector<std::string> SplitLines(const std::string& bytes) {
    // "a\r\n\r\n" gives two lines, "a" and an empty one; empty input gives none.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            // ADD_FAILURE is used because ASSERT macros can't return from a function that has a
            // result. The unfinished text is dropped and the lines before it are still returned.
            ADD_FAILURE() << "text after the last CR LF at byte " << start;
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string ReadFile(const std::filesystem::path& path) {
    // Binary mode keeps the CR LF pairs as they are on disk. A file that can't be opened reads as
    // an empty string, so a comparison with a sample then fails.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every (composite, span) of an issue with the file lines it keeps.
struct KeptSpan {
    bool info;
    int first;
    int last;
};

// Turns the relative spans into file lines, in the order of the articles. KeptFrom gives the first
// line; a span of 8 lines from 120 ends at 120 + 8 - 1 = 127.
std::vector<KeptSpan> KeptSpans(const Issue& issue) {
    std::vector<KeptSpan> spans;
    for (const ArticleEntry& entry : issue.articles) {
        if (entry.kind != ArticleKind::Composite) continue;
        const CompositeArticle& article = catalogue::CompositeFor(issue, entry);
        for (std::size_t s = 0; s < article.spans.size(); ++s) {
            const int first = catalogue::KeptFrom(article, s);
            spans.push_back({entry.composite == catalogue::CompositeRef::Info, first,
                             first + catalogue::SpanLength(article.spans[s]) - 1});
        }
    }
    return spans;
}

// Each issue's bytes are made once for all the tests that read them.
const std::string& CachedSample(int number) {
    // Thirteen slots let the issue number be the index, with slot 0 unused. The array is static,
    // so the returned reference stays valid for the whole run.
    static std::array<std::string, 13> cache;
    std::string& bytes = cache[static_cast<std::size_t>(number)];
    // An empty string marks a text that has not been made yet.
    if (bytes.empty()) bytes = SampleIssueText(number);
    return bytes;
}

class SampleIssue : public testing::TestWithParam<int> {
  protected:
    const Issue& issue() const { return IssueByNumber(GetParam()); }
    // Bound when the fixture is built, which works because GoogleTest sets the parameter before it
    // constructs the test object.
    const std::string& bytes_ = CachedSample(GetParam());
};

TEST_P(SampleIssue, IsCrLfTextOfShortLinesWithoutControlCodes) {
    ASSERT_FALSE(bytes_.empty());
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes_[i]);
        if (byte == '\r') {
            // The CR looks forward for its LF and the LF below looks back for its CR, so each can
            // occur only as part of a pair.
            ASSERT_TRUE(i + 1 < bytes_.size() && bytes_[i + 1] == '\n') << "lone CR at " << i;
        } else if (byte == '\n') {
            ASSERT_TRUE(i > 0 && bytes_[i - 1] == '\r') << "lone LF at " << i;
        } else {
            // Tabs are refused too, as they are below 32.
            ASSERT_GE(byte, 32) << "control code " << int{byte} << " at byte " << i;
        }
    }
    const std::vector<std::string> lines = SplitLines(bytes_);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        EXPECT_LE(lines[n].size(), 70u) << "line " << n + 1;
    }
}

TEST_P(SampleIssue, HoldsEveryLineTheCatalogueUses) {
    const std::vector<std::string> lines = SplitLines(bytes_);
    int highest = 0;
    for (const ArticleEntry& entry : issue().articles) {
        if (entry.kind == ArticleKind::PlainRange)
            highest = std::max<int>(highest, entry.range.last);
    }
    // Spans can lie beyond the last plain article, so they count towards the highest line as well.
    for (const KeptSpan& span : KeptSpans(issue())) highest = std::max(highest, span.last);
    EXPECT_GE(static_cast<int>(lines.size()), highest);
    // The check above allows extra lines at the end; this one fixes the exact count.
    EXPECT_EQ(static_cast<int>(lines.size()), RequiredLineCount(issue()));
}

TEST_P(SampleIssue, EachPlainArticleStartsWithItsTitle) {
    const std::vector<std::string> lines = SplitLines(bytes_);
    for (const ArticleEntry& entry : issue().articles) {
        if (entry.kind != ArticleKind::PlainRange) continue;
        // Stops before the index below could run past the end of a text that is too short.
        ASSERT_LE(entry.range.first, static_cast<int>(lines.size()));
        EXPECT_EQ(lines[entry.range.first - 1], entry.title);
    }
}

TEST_P(SampleIssue, CompositeSpansReadAsPiecesUnlessATitleHoldsTheLine) {
    const std::vector<std::string> lines = SplitLines(bytes_);
    // One slot more than there are lines, so the vector is indexed by line number and slot 0 stays
    // unused.
    std::vector<bool> titleLine(lines.size() + 1, false);
    for (const ArticleEntry& entry : issue().articles) {
        if (entry.kind == ArticleKind::PlainRange) titleLine[entry.range.first] = true;
    }
    for (const KeptSpan& span : KeptSpans(issue())) {
        ASSERT_LE(span.last, static_cast<int>(lines.size()));
        // A plain article may start on the same line as a span, and then the line holds the
        // article's title instead of a piece heading.
        if (titleLine[span.first]) continue;
        const std::string& heading = lines[span.first - 1];
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(heading.rfind(span.info ? "Important: " : "Short: ", 0), 0u)
            << "line " << span.first << ": " << heading;
    }
}

TEST_P(SampleIssue, LinesNoArticleShowsAreFillerNumberedByTheirLine) {
    const std::vector<std::string> lines = SplitLines(bytes_);
    // Marks each line that a plain range or a composite span covers; what stays false must be
    // filler.
    std::vector<bool> shown(lines.size() + 1, false);
    for (const ArticleEntry& entry : issue().articles) {
        if (entry.kind != ArticleKind::PlainRange) continue;
        for (int n = entry.range.first; n <= entry.range.last; ++n) shown[n] = true;
    }
    for (const KeptSpan& span : KeptSpans(issue())) {
        for (int n = span.first; n <= span.last; ++n) shown[n] = true;
    }
    for (std::size_t n = 1; n <= lines.size(); ++n) {
        const bool filler = lines[n - 1].find("filler line") != std::string::npos;
        // Works both ways: an uncovered line must be filler, and a covered one must not be.
        EXPECT_EQ(filler, !shown[n]) << "line " << n << ": " << lines[n - 1];
        if (filler) {
            EXPECT_NE(lines[n - 1].find(" " + std::to_string(n) + " "), std::string::npos)
                << "line " << n << ": " << lines[n - 1];
        }
    }
}

TEST_P(SampleIssue, IsTheSameOnEveryCall) {
    // Compares a fresh call with the cached text, so output that changed between calls would fail.
    EXPECT_EQ(SampleIssueText(GetParam()), bytes_);
}

// Range leaves out its upper end, so 13 gives the issues 1 to 12.
INSTANTIATE_TEST_SUITE_P(AllIssues, SampleIssue, testing::Range(1, 13),
                         [](const testing::TestParamInfo<int>& param) {
                             return "Issue" + std::to_string(param.param);
                         });

TEST(SampleIssues, OverlappingRunsKeepTheInnerTitleInPlace) {
    const std::vector<std::string> lines = SplitLines(SampleIssueText(9));
    ASSERT_GE(lines.size(), 190u);
    EXPECT_EQ(lines[28 - 1], "Distribution Directory");
    EXPECT_EQ(lines[135 - 1], "Editorial");
}

// A scratch directory removed again when the test ends.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qm-samples-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer it is given, so it needs the writable data of a
        // string, and pattern holds the real name afterwards.
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        // The overload with an error code reports a failed removal without throwing, since an
        // exception leaving a destructor ends the program.
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same directory a second time, possibly while the other object still
    // used it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

TEST(SampleIssues, WritesTheTwelveFilesIntoANewDirectory) {
    ScratchDir scratch;
    // Neither "new" nor "samples" exists yet, so both levels have to be created.
    const std::filesystem::path dir = scratch.path() / "new" / "samples";
    ASSERT_EQ(WriteSampleIssues(dir), "");

    std::vector<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(dir)) {
        names.push_back(file.path().filename().string());
    }
    // Directory order is unspecified. The two-digit numbers make the sorted names follow the issue
    // order, so index 0 is QLM-01.ASC.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 12u);
    for (int number = 1; number <= 12; ++number) {
        SCOPED_TRACE("issue " + std::to_string(number));
        EXPECT_EQ(names[static_cast<std::size_t>(number - 1)], IssueByNumber(number).fileName);
        EXPECT_EQ(ReadFile(dir / IssueByNumber(number).fileName), CachedSample(number));
    }

    // A second run replaces the files with the same bytes.
    ASSERT_EQ(WriteSampleIssues(dir), "");
    EXPECT_EQ(ReadFile(dir / "QLM-01.ASC"), CachedSample(1));
}

TEST(SampleIssues, ReportsADirectoryThatCannotBeMade) {
    ScratchDir scratch;
    const std::filesystem::path plainFile = scratch.path() / "occupied";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next line uses its path.
    std::ofstream(plainFile) << "not a directory";
    // An empty result means success, as in the test above. A plain file can neither serve as the
    // directory nor hold one below it.
    EXPECT_NE(WriteSampleIssues(plainFile), "");
    EXPECT_NE(WriteSampleIssues(plainFile / "below"), "");
}

// The command itself, as scripts call it.
class SampleCommand : public testing::Test {
  protected:
    int Run(const std::string& arguments) {
        const char* binaryDir = std::getenv("QM_BINARY_DIR");
        if (binaryDir == nullptr) return -1;
        // The shell splits the arguments at blanks, which is how "a b" below becomes two. Both
        // output streams go to files so that Out and Err can read them.
        const std::string command = std::string(binaryDir) + "/tools/quillmere-samples " +
                                    arguments + " >" + (scratch_.path() / "out").string() + " 2>" +
                                    (scratch_.path() / "err").string();
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code. A command ended by a signal gives
        // -1, which no normal exit code can equal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Each Run truncates both files, so Out and Err show the latest command only.
    std::string Out() const { return ReadFile(scratch_.path() / "out"); }
    std::string Err() const { return ReadFile(scratch_.path() / "err"); }
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running when the location of the tool is
        // unknown.
        if (std::getenv("QM_BINARY_DIR") == nullptr) GTEST_SKIP() << "QM_BINARY_DIR not set";
    }
    ScratchDir scratch_;
};

TEST_F(SampleCommand, HelpPrintsUsageAndSucceeds) {
    EXPECT_EQ(Run("--help"), 0);
    EXPECT_NE(Out().find("usage: quillmere-samples DIR"), std::string::npos) << Out();
}

TEST_F(SampleCommand, WrongArgumentsFailWithUsage) {
    // No argument, one too many, and an unknown option.
    for (const std::string arguments : {"", "a b", "--bogus"}) {
        SCOPED_TRACE("arguments '" + arguments + "'");
        EXPECT_NE(Run(arguments), 0);
        EXPECT_NE(Err().find("usage:"), std::string::npos) << Err();
    }
}

TEST_F(SampleCommand, WritesTheFilesOrSaysWhyNot) {
    const std::filesystem::path dir = scratch_.path() / "issues";
    EXPECT_EQ(Run(dir.string()), 0) << Err();
    EXPECT_EQ(ReadFile(dir / "QLM-12.TXT"), CachedSample(12));

    // QLM-12.TXT is a file written by the run above, so no directory can be made below it.
    const std::filesystem::path below = dir / "QLM-12.TXT" / "sub";
    EXPECT_NE(Run(below.string()), 0);
    // The colon after the name sets this message apart from the usage line, where the name is
    // followed by DIR.
    EXPECT_NE(Err().find("quillmere-samples: "), std::string::npos) << Err();
}

}  // namespace
}  // namespace qm::samples
