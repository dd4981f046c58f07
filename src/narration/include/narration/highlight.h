// The highlighted entry of a framed panel: inside a frame that holds no other frame, the
// one row with text whose colours differ from those of all the other rows.
#pragma once

#include <cstdint>
#include <span>

#include "platform/machine.h"

namespace qm::narration {

struct Highlight {
    bool found = false;
    int row = 0;    // 0-based screen row
    int first = 0;  // the panel's inside, 0-based columns
    int last = 0;
    friend bool operator==(const Highlight&, const Highlight&) = default;
};

// The first highlighted row of the page, top to bottom; found is false when none.
Highlight FindHighlight(std::span<const uint8_t, platform::ScreenBytes> page);

}  // namespace qm::narration
