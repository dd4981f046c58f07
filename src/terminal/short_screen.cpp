// The 25-row screen on 24 rows: a repeated row left out first, else the bottom one.
#include "terminal/short_screen.h"

#include <cstring>

#include "terminal/frame_diff.h"

namespace qm::terminal {
namespace {

bool SameRows(std::span<const uint8_t, ScreenBytes> cells, int a, int b) {
    return std::memcmp(cells.data() + a * RowBytes, cells.data() + b * RowBytes, RowBytes) == 0;
}

}  // namespace

int RowToLeaveOut(std::span<const uint8_t, ScreenBytes> cells) {
    // A row that repeats the one below is found as the first of the pair: the same test
    // covers both neighbours.
    for (int r = 0; r + 1 < ScreenRows; ++r) {
        if (SameRows(cells, r, r + 1)) return r;
    }
    return ScreenRows - 1;
}

void LeaveRowOut(Cells& screen, int left, uint8_t blankAttr) {
    if (left < 0 || left >= ScreenRows) return;
    uint8_t* rows = screen.data();
    std::memmove(rows + left * RowBytes, rows + (left + 1) * RowBytes,
                 static_cast<std::size_t>(ScreenRows - 1 - left) * RowBytes);
    uint8_t* last = rows + (ScreenRows - 1) * RowBytes;
    for (int i = 0; i < RowBytes; i += 2) {
        last[i] = Space;
        last[i + 1] = blankAttr;
    }
}

int ShortScreenRow(std::span<const uint8_t, ScreenBytes> cells, int left, int row) {
    if (row < left) return row;
    if (row > left) return row - 1;
    // The row left out shows as its twin: the one below it takes its place, and the one
    // above it is just above.
    if (row + 1 < ScreenRows && SameRows(cells, row, row + 1)) return row;
    if (row > 0 && SameRows(cells, row, row - 1)) return row - 1;
    return -1;
}

}  // namespace qm::terminal
