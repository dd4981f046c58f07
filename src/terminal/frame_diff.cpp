// Comparing two screens: the best move of rows, and runs of changed cells.
#include "terminal/frame_diff.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qm::terminal {
namespace {

// A cell value no canonical screen holds: a cell whose look is not known.
constexpr uint8_t Unknown = 0xFF;

}  // namespace

bool FindScroll(const Cells& next, const Cells& shown, bool erasesInPen, int rows, Scroll& best) {
    // Per row: the cells the plain diff writes, and those a blank row leaves to draw: its
    // glyphs where blanks in the pen's background are erased, else every cell.
    std::array<int, ScreenRows> changed{};
    std::array<int, ScreenRows> fresh{};
    int rowsChanged = 0;
    for (int r = 0; r < rows; ++r) {
        const uint8_t* t = next.data() + r * RowBytes;
        changed[r] = ChangedCells(t, shown.data() + r * RowBytes);
        rowsChanged += changed[r] != 0;
        fresh[r] = ScreenColumns;
        for (int i = 0; erasesInPen && i < RowBytes; i += 2) fresh[r] -= t[i] == Space;
    }
    if (rowsChanged < 2) return false;
    // shift > 0: the content moves up, target row r showing what row r + shift shows now.
    best.score = 0;
    for (int shift = 1 - rows; shift < rows; ++shift) {
        int runStart = -1;
        for (int r = 0; r <= rows && shift != 0; ++r) {
            const int from = r + shift;
            if (r < rows && from >= 0 && from < rows &&
                std::memcmp(next.data() + r * RowBytes, shown.data() + from * RowBytes, RowBytes) ==
                    0) {
                if (runStart < 0) runStart = r;
                continue;
            }
            if (runStart < 0) continue;
            const int runEnd = r - 1;
            // The rows the move brings in as blanks, and the region it scrolls.
            const int inFirst = shift > 0 ? runEnd + 1 : runStart + shift;
            const int inLast = shift > 0 ? runEnd + shift : runStart - 1;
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

void ApplyScroll(const Scroll& scroll, const Cells& shown, bool erasesInPen, Cells& trial) {
    trial = shown;
    for (int r = scroll.top; r <= scroll.bottom; ++r) {
        const int from = r + scroll.lines;
        uint8_t* row = trial.data() + r * RowBytes;
        if (from < scroll.top || from > scroll.bottom) {
            FillCells(row, ScreenColumns, erasesInPen ? Space : Unknown,
                      erasesInPen ? BlankAttr : Unknown);
        } else {
            std::memcpy(row, shown.data() + from * RowBytes, RowBytes);
        }
    }
}

int ChangedCells(const uint8_t* a, const uint8_t* b, int from) {
    int changed = 0;
    for (int k = from; k < ScreenColumns; ++k) changed += SameCell(a, b, k) ? 0 : 1;
    return changed;
}

}  // namespace qm::terminal
