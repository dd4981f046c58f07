// What one row of text memory says to a listener: its phrases, with frames, blocks, shades,
// invisible cells and runs of blanks left out, read from characters and attributes alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/machine.h"

namespace qm::narration {

inline constexpr int Columns = platform::ScreenColumns;
inline constexpr int Rows = platform::ScreenRows;
// The longest text of one row: joining never lengthens what the row shows.
inline constexpr std::size_t RowRoom = Columns;

// How a cell reads.
enum class CellKind : uint8_t {
    Blank,  // a space, 00h, FFh, or a glyph drawn in its own background colour
    Frame,  // box drawing (U+2500-U+257F)
    Block,  // block and shade characters (U+2580-U+259F)
    Text,
};

// The character and the attribute of one cell, blink left out: blinking changes only how
// a cell looks half the time, never what it says.
struct Cell {
    uint8_t character = 0;
    uint8_t attribute = 0;
};
Cell CellAt(std::span<const uint8_t, platform::ScreenBytes> page, int row, int column);
CellKind KindOf(Cell cell);

// A run of text in a row: words with at most two blanks between them, bounded by a frame
// or block character, by three blanks or more, or by the row's ends. Columns are 0-based.
struct Phrase {
    uint8_t first = 0;  // its first and last text cells
    uint8_t last = 0;
};

struct RowReading {
    // What each cell tells: its character inside a phrase that is told, 0 elsewhere.
    std::array<uint8_t, Columns> told{};
    std::array<Phrase, Columns / 2> phrases{};
    std::size_t phraseCount = 0;
    // The row's phrases as one text in code page 437, joined by two spaces.
    std::array<uint8_t, RowRoom> text{};
    std::size_t textLength = 0;

    std::string_view Text() const {
        return {reinterpret_cast<const char*>(text.data()), textLength};
    }
    bool Empty() const { return textLength == 0; }
};

// Reads row `row` (0-based) of the page.
void ReadRow(std::span<const uint8_t, platform::ScreenBytes> page, int row, RowReading& out);

// Appends to `out` (room `room`, written so far `length`) the text of the phrases of `row`
// that hold a column from `first` to `last`, joined by two spaces; returns the new length.
std::size_t AppendPhrases(const RowReading& row, int first, int last, uint8_t* out,
                          std::size_t room, std::size_t length);

}  // namespace qm::narration
