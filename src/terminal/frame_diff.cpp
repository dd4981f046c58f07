// Comparing two screens: row moves found by hashing rows, and runs of changed cells.
#include "terminal/frame_diff.h"

#include <algorithm>

namespace qm::terminal {
namespace {

uint64_t RowHash(const uint8_t* row) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int i = 0; i < RowBytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, row + i, sizeof word);
        hash = (hash ^ word) * 0x100000001b3ull;
        hash ^= hash >> 29;
    }
    return hash;
}

// What is known of each row of the two screens.
struct Rows {
    std::array<uint64_t, ScreenRows> want{};  // hashes of the rows to show
    std::array<uint64_t, ScreenRows> have{};  // and of the rows shown
    std::array<bool, ScreenRows> same{};      // the row is already in place
    std::array<bool, ScreenRows> blank{};     // the row to show is all blank
    int changed = 0;
};

Rows Survey(const Cells& next, const Cells& shown, uint8_t blankAttr, int count) {
    Rows rows;
    for (int r = 0; r < count; ++r) {
        const uint8_t* t = next.data() + r * RowBytes;
        const uint8_t* s = shown.data() + r * RowBytes;
        rows.same[r] = std::memcmp(t, s, RowBytes) == 0;
        rows.changed += rows.same[r] ? 0 : 1;
        rows.want[r] = RowHash(t);
        rows.have[r] = RowHash(s);
        bool empty = true;
        for (int i = 0; i < RowBytes && empty; i += 2)
            empty = t[i] == Space && t[i + 1] == blankAttr;
        rows.blank[r] = empty;
    }
    return rows;
}

// Into the list by score, after those of the same score; a move that puts no row in
// place is left out.
void Insert(const Scroll& scroll, ScrollList& scrolls, std::size_t& count) {
    std::size_t at = count;
    while (at > 0 && scrolls[at - 1].score < scroll.score) --at;
    if (scroll.score <= 0 || at >= scrolls.size()) return;
    for (std::size_t i = std::min(count, scrolls.size() - 1); i > at; --i) {
        scrolls[i] = scrolls[i - 1];
    }
    scrolls[at] = scroll;
    count = std::min(count + 1, scrolls.size());
}

}  // namespace

std::size_t FindScrolls(const Cells& next, const Cells& shown, uint8_t blankAttr,
                        ScrollList& scrolls, int screenRows) {
    const int rowCount = std::clamp(screenRows, 1, ScreenRows);
    const Rows rows = Survey(next, shown, blankAttr, rowCount);
    if (rows.changed < 2) return 0;
    const auto rowsEqual = [&](int targetRow, int shownRow) {
        return rows.want[targetRow] == rows.have[shownRow] &&
               std::memcmp(next.data() + targetRow * RowBytes, shown.data() + shownRow * RowBytes,
                           RowBytes) == 0;
    };
    // The distances worth trying: those that bring some changed, non-blank row into place.
    // shift > 0: the content moves up, target row r showing what row r + shift shows now.
    std::array<bool, 2 * ScreenRows> tryShift{};
    bool any = false;
    for (int r = 0; r < rowCount; ++r) {
        if (rows.same[r] || rows.blank[r]) continue;
        for (int from = 0; from < rowCount; ++from) {
            if (from != r && rowsEqual(r, from)) {
                tryShift[from - r + rowCount] = true;
                any = true;
            }
        }
    }
    if (!any) return 0;
    std::size_t count = 0;
    for (int shift = 1 - rowCount; shift < rowCount; ++shift) {
        if (!tryShift[shift + rowCount]) continue;
        const int k = shift > 0 ? shift : -shift;
        int runStart = -1;
        for (int r = 0; r <= rowCount; ++r) {
            const int from = r + shift;
            if (r < rowCount && from >= 0 && from < rowCount && rowsEqual(r, from)) {
                if (runStart < 0) runStart = r;
                continue;
            }
            if (runStart < 0) continue;
            const int runEnd = r - 1;
            int score = 0;
            for (int i = runStart; i <= runEnd; ++i) score += rows.same[i] ? 0 : 1;
            // The rows the move brings in as blanks.
            const int inFirst = shift > 0 ? runEnd + 1 : runStart - k;
            const int inLast = shift > 0 ? runEnd + k : runStart - 1;
            for (int i = inFirst; i <= inLast; ++i) score -= rows.same[i] && !rows.blank[i] ? 1 : 0;
            Insert({std::min(inFirst, runStart), std::max(inLast, runEnd), shift, score}, scrolls,
                   count);
            runStart = -1;
        }
    }
    return count;
}

void ApplyScroll(const Scroll& scroll, const Cells& shown, uint8_t glyph, uint8_t attr,
                 Cells& trial) {
    trial = shown;
    const int lines = scroll.lines > 0 ? scroll.lines : -scroll.lines;
    for (int r = scroll.top; r <= scroll.bottom; ++r) {
        const int from = scroll.lines > 0 ? r + lines : r - lines;
        uint8_t* row = trial.data() + r * RowBytes;
        if (from < scroll.top || from > scroll.bottom) {
            for (int i = 0; i < RowBytes; i += 2) {
                row[i] = glyph;
                row[i + 1] = attr;
            }
        } else {
            std::memcpy(row, shown.data() + from * RowBytes, RowBytes);
        }
    }
}

int ChangedCells(const uint8_t* a, const uint8_t* b, int from, int to) {
    int changed = 0;
    for (int k = from; k < to; ++k) changed += SameCell(a, b, k) ? 0 : 1;
    return changed;
}

int BlankTailStart(const uint8_t* row) {
    const uint8_t attr = row[RowBytes - 1];
    int from = ScreenColumns;
    while (from > 0 && row[from * 2 - 2] == Space && row[from * 2 - 1] == attr) --from;
    return from;
}

}  // namespace qm::terminal
