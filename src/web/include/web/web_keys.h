// Browser keys as PC keys: a KeyboardEvent's physical key (`code`), the character or key
// name it produced (`key`) and its modifiers, turned into the character and scan code the
// PC's BIOS would queue, through the same keyboard table as the terminal's decoder.
#pragma once

#include <optional>
#include <string_view>

#include "platform/machine.h"

namespace qm::web {

struct BrowserKey {
    std::string_view code;  // KeyboardEvent.code: "KeyA", "ArrowUp", "Numpad7"; may be empty
    std::string_view key;   // KeyboardEvent.key: "a", "A", "Enter", "ArrowUp", "Dead"
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The PC key for a key press (Ctrl+Pause: the break request); none for a modifier alone, a
// dead key, a character that code page 437 lacks, or a combination the BIOS does not queue.
std::optional<platform::PcKey> PcKeyFor(const BrowserKey& key);

}  // namespace qm::web
