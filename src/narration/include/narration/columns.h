// Two columns side by side: rows whose text stands in two phrases, every left one ending
// before every right one begins (a title's two credits, a menu laid out in two columns).
// A listener hears such rows column by column, each column's rows together.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "narration/row_reading.h"

namespace qm::narration {

struct ColumnBlock {
    int firstRow = 0;  // 0-based rows, both of two phrases
    int lastRow = 0;
    int split = 0;  // the right column's first column; the left column is before it
};

// The blocks of `rows`, top to bottom, at most out.size(): runs of at least two rows of
// two phrases, with at most one row without text between two of them.
std::size_t FindColumnBlocks(const std::array<RowReading, Rows>& rows, std::span<ColumnBlock> out);

}  // namespace qm::narration
