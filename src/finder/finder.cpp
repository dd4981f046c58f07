// The search: each article's folded text run through the phrase's fall-back table once.
#include "finder/finder.h"

#include <algorithm>

#include "platform/cp437.h"

namespace qm::finder {
namespace {

constexpr uint8_t Space = 0x20;

// Code page 437 text as UTF-8 into `out`, which has room for three bytes a character.
std::string_view ToUtf8(std::string_view text, std::span<char> out) {
    std::size_t length = 0;
    for (const char c : text) {
        for (const char b : platform::Cp437ToUtf8(static_cast<uint8_t>(c))) {
            if (length < out.size()) out[length++] = b;
        }
    }
    return {out.data(), length};
}

}  // namespace

// phrase_ only views the caller's Phrase, which must stay alive and unchanged until the search
// ends. border_[i] is the length of the longest proper prefix that also ends at i: "abab" gives 0,
// 0, 1, 2.
void Finder::Prepare(const Phrase& phrase) {
    phrase_ = phrase.folded();
    std::size_t k = 0;
    if (!phrase_.empty()) border_[0] = 0;
    for (std::size_t i = 1; i < phrase_.size(); ++i) {
        while (k > 0 && phrase_[i] != phrase_[k]) k = border_[k - 1];
        if (phrase_[i] == phrase_[k]) ++k;
        border_[i] = static_cast<uint8_t>(k);
    }
}

FindSummary Finder::Find(const Phrase& phrase, FindListener& listener) {
    FindSummary summary;
    for (const catalogue::Issue& issue : catalogue::IssueCatalogue) {
        FindIn(issue, phrase, listener, summary);
        // Only a listener's refusal sets stopped; an issue left out does not, so the loop goes on
        // to the next one.
        if (summary.stopped) break;
    }
    return summary;
}

void Finder::FindIn(const catalogue::Issue& issue, const Phrase& phrase, FindListener& listener,
                    FindSummary& summary) {
    Prepare(phrase);
    // Scan reads border_[size - 1], so an empty phrase must not reach it. The summary is left as
    // it was.
    if (phrase_.empty()) return;
    for (std::size_t number = 1; number <= issue.ArticleCount(); ++number) {
        const reader::ReadResult read = articles_.Read(issue, number);
        if (!read.ok()) {
            // The first failed read gives up the rest of the issue, but hits already reported from
            // its earlier articles stay counted.
            listener.LeftOutIssue(
                {&issue, number, read.error, issue.fileName, articles_.failure()});
            ++summary.issuesLeftOut;
            return;
        }
        if (!Scan(issue, number, listener, summary)) {
            summary.stopped = true;
            return;
        }
    }
    ++summary.issuesSearched;
}

bool Finder::Scan(const catalogue::Issue& issue, std::size_t number, FindListener& listener,
                  FindSummary& summary) {
    const reader::LineStore& store = articles_.lines();
    const std::size_t size = phrase_.size();
    std::size_t matched = 0;
    uint32_t position = 0;  // characters of the article's folded text so far
    bool blank = true;      // that text is empty or ends in a blank: the next one adds nothing
    int16_t lastHitLine = 0;
    for (int16_t k = 1; k <= store.Count; ++k) {
        const std::string_view line = store.Lines[k].view();
        // The line end is one more blank, so that a phrase may go on on the next line.
        for (std::size_t column = 0; column <= line.size(); ++column) {
            const uint8_t c =
                column < line.size() ? FoldedByte(static_cast<uint8_t>(line[column])) : Space;
            // A run of blanks, even across line ends or empty lines, counts as its first blank
            // alone, as in the folded phrase. Skipped blanks do not advance position.
            if (c == Space && blank) continue;
            blank = c == Space;
            // The phrase is no longer than the ring, so the slot of a match's first character is
            // not yet overwritten when its last arrives. With 160 slots, a match of 10 ending at
            // position 165 starts at 156: slots 5 and 156.
            const std::size_t slot = position % MaxPhraseLength;
            lineAt_[slot] = k;
            columnAt_[slot] = static_cast<uint8_t>(column);
            // Plain char may be signed; without the cast, phrase bytes from 80h up would never
            // equal c.
            const auto p = [&](std::size_t i) { return static_cast<uint8_t>(phrase_[i]); };
            while (matched > 0 && p(matched) != c) matched = border_[matched - 1];
            if (p(matched) == c) ++matched;
            if (matched == size) {
                // Falling back to the border lets matches overlap: "abab" is found twice in
                // "ababab". It also keeps matched below size, so the next p(matched) stays inside
                // the phrase.
                matched = border_[size - 1];
                const uint32_t start = position + 1 - static_cast<uint32_t>(size);
                const int16_t startLine = lineAt_[start % MaxPhraseLength];
                // Match starts only move forward, so comparing with the last hit's line is enough
                // to report a line once, however many matches start on it.
                if (startLine != lastHitLine) {
                    if (lastHitLine == 0) ++summary.articles;
                    lastHitLine = startLine;
                    ++summary.hits;
                    // The hit is counted before the listener sees it, so one that it refuses is
                    // still in the summary.
                    if (!Report(issue, number, start, position, listener)) return false;
                }
            }
            ++position;
        }
    }
    return true;
}

bool Finder::Report(const catalogue::Issue& issue, std::size_t number, uint32_t start, uint32_t end,
                    FindListener& listener) {
    const reader::LineStore& store = articles_.lines();
    const catalogue::ArticleEntry& entry = issue.Article(number);
    Hit hit;
    hit.issue = &issue;
    hit.article = static_cast<uint8_t>(number);
    hit.line = lineAt_[start % MaxPhraseLength];
    hit.form = {issue.letter, static_cast<uint16_t>(number), hit.line};
    hit.place = platform::FormatPlaceForm(hit.form);
    hit.title = entry.title;
    hit.titleUtf8 = ToUtf8(entry.title, titleUtf8_);
    hit.text = store.Lines[hit.line].view();
    hit.textUtf8 = ToUtf8(hit.text, textUtf8_);
    hit.column = columnAt_[start % MaxPhraseLength];
    // A match ending on its first line runs to its last character: columns 4 to 9 give last 10 and
    // length 6. One that goes on to a later line is marked to the end of this line.
    const bool oneLine = lineAt_[end % MaxPhraseLength] == hit.line;
    const std::size_t last = oneLine ? columnAt_[end % MaxPhraseLength] + 1u : hit.text.size();
    hit.length = static_cast<uint8_t>(last - hit.column);
    return listener.Found(hit);
}

bool HitList::Found(const Hit& hit) {
    ++total;
    // A full list still answers true, so the search runs on and total counts the hits that are not
    // kept.
    if (kept_ == room_.size()) return true;
    StoredHit& stored = room_[kept_++];
    stored.form = hit.form;
    stored.place = hit.place;
    stored.titleLength = std::min(hit.titleUtf8.size(), stored.title.size());
    // The hit's views point into buffers the finder reuses for the next hit, so the text itself is
    // copied.
    std::copy_n(hit.titleUtf8.data(), stored.titleLength, stored.title.data());
    stored.textLength = std::min(hit.textUtf8.size(), stored.text.size());
    std::copy_n(hit.textUtf8.data(), stored.textLength, stored.text.data());
    stored.column = hit.column;
    stored.length = hit.length;
    return true;
}

void HitList::LeftOutIssue(const LeftOut& left) {
    // One search over the catalogue names an issue at most once and so fits; the test guards a
    // list used for several searches, as nothing here resets the count.
    if (leftOutCount < leftOut.size()) leftOut[leftOutCount++] = left.issue;
}

}  // namespace qm::finder
