// Telling what changed from one frame of text memory to the next.
#include "narration/narrator.h"

#include <algorithm>
#include <cstdlib>

#include "platform/cp437.h"

namespace qm::narration {
namespace {

// Cells changed outside a scroll's rows that still leave it a scroll: one row's worth (a
// position indicator beside the scrolled lines).
constexpr int ScrollAside = Columns;

bool SameText(const RowReading& a, const RowReading& b) {
    return a.Text() == b.Text();
}

int ChangedCells(const RowReading& before, const RowReading& now) {
    int changed = 0;
    for (int c = 0; c < Columns; ++c) changed += before.told[c] != now.told[c];
    return changed;
}

}  // namespace

std::string_view Telling::Codes(std::size_t line) const {
    return {codes_.data() + codeStarts_[line], codeStarts_[line + 1] - codeStarts_[line]};
}

std::string_view Telling::Line(std::size_t line) const {
    // Each line is stored with its line feed.
    return {utf8_.data() + utf8Starts_[line], utf8Starts_[line + 1] - utf8Starts_[line] - 1};
}

void Telling::Add(std::span<const uint8_t> codes) {
    if (count_ == MaxLines) return;
    codeStarts_[count_] = codesLength_;
    utf8Starts_[count_] = utf8Length_;
    for (const uint8_t c : codes) {
        codes_[codesLength_++] = static_cast<char>(c);
        for (const char b : platform::Cp437ToUtf8(c)) utf8_[utf8Length_++] = b;
    }
    utf8_[utf8Length_++] = '\n';
    ++count_;
    codeStarts_[count_] = codesLength_;
    utf8Starts_[count_] = utf8Length_;
}

bool Narrator::FindScroll(const Screen& before, const Screen& now, int& firstIn, int& lastIn) {
    int bestScore = 0;
    // Shifts by size, smaller first, so that a tie goes to the smaller move.
    for (int size = 1; size < Rows; ++size) {
        for (const int shift : {size, -size}) {
            int score = 0, first = Rows, last = -1;
            std::array<bool, Rows> explained{};  // rows the shift brought from elsewhere
            for (int r = 0; r < Rows; ++r) {
                const int from = r + shift;
                if (from < 0 || from >= Rows || !SameText(now.rows[r], before.rows[from])) continue;
                explained[r] = true;
                if (!changed_[r] || now.rows[r].Empty()) continue;  // only text that moved counts
                ++score;
                first = std::min(first, r);
                last = std::max(last, r);
            }
            // The moved block reaches over the blank lines that moved with it.
            while (last >= 0 && last + 1 < Rows && explained[last + 1]) ++last;
            while (first < Rows && first > 0 && explained[first - 1]) --first;
            if (score <= bestScore) continue;
            // The rows that came in: after the moved ones going up, before them going down.
            const int in0 = shift > 0 ? last + 1 : std::max(0, first + shift);
            const int in1 = shift > 0 ? std::min(Rows - 1, last + shift) : first - 1;
            int aside = 0;
            for (int r = 0; r < Rows; ++r) {
                if (explained[r] || (r >= in0 && r <= in1)) continue;
                aside += ChangedCells(before.rows[r], now.rows[r]);
            }
            if (aside > ScrollAside || in0 > in1) continue;
            bestScore = score;
            explained_ = explained;
            firstIn = in0;
            lastIn = in1;
        }
    }
    return bestScore > 0;
}

void Narrator::TellRow(const Screen& before, const Screen& now, int row, Told how) {
    const RowReading& reading = now.rows[row];
    std::array<uint8_t, Telling::LineRoom> line{};
    std::size_t length = 0;
    const auto put = [&](std::span<const uint8_t> codes) {
        for (const uint8_t c : codes) {
            if (length < line.size()) line[length++] = c;
        }
    };
    constexpr std::array<uint8_t, 2> joint{' ', ' '};
    // The phrases from column `first` to `last`, after two spaces when the line has text.
    const auto append = [&](int first, int last) {
        std::array<uint8_t, RowRoom> part{};
        const std::size_t n =
            first <= last ? AppendPhrases(reading, first, last, part.data(), part.size(), 0) : 0;
        if (n == 0) return;
        if (length > 0) put(joint);
        put({part.data(), n});
    };
    const Highlight& h = now.highlight;
    if (h.found && h.row == row) {
        // The highlighted entry, with whatever the row shows beside its panel.
        append(0, h.first - 1);
        if (length > 0) put(joint);
        put({reinterpret_cast<const uint8_t*>(SelectedPrefix.data()), SelectedPrefix.size()});
        put({now.highlightText.data(), now.highlightLength});
        append(h.last + 1, Columns - 1);
    } else if (how == Told::Changes) {
        // Only the phrases that hold a changed cell.
        for (std::size_t p = 0; p < reading.phraseCount; ++p) {
            const Phrase phrase = reading.phrases[p];
            bool changed = false;
            for (int c = phrase.first; c <= phrase.last; ++c)
                changed = changed || reading.told[c] != before.rows[row].told[c];
            if (changed) append(phrase.first, phrase.last);
        }
        if (length == 0) return;  // text went away: nothing to tell
    } else {
        // Whole; a blank line a scroll brought in is told as an empty line.
        append(0, Columns - 1);
    }
    telling_.Add({line.data(), length});
}

const Telling& Narrator::Tell(std::span<const uint8_t, platform::ScreenBytes> page) {
    telling_.Clear();
    Screen& before = screens_[now_];
    Screen& now = screens_[now_ ^ 1];
    if (!known_) before = Screen{};
    for (int r = 0; r < Rows; ++r) ReadRow(page, r, now.rows[r]);
    now.highlight = FindHighlight(page);
    now.highlightLength = 0;
    if (now.highlight.found) {
        now.highlightLength =
            AppendPhrases(now.rows[now.highlight.row], now.highlight.first, now.highlight.last,
                          now.highlightText.data(), now.highlightText.size(), 0);
    }
    known_ = true;
    now_ ^= 1;

    int changedRows = 0, rowsWithText = 0;
    for (int r = 0; r < Rows; ++r) {
        changed_[r] = !SameText(before.rows[r], now.rows[r]);
        changedRows += changed_[r];
        rowsWithText += !before.rows[r].Empty() || !now.rows[r].Empty();
    }
    const Highlight& h = now.highlight;
    const bool highlightMoved =
        h.found && (!(before.highlight == h) ||
                    std::string_view(reinterpret_cast<const char*>(now.highlightText.data()),
                                     now.highlightLength) !=
                        std::string_view(reinterpret_cast<const char*>(before.highlightText.data()),
                                         before.highlightLength));
    if (changedRows == 0 && !highlightMoved) return telling_;

    std::array<Told, Rows> how{};
    int firstIn = 0, lastIn = -1;
    if (FindScroll(before, now, firstIn, lastIn)) {
        // The lines that came onto the screen, blank ones too, and what changed beside them.
        for (int r = 0; r < Rows; ++r) {
            if (r >= firstIn && r <= lastIn) {
                how[r] = Told::Whole;
            } else if (changed_[r] && !explained_[r]) {
                how[r] = Told::Changes;
            }
        }
    } else if (changedRows * 2 > rowsWithText) {
        for (int r = 0; r < Rows; ++r) how[r] = now.rows[r].Empty() ? Told::Nothing : Told::Whole;
    } else {
        for (int r = 0; r < Rows; ++r) how[r] = changed_[r] ? Told::Changes : Told::Nothing;
    }
    if (highlightMoved && how[h.row] == Told::Nothing) how[h.row] = Told::Changes;
    for (int r = 0; r < Rows; ++r) {
        if (how[r] != Told::Nothing) TellRow(before, now, r, how[r]);
    }
    return telling_;
}

}  // namespace qm::narration
