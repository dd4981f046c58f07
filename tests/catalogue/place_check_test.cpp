// A written place held against the issues' article counts.
#include "catalogue/place_check.h"

#include <gtest/gtest.h>

#include <string>

#include "catalogue/issue_catalogue.h"

namespace qm::catalogue {
namespace {

// A written place and what reading it should give; `error` is empty exactly where `exists` is
// true.
struct Case {
    std::string_view text;
    bool exists;
    std::string_view error;
};

TEST(PlaceCheck, AcceptsEveryArticleAnIssueHasAndNoOther) {
    constexpr Case cases[] = {
        {"k", true, ""},
        {"k/1", true, ""},
        {"K/22/120", true, ""},
        {"k/22/32767", true, ""},  // past the end is the end, not an absent place
        {"h/30", true, ""},
        {"k/23", false, "issue k has 22 articles: there is no article 23"},
        {"a/21/1", false, "issue a has 20 articles: there is no article 21"},
        {"h/31", false, "issue h has 30 articles: there is no article 31"},
        {"k/99999", false, "issue k has 22 articles: there is no article 9999"},
        {"z", false, "there is no issue \"z\": the issues are a to l"},
        {"k/x", false, "an article is a number from 1, as in k/4"},
    };
    // ReadPlace both parses the text and checks it against the catalogue, so bad syntax and an
    // absent article come back through the same `ok` and `error`.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const platform::ParsedPlace read = ReadPlace(c.text);
        EXPECT_EQ(read.ok, c.exists);
        EXPECT_EQ(read.error.view(), c.error);
    }
}

// Tests the boundary in each issue: the last article is accepted and the next refused, for issue k
// 22 and 23.
TEST(PlaceCheck, EveryIssueHasEachOfItsArticles) {
    for (const Issue& issue : IssueCatalogue) {
        SCOPED_TRACE(issue.letter);
        const auto count = static_cast<uint16_t>(issue.ArticleCount());
        // MissingPlace returns the message, so empty means that the place exists.
        EXPECT_TRUE(MissingPlace({issue.letter, count, 0}).empty());
        // The sum is an int, and braces do not allow narrowing it to uint16_t without the cast.
        EXPECT_FALSE(MissingPlace({issue.letter, static_cast<uint16_t>(count + 1), 0}).empty());
    }
}

}  // namespace
}  // namespace qm::catalogue
