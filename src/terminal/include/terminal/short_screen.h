// The 25-row screen on a terminal of 24 rows: which row is left out, by a rule that knows
// no screen, and where the other rows and the cursor then go.
#pragma once

#include <cstdint>
#include <span>

#include "terminal/attribute_looks.h"

namespace qm::terminal {

using platform::ScreenRows;

// The row to leave out of `cells` (80x25 text memory): the first from the top that
// repeats the row above or below it, character for character and attribute for
// attribute, so that nothing is lost; where none does, the bottom row.
int RowToLeaveOut(std::span<const uint8_t, ScreenBytes> cells);

// `screen` (the canonical cells of text memory `cells`) with row `left` taken out: the rows
// below it moved up one, the last row made blanks, which no 24-row terminal shows. When the bottom
// row is the one left out, its end stays in sight (in the pager: Begin, More or End): its last
// stretch of cells that are not blank (a space, NUL or FFh on black, in text memory) is drawn at
// the same columns on the nearest row above whose cells there, and one on either side, are blank.
void LeaveRowOut(Cells& screen, std::span<const uint8_t, ScreenBytes> cells, int left);

// The terminal row (from 0) that shows the cursor on screen row `row` once row `left` of
// `cells` is left out: on the row it repeats where it repeats one, else -1 (not shown).
int ShortScreenRow(std::span<const uint8_t, ScreenBytes> cells, int left, int row);

}  // namespace qm::terminal
