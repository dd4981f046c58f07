// The composite articles: items gathered from several runs of their issue file in one
// pass. Each span reads and drops `skip` lines from where the previous span stopped, then
// keeps last - first + 1 lines; `first` and `last` only count.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qm::catalogue {

struct CompositeSpan {
    int16_t skip;
    int16_t first;
    int16_t last;
};

struct CompositeArticle {
    std::string_view message;  // shown while loading; empty for none
    std::span<const CompositeSpan> spans;
    constexpr bool HasMessage() const { return !message.empty(); }
};

inline constexpr std::size_t ShortsSpanCount = 158;
inline constexpr std::string_view ShortsMessage = " Looking For Selected Shorts ";
inline constexpr std::string_view InfoMessage = " Looking For Some Important Stuff ";

// Issue 11's spans first, down to issue 1's.
extern const std::array<CompositeSpan, ShortsSpanCount> ShortsTable;

// The "Selected Shorts" item of issues 1-11; precondition 1 <= issue <= 11.
const CompositeArticle& ShortsComposite(int issue);
// Item 1 of issues 1-7; precondition 1 <= issue <= 7.
const CompositeArticle& InfoComposite(int issue);

// Lines one span keeps: last - first + 1, none when last < first.
constexpr int SpanLength(const CompositeSpan& span) {
    return span.last < span.first ? 0 : span.last - span.first + 1;
}

// Lines a composite keeps (the sum of last - first + 1 over its spans, none negative).
constexpr int LinesKept(const CompositeArticle& article) {
    int kept = 0;
    for (const CompositeSpan& span : article.spans) kept += SpanLength(span);
    return kept;
}

// The file line (counted from 1) where span `index` of `article` starts keeping lines:
// after every line that the spans before it skipped and kept, and after its own skip.
// Precondition index < article.spans.size().
constexpr int KeptFrom(const CompositeArticle& article, std::size_t index) {
    int consumed = 0;
    for (std::size_t i = 0; i < index; ++i) {
        consumed += article.spans[i].skip + SpanLength(article.spans[i]);
    }
    return consumed + article.spans[index].skip + 1;
}

// The last file line that `article` reads, or 0 when it keeps nothing.
constexpr int LastLineRead(const CompositeArticle& article) {
    int consumed = 0;
    for (const CompositeSpan& span : article.spans) consumed += span.skip + SpanLength(span);
    return consumed;
}

}  // namespace qm::catalogue
