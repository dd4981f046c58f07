// The finder over the sample issues with words planted in chosen lines: a phrase broken
// across a line end, a composite article's part, a code page 437 letter, no hit, and issue
// files missing, unreadable or failing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "catalogue/issue_catalogue.h"
#include "finder/finder.h"
#include "platform/dos_files.h"
#include "support/planted_issues.h"

namespace qm::finder {
namespace {

using catalogue::IssueByLetter;

using testing::FileLineOf;
using testing::PlantedIssues;

// A title that is not found comes back as 0 and is recorded as a failure. It is EXPECT because
// ASSERT returns without a value, which a function returning a number cannot do.
std::size_t ArticleNumber(const catalogue::Issue& issue, std::string_view title) {
    const std::size_t n = testing::ArticleNumber(issue, title);
    EXPECT_NE(n, 0u) << title;
    return n;
}

// A hit in a form that can be compared whole. It holds its own copies of the text, so checks made
// after the search do not depend on the Hit passed to the callback.
struct Found {
    std::string place;
    std::string title;
    std::string text;
    int column;
    int length;
    friend bool operator==(const Found&, const Found&) = default;
};
// Lets a failed comparison print the hit readably, with the mark as column+length, such as 21+6.
std::ostream& operator<<(std::ostream& out, const Found& f) {
    return out << f.place << " [" << f.title << "] \"" << f.text << "\" " << f.column << "+"
               << f.length;
}

struct Listener final : FindListener {
    bool Found(const Hit& hit) override {
        hits.push_back({std::string(hit.place.view()), std::string(hit.titleUtf8),
                        std::string(hit.textUtf8), hit.column, hit.length});
        // Each hit is answered with true. The tests that plant a word several times count on the
        // search going on after this answer.
        return true;
    }
    void LeftOutIssue(const LeftOut& left) override { leftOut.push_back(left); }
    // Qualified because the member function Found hides the struct of the same name inside this
    // class.
    std::vector<finder::Found> hits;
    std::vector<LeftOut> leftOut;
};

struct Search {
    FindSummary summary;
    Listener listener;
};

// Builds a new phrase, finder and listener for each search, so nothing carries over from one query
// to the next. A query that the phrase refuses fails the test here, but the search still runs.
Search SearchFor(platform::FileSystem& files, std::string_view query) {
    Phrase phrase;
    EXPECT_EQ(phrase.Assign(query), PhraseError::None);
    auto finder = std::make_unique<Finder>(files);
    Search search;
    search.summary = finder->Find(phrase, search.listener);
    return search;
}

Search SearchFor(std::string_view query) {
    platform::PosixFileSystem files;
    return SearchFor(files, query);
}

// Both are set before any test runs, in the order written here. News is looked up through K, so K
// must stay first.
const catalogue::Issue& K = *IssueByLetter('K');
const std::size_t News = ArticleNumber(K, "What's News");

TEST(Finder, PhraseBrokenAcrossALineEndIsFoundWhereItStarts) {
    const PlantedIssues issues({
        {'K', FileLineOf(K, News, 10), "It was made by the   quince"},
        {'K', FileLineOf(K, News, 11), "   MARMALADE makers of Kettle Bay."},
    });
    const Search search = SearchFor("Quince marmalade makers");
    const std::string place = "k/" + std::to_string(News) + "/10";
    ASSERT_EQ(search.listener.hits.size(), 1u);
    // Columns count from 0: three words and their blanks take up 0 to 20, so "quince" starts at
    // 21. The length is 6, not the whole phrase, because the mark stops at the end of the line
    // where the hit starts.
    EXPECT_EQ(search.listener.hits[0],
              (Found{place, "What's News", "It was made by the   quince", 21, 6}));
    EXPECT_EQ(search.summary.hits, 1);
    EXPECT_EQ(search.summary.articles, 1);
    EXPECT_EQ(search.summary.issuesSearched, 12);
    EXPECT_TRUE(search.listener.leftOut.empty());
    // Within one line the phrase is marked to its end.
    EXPECT_EQ(SearchFor("marmalade").listener.hits.at(0),
              (Found{"k/" + std::to_string(News) + "/11", "What's News",
                     "   MARMALADE makers of Kettle Bay.", 3, 9}));
}

TEST(Finder, HitsComeInIssueArticleAndLineOrderWithCompositesInTheOrderOfTheirParts) {
    // Selected Shorts of issue K: a line of its second part that keeps at least three.
    const std::size_t shorts = ArticleNumber(K, "Selected Shorts");
    const catalogue::CompositeArticle& composite = catalogue::CompositeFor(K, K.Article(shorts));
    // Starting at the second part makes the article's line number differ from the line within the
    // part. The loop tests no upper end, so the composite must have a later part of three lines or
    // more.
    std::size_t part = 1;
    while (catalogue::SpanLength(composite.spans[part]) < 3) ++part;
    int before = 0;
    for (std::size_t i = 0; i < part; ++i) before += catalogue::SpanLength(composite.spans[i]);
    const int shortsFileLine = catalogue::KeptFrom(composite, part) + 2;
    const int shortsLine = before + 3;
    ASSERT_LE(shortsLine, 665);

    const catalogue::Issue& B = *IssueByLetter('B');
    const PlantedIssues issues({
        {'K', shortsFileLine, "zymurgy in the shorts"},
        {'K', FileLineOf(K, News, 30), "zymurgy again, and zymurgy twice on one line"},
        {'K', FileLineOf(K, News, 12), "Zymurgy first"},
        {'B', FileLineOf(B, 2, 5), "ZYMURGY"},
    });
    const Search search = SearchFor("zymurgy");
    const std::string news = "k/" + std::to_string(News);
    std::vector<std::string> places;
    for (const Found& f : search.listener.hits) places.push_back(f.place);
    EXPECT_EQ(places, (std::vector<std::string>{
                          "b/2/5", news + "/12", news + "/30",
                          "k/" + std::to_string(shorts) + "/" + std::to_string(shortsLine)}));
    ASSERT_EQ(search.listener.hits.size(), 4u);
    EXPECT_EQ(search.listener.hits[3].title, "Selected Shorts");
    EXPECT_EQ(search.listener.hits[3].text, "zymurgy in the shorts");
    // Four hits but three articles, since two of the hits are in the same one.
    EXPECT_EQ(search.summary.articles, 3);
}

TEST(Finder, CodePage437LetterMatchesTheUnicodeCharacterTypedInEitherCase) {
    // 0x82 is é in code page 437. A hex escape takes in every hex digit that follows it, so the
    // blank after each one is needed to end it.
    const PlantedIssues issues({{'K', FileLineOf(K, News, 7), "Caf\x82 Ren\x82 reopens"}});
    for (const char* query : {"café rené", "CAFÉ RENÉ", "Café  René"}) {
        const Search search = SearchFor(query);
        ASSERT_EQ(search.listener.hits.size(), 1u) << query;
        EXPECT_EQ(search.listener.hits[0].text, "Café René reopens");
    }
    EXPECT_TRUE(SearchFor("cafe rene").listener.hits.empty());  // e is not é
}

TEST(Finder, AnAbsentPhraseFindsNothingAndSearchesEveryIssueWithoutAllocating) {
    const PlantedIssues issues({});
    platform::PosixFileSystem files;
    Phrase phrase;
    ASSERT_EQ(phrase.Assign("no such words anywhere"), PhraseError::None);
    auto finder = std::make_unique<Finder>(files);
    Listener listener;
    // Counted only once the phrase, finder and listener exist, so that Find alone is measured. The
    // listener's vectors would allocate on a hit or an issue left out, so the count also relies on
    // there being neither.
    const std::size_t before = test::AllocationCount();
    const FindSummary summary = finder->Find(phrase, listener);
    EXPECT_EQ(test::AllocationCount(), before);
    EXPECT_EQ(summary.hits, 0);
    EXPECT_EQ(summary.issuesSearched, 12);
    EXPECT_TRUE(listener.hits.empty());
    EXPECT_TRUE(listener.leftOut.empty());
}

// Passes every call through, but fails reads of one file with EIO's number.
class FailingReads final : public platform::FileSystem {
  public:
    // Keeps a reference and a view, not copies: the real file system and the name's characters
    // must outlive this object.
    FailingReads(platform::FileSystem& real, std::string_view name) : real_(real), name_(name) {}
    int FindFirst(std::string_view name, uint8_t mask) override {
        return real_.FindFirst(name, mask);
    }
    int Open(std::string_view name, int& handle) override {
        const int error = real_.Open(name, handle);
        // The open itself succeeds, so the error first shows when the file is read. The handle is
        // remembered because Read is given no name.
        if (error == 0 && name == name_) failing_ = handle;
        return error;
    }
    int Read(int handle, std::span<uint8_t> buffer, std::size_t& got) override {
        if (handle == failing_) {
            got = 0;
            return platform::dos::DataError;
        }
        return real_.Read(handle, buffer, got);
    }
    int Close(int handle) override {
        // Forgotten on closing, because the same handle number may be given to the next file
        // opened, whose reads would then fail too.
        if (handle == failing_) failing_ = -1;
        return real_.Close(handle);
    }

  private:
    platform::FileSystem& real_;
    std::string_view name_;
    int failing_ = -1;
};

TEST(Finder, AnIssueFileThatCannotBeReadIsLeftOutNamedAndTheOthersAreSearched) {
    struct Case {
        const char* name;
        char letter;
        int error;
    };
    const Case cases[] = {
        {"missing", 'C', platform::dos::FileNotFound},
        {"a folder in its place", 'E', platform::dos::AccessDenied},
        {"reads fail", 'G', platform::dos::DataError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlantedIssues issues(
            {{'K', FileLineOf(K, News, 3), "the word is quodlibet"}, {'L', 5, "quodlibet"}});
        const catalogue::Issue& left = *IssueByLetter(c.letter);
        platform::PosixFileSystem posix;
        FailingReads failing(posix, c.error == platform::dos::DataError ? left.fileName : "");
        if (c.error != platform::dos::DataError) {
            // Done for the folder case as well, since a directory cannot be created while a file
            // has its name.
            std::filesystem::remove(issues.path() / left.fileName);
        }
        if (c.error == platform::dos::AccessDenied) {
            std::filesystem::create_directory(issues.path() / left.fileName);
        }
        const Search search = SearchFor(failing, "quodlibet");
        ASSERT_EQ(search.listener.leftOut.size(), 1u);
        const LeftOut& out = search.listener.leftOut[0];
        EXPECT_EQ(out.issue, &left);
        EXPECT_EQ(out.article, 1u);
        EXPECT_EQ(out.error, c.error);
        EXPECT_EQ(out.fileName, left.fileName);
        EXPECT_EQ(search.summary.issuesSearched, 11);
        EXPECT_EQ(search.summary.issuesLeftOut, 1);
        // Both hits are in issues that come after the one left out, which shows that the search
        // went on past it.
        ASSERT_EQ(search.listener.hits.size(), 2u);
        EXPECT_EQ(search.listener.hits[0].place, "k/" + std::to_string(News) + "/3");
        // The word was planted by file line, not by article, so only the issue's letter is
        // checked.
        EXPECT_EQ(search.listener.hits[1].place.substr(0, 2), "l/");
    }
}

TEST(Finder, HitListKeepsTheFirstHitsAndCountsThemAll) {
    const PlantedIssues issues({{'K', FileLineOf(K, News, 3), "ambergris"},
                                {'K', FileLineOf(K, News, 4), "ambergris"},
                                {'K', FileLineOf(K, News, 5), "ambergris"}});
    platform::PosixFileSystem files;
    Phrase phrase;
    ASSERT_EQ(phrase.Assign("Ambergris"), PhraseError::None);
    auto finder = std::make_unique<Finder>(files);
    std::array<StoredHit, 2> room;
    HitList list(room);
    finder->Find(phrase, list);
    EXPECT_EQ(list.total, 3);
    ASSERT_EQ(list.kept().size(), 2u);
    EXPECT_EQ(list.kept()[1].place.view(), "k/" + std::to_string(News) + "/4");
    EXPECT_EQ(list.kept()[1].textView(), "ambergris");
    EXPECT_EQ(list.kept()[1].titleView(), "What's News");
}

}  // namespace
}  // namespace qm::finder
