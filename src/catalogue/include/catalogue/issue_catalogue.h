// The catalogue of the twelve issues: letter, number, theme, header line, file name and
// the table of contents, with where each article's lines lie in the issue file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "catalogue/composite_articles.h"

namespace qm::catalogue {

inline constexpr std::size_t MaxTitleLength = 46;
inline constexpr int IssueCount = 12;

struct LineRange {
    int16_t first;  // first line, counted from 1
    int16_t last;   // last line, inclusive
};

enum class ArticleKind : uint8_t { PlainRange, Composite };
enum class CompositeRef : uint8_t { None, Info, Shorts };

struct ArticleEntry {
    std::string_view title;
    ArticleKind kind;
    LineRange range;         // for PlainRange
    CompositeRef composite;  // for Composite: the issue's InfoComposite or ShortsComposite
};

struct Issue {
    char letter;  // 'A' for issue 1 up to 'L' for issue 12
    uint8_t number;
    std::string_view themeLabel;
    std::string_view headerLine;
    std::string_view fileName;
    std::span<const ArticleEntry> articles;

    constexpr std::size_t ArticleCount() const { return articles.size(); }
    // Precondition 1 <= n <= ArticleCount().
    constexpr const ArticleEntry& Article(std::size_t n) const { return articles[n - 1]; }
};

extern const std::array<Issue, IssueCount> IssueCatalogue;

// Precondition 1 <= number <= 12.
const Issue& IssueByNumber(int number);
// nullptr unless 'A' <= letter <= 'L'.
const Issue* IssueByLetter(char letter);
// The composite record that a Composite entry of `issue` names.
const CompositeArticle& CompositeFor(const Issue& issue, const ArticleEntry& entry);

// The invented names of the title screen's credits: the programmer's sits between spaces in
// 17 columns, the editor's in 18.
inline constexpr std::string_view ProgrammerName = "Tobias Wren";
inline constexpr std::string_view EditorName = "Marguerite Vale";
static_assert(ProgrammerName.size() <= 15 && EditorName.size() <= 16);

}  // namespace qm::catalogue
