// The key sequences terminals send for the keys of a PC keyboard, as tables: which key
// each CSI and SS3 sequence names (dispatched on the final byte), and which key types each
// ASCII byte.
#pragma once

#include <cstdint>

#include "platform/scan_codes.h"
#include "terminal/control_sequence.h"

namespace qm::terminal {

using platform::Column;
using platform::KeyName;

// Which key and shift state types an ASCII byte, as a terminal sends it.
struct Typed {
    KeyName key = KeyName::Count;
    Column column = Column::Normal;
};

// The key of `ascii` (below 80h): every byte has one.
Typed TypedKey(uint8_t ascii);

// The key a sequence names, and how.
struct SequenceKey {
    KeyName key = KeyName::Count;  // Count: no PC key
    uint32_t modifiers = 0;        // Mod* bits
    bool numLockOff = false;       // a keypad key, as it types with Num Lock off
    bool mouseFollows = false;     // CSI M: three raw bytes of an X10 mouse report follow
};

// CSI `p` `final`, for a sequence with no private marker and no intermediate byte (those
// are replies or keys no PC has); rxvt's Shift form ends in `$`, given as the final.
SequenceKey CsiKey(const Parameters& p, uint8_t final);
// SS3 `p` `final`.
SequenceKey Ss3Key(const Parameters& p, uint8_t final);
// The Linux console's ESC [ [ `final`; Count for none.
KeyName LinuxFunctionKey(uint8_t final);

}  // namespace qm::terminal
