// The 25-row screen on 24 rows: a repeated row left out first, else the bottom one, its end kept.
#include "terminal/short_screen.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "terminal/frame_diff.h"

namespace qm::terminal {
namespace {

bool SameRows(std::span<const uint8_t, ScreenBytes> cells, int a, int b) {
    return std::memcmp(cells.data() + a * RowBytes, cells.data() + b * RowBytes, RowBytes) == 0;
}

// A cell of text memory that shows nothing: a space (or NUL, or FFh) on black. Told
// from text memory, so that every display keeps the same end in the same place.
bool Blank(std::span<const uint8_t, ScreenBytes> cells, int column, int row) {
    const std::size_t at = static_cast<std::size_t>(row * RowBytes + 2 * column);
    const uint8_t glyph = cells[at];
    return (glyph == Space || glyph == 0x00 || glyph == 0xFF) && (cells[at + 1] & 0x70) == 0;
}

// The bottom row's end, left out with it, drawn over a row above: its last stretch of cells
// that are not blank, at the same columns, on the nearest row whose cells there and on
// either side are blank. Where no row has the room it is not shown.
void KeepEndInSight(Cells& screen, std::span<const uint8_t, ScreenBytes> cells,
                    const uint8_t* bottom) {
    constexpr int Bottom = ScreenRows - 1;
    int last = ScreenColumns - 1;
    while (last >= 0 && Blank(cells, last, Bottom)) --last;
    if (last < 0) return;
    int first = last;
    while (first > 0 && !Blank(cells, first - 1, Bottom)) --first;
    const int from = std::max(0, first - 1);
    const int to = std::min(ScreenColumns - 1, last + 1);
    for (int r = Bottom - 1; r >= 0; --r) {
        bool room = true;
        for (int c = from; c <= to && room; ++c) room = Blank(cells, c, r);
        if (!room) continue;
        std::memcpy(screen.data() + r * RowBytes + 2 * first, bottom + 2 * first,
                    static_cast<std::size_t>(last - first + 1) * 2);
        return;
    }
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

void LeaveRowOut(Cells& screen, std::span<const uint8_t, ScreenBytes> cells, int left) {
    if (left < 0 || left >= ScreenRows) return;
    std::array<uint8_t, RowBytes> bottom{};
    std::memcpy(bottom.data(), screen.data() + (ScreenRows - 1) * RowBytes, RowBytes);
    uint8_t* rows = screen.data();
    std::memmove(rows + left * RowBytes, rows + (left + 1) * RowBytes,
                 static_cast<std::size_t>(ScreenRows - 1 - left) * RowBytes);
    FillCells(rows + (ScreenRows - 1) * RowBytes, ScreenColumns, Space, BlankAttr);
    if (left == ScreenRows - 1) KeepEndInSight(screen, cells, bottom.data());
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
