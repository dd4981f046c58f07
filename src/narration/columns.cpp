// Finding rows read as two columns.
#include "narration/columns.h"

#include <algorithm>

namespace qm::narration {
namespace {

// Grows a block downward from a two-phrase row while one gap between the columns stays common to
// all its rows; the narrator then reads each side of that gap top to bottom.
constexpr int MostRowsBetween = 1;  // a menu spaced out by blank rows is still one block

}  // namespace

std::size_t FindColumnBlocks(const std::array<RowReading, Rows>& rows, std::span<ColumnBlock> out) {
    std::size_t count = 0;
    int r = 0;
    while (r < Rows && count < out.size()) {
        if (rows[r].phraseCount != 2) {
            ++r;
            continue;
        }
        int leftEnd = rows[r].phrases[0].last;
        int rightStart = rows[r].phrases[1].first;
        int last = r, textRows = 1, between = 0;
        for (int next = r + 1; next < Rows; ++next) {
            const RowReading& row = rows[next];
            if (row.Empty()) {
                if (++between > MostRowsBetween) break;
                continue;
            }
            if (row.phraseCount != 2) break;
            const int left = std::max<int>(leftEnd, row.phrases[0].last);
            const int right = std::min<int>(rightStart, row.phrases[1].first);
            // Left phrases ending at 20 and 30 beside right ones starting at 28 and 40 give left
            // 30, right 28: no shared gap, so this row stays out.
            if (left >= right) break;
            leftEnd = left;
            rightStart = right;
            // Moves only on a row with text, so blank rows below the block stay outside it.
            last = next;
            between = 0;
            ++textRows;
        }
        if (textRows >= 2) {
            out[count++] = {r, last, rightStart};
            r = last + 1;
        } else {
            ++r;
        }
    }
    return count;
}

}  // namespace qm::narration
