// The line store: the loaded article's lines, one slot a line, with room for the longest
// article.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/short_string.h"

namespace qm::reader {

inline constexpr int16_t LineStoreCapacity = 665;
inline constexpr std::size_t MaxLineLength = 70;
inline constexpr int16_t MinLineCount = 25;

using StoredLine = console::ShortString<MaxLineLength>;

struct LineStore {
    // Lines[1] to Lines[Count] are the article; Lines[0] is not used.
    std::array<StoredLine, LineStoreCapacity + 1> Lines{};
    int16_t Count = 0;
};

}  // namespace qm::reader
