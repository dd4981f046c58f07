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
    bool HasMessage() const { return !message.empty(); }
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

// Lines a composite keeps (the sum of last - first + 1 over its spans, none negative).
int LinesKept(const CompositeArticle& article);

}  // namespace qm::catalogue
