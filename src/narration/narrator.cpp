// Telling what changed from one frame of text memory to the next.
#include "narration/narrator.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "narration/columns.h"
#include "narration/place_words.h"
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
    for (const uint8_t c : codes.first(std::min(codes.size(), LineRoom))) {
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

void Narrator::TellRow(const Screen& before, const Screen& now, int row, Told how, int first,
                       int last) {
    const RowReading& reading = now.rows[row];
    std::array<uint8_t, Telling::LineRoom> line{};
    std::size_t length = 0;
    const auto put = [&](std::span<const uint8_t> codes) {
        for (const uint8_t c : codes) {
            if (length < line.size()) line[length++] = c;
        }
    };
    constexpr std::array<uint8_t, 2> joint{' ', ' '};
    // The phrases from column `from` to `to`, after two spaces when the line has text.
    const auto append = [&](int from, int to) {
        std::array<uint8_t, RowRoom> part{};
        const std::size_t n =
            from <= to ? AppendPhrases(reading, from, to, part.data(), part.size(), 0) : 0;
        if (n == 0) return;
        if (length > 0) put(joint);
        put({part.data(), n});
    };
    const Highlight& h = now.highlight;
    if (h.found && h.row == row) {
        // The highlighted entry, with whatever the row shows beside its panel: said first
        // with its position where the place gives one, else after "selected: ".
        append(0, h.first - 1);
        if (length > 0) put(joint);
        const auto putText = [&](std::string_view text) {
            put({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        };
        if (position_.Empty()) putText(SelectedPrefix);
        put({now.highlightText.data(), now.highlightLength});
        if (!position_.Empty()) {
            putText(", ");
            putText(position_.View());
        }
        append(h.last + 1, Columns - 1);
    } else if (how == Told::Changes) {
        // Only the phrases that hold a changed cell.
        for (std::size_t p = 0; p < reading.phraseCount; ++p) {
            const Phrase phrase = reading.phrases[p];
            if (phrase.last < first || phrase.first > last) continue;
            bool changed = false;
            for (int c = phrase.first; c <= phrase.last; ++c)
                changed = changed || reading.told[c] != before.rows[row].told[c];
            if (changed) append(phrase.first, phrase.last);
        }
        if (length == 0) return;  // text went away: nothing to tell
    } else {
        // Whole; a blank line a scroll brought in is told as an empty line, or as "blank"
        // when it is the one line the move brought (Down), so that the move still answers.
        append(first, last);
        if (length == 0 && loneLineIn_ == row) {
            put({reinterpret_cast<const uint8_t*>(BlankWord.data()), BlankWord.size()});
        }
    }
    telling_.Add({line.data(), length});
}

const Telling& Narrator::Tell(std::span<const uint8_t, platform::ScreenBytes> page,
                              const platform::Place& place) {
    using platform::PlaceScreen;
    telling_.Clear();
    Screen& before = screens_[now_];
    Screen& now = screens_[now_ ^ 1];
    const bool knewBefore = known_;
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
    const Highlight& h = now.highlight;

    // The place names the highlighted entry when its chosen entry stands on the bar's row.
    position_ = {};
    if (h.found) {
        for (std::size_t e = 0; e < place.entryCount && e < place.entries.size(); ++e) {
            if (place.entries[e].entry == place.chosen && place.entries[e].row == h.row)
                position_ = Position(place);
        }
    }
    const bool named = !position_.Empty();
    // A move within the same menu: the entry reached is told, not the list that moved.
    const bool menuMove = named && knewBefore && toldScreen_ == PlaceScreen::ArticleMenu &&
                          toldIssue_ == place.issueNumber;
    toldScreen_ = place.screen;
    toldIssue_ = place.issueNumber;

    int changedRows = 0, rowsWithText = 0;
    for (int r = 0; r < Rows; ++r) {
        changed_[r] = !SameText(before.rows[r], now.rows[r]);
        changedRows += changed_[r];
        rowsWithText += !before.rows[r].Empty() || !now.rows[r].Empty();
    }
    const bool highlightMoved =
        h.found && (!(before.highlight == h) ||
                    std::string_view(reinterpret_cast<const char*>(now.highlightText.data()),
                                     now.highlightLength) !=
                        std::string_view(reinterpret_cast<const char*>(before.highlightText.data()),
                                         before.highlightLength));
    if (changedRows == 0 && !highlightMoved) return telling_;

    std::array<Told, Rows> how{};
    int firstIn = 0, lastIn = -1;
    loneLineIn_ = -1;
    if (FindScroll(before, now, firstIn, lastIn)) {
        if (firstIn == lastIn) loneLineIn_ = firstIn;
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
    if (menuMove) {
        // The other entries that came into view, and the line that counts the entries (its
        // position is said with the entry), are left out; the entry is told first.
        const std::string_view position = position_.View();
        for (int r = 0; r < Rows; ++r) {
            bool entry = false;
            for (std::size_t e = 0; e < place.entryCount && e < place.entries.size(); ++e)
                entry = entry || place.entries[e].row == r;
            if (r != h.row &&
                (entry || now.rows[r].Text().find(position) != std::string_view::npos))
                how[r] = Told::Nothing;
        }
        if (how[h.row] != Told::Nothing) {
            TellRow(before, now, h.row, how[h.row], 0, Columns - 1);
            how[h.row] = Told::Nothing;
        }
    }
    // Two columns side by side are told column by column on the program's own screens, never
    // on an article's rows (a table in the text), nor where no place says which screen it is.
    std::array<ColumnBlock, Rows / 2> blocks{};
    const bool ownScreen = place.screen != PlaceScreen::None && place.screen != PlaceScreen::Pager;
    const std::size_t blockCount = ownScreen ? FindColumnBlocks(now.rows, blocks) : 0;
    std::size_t block = 0;
    for (int r = 0; r < Rows;) {
        while (block < blockCount && blocks[block].firstRow < r) ++block;
        const bool columns = block < blockCount && blocks[block].firstRow == r &&
                             !(h.found && h.row >= r && h.row <= blocks[block].lastRow);
        if (!columns) {
            if (how[r] != Told::Nothing) TellRow(before, now, r, how[r], 0, Columns - 1);
            ++r;
            continue;
        }
        const ColumnBlock& b = blocks[block];
        for (const auto& [first, last] :
             {std::pair{0, b.split - 1}, std::pair{b.split, Columns - 1}}) {
            for (int row = b.firstRow; row <= b.lastRow; ++row) {
                if (how[row] != Told::Nothing && !now.rows[row].Empty())
                    TellRow(before, now, row, how[row], first, last);
            }
        }
        r = b.lastRow + 1;
    }
    // Blank lines alone are still an answer: the listener hears that the move brought one.
    bool allBlank = !telling_.Empty();
    for (std::size_t i = 0; i < telling_.Count(); ++i)
        allBlank = allBlank && telling_.Codes(i).empty();
    if (allBlank) {
        telling_.Clear();
        telling_.Add(BlankWord);
    }
    return telling_;
}

}  // namespace qm::narration
