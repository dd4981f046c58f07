// Comparing two screens: the best move of rows, and runs of changed cells.
#include "terminal/frame_diff.h"

#include <algorithm>

namespace qm::terminal {
namespace {

// The cells of a row that are not blanks, of any background: what drawing it costs, roughly,
// where blanks are erased.
int Glyphs(const uint8_t* row) {
    int cells = 0;
    for (int i = 0; i < RowBytes; i += 2) cells += row[i] != Space;
    return cells;
}

bool SameRow(const Cells& a, int ra, const Cells& b, int rb) {
    return std::memcmp(a.data() + ra * RowBytes, b.data() + rb * RowBytes, RowBytes) == 0;
}

}  // namespace

bool FindScroll(const Cells& next, const Cells& shown, bool erasesInPen, Scroll& best,
                int screenRows) {
    const int rowCount = std::clamp(screenRows, 1, ScreenRows);
    // Per row: the cells the plain diff writes, and those a blank row (in the pen's
    // background, or of a look not known without bce) leaves to draw.
    std::array<int, ScreenRows> changed{};
    std::array<int, ScreenRows> fresh{};
    int rowsChanged = 0;
    for (int r = 0; r < rowCount; ++r) {
        const uint8_t* t = next.data() + r * RowBytes;
        changed[r] = ChangedCells(t, shown.data() + r * RowBytes, 0, ScreenColumns);
        rowsChanged += changed[r] != 0;
        fresh[r] = erasesInPen ? Glyphs(t) : ScreenColumns;
    }
    if (rowsChanged < 2) return false;
    // shift > 0: the content moves up, target row r showing what row r + shift shows now.
    best.score = 0;
    for (int shift = 1 - rowCount; shift < rowCount; ++shift) {
        const int k = shift > 0 ? shift : -shift;
        int runStart = -1;
        for (int r = 0; r <= rowCount && shift != 0; ++r) {
            const int from = r + shift;
            if (r < rowCount && from >= 0 && from < rowCount && SameRow(next, r, shown, from)) {
                if (runStart < 0) runStart = r;
                continue;
            }
            if (runStart < 0) continue;
            const int runEnd = r - 1;
            // The rows the move brings in as blanks, and the region it scrolls.
            const int inFirst = shift > 0 ? runEnd + 1 : runStart - k;
            const int inLast = shift > 0 ? runEnd + k : runStart - 1;
            int score = 0;
            for (int i = runStart; i <= runEnd; ++i) score += changed[i];
            for (int i = inFirst; i <= inLast; ++i) score -= fresh[i] - changed[i];
            if (score > best.score) {
                best = {std::min(inFirst, runStart), std::max(inLast, runEnd), shift, score};
            }
            runStart = -1;
        }
    }
    return best.score > 0;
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
