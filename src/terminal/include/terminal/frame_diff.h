// Comparing two screens: the moves of whole rows that bring one nearer the other, and
// the runs of cells that differ.
#pragma once

#include <cstdint>

#include "terminal/attribute_looks.h"

namespace qm::terminal {

using platform::ScreenColumns;
using platform::ScreenRows;

inline constexpr int RowBytes = ScreenColumns * 2;

struct Scroll {
    int top = 0;  // screen rows from 0, inclusive
    int bottom = 0;
    int lines = 0;  // > 0 moves the content up, < 0 down
    int score = 0;  // cells it spares from drawing, less those it adds
};

// The best move of whole rows from `shown` to `next` on the first `rows` rows: of each
// distance, each run of rows that the move puts in place, scored by the changed cells of
// those rows (which the diff then need not write) less the cells that the lines it brings
// in leave to draw beyond the diff's (every cell but a blank where the terminal erases in
// the pen's background, else every cell); the first of the best score. False when no move
// spares a cell.
bool FindScroll(const Cells& next, const Cells& shown, bool erasesInPen, int rows, Scroll& best);

// trial := shown with the scroll's rows moved, the lines brought in blank where the
// terminal erases in the pen's background, else of a look not known.
void ApplyScroll(const Scroll& scroll, const Cells& shown, bool erasesInPen, Cells& trial);

// Cells [0, count) of a row or screen made `glyph` in `attr`.
inline void FillCells(uint8_t* cells, int count, uint8_t glyph, uint8_t attr) {
    for (int c = 0; c < count; ++c) {
        cells[c * 2] = glyph;
        cells[c * 2 + 1] = attr;
    }
}

inline bool SameCell(const uint8_t* a, const uint8_t* b, int c) {
    return a[c * 2] == b[c * 2] && a[c * 2 + 1] == b[c * 2 + 1];
}

// How many cells of two rows differ from column `from` on.
int ChangedCells(const uint8_t* a, const uint8_t* b, int from = 0);

}  // namespace qm::terminal
