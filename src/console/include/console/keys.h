// Key codes: one integer per keystroke (the character code, or 256 plus the scan code of
// an extended key), and the two-tone error beep of a key that cannot act.
#pragma once

#include <cstdint>

#include "console/text_console.h"

namespace qm::console {

using KeyCode = uint16_t;

namespace keycode {
inline constexpr KeyCode None = 0;
inline constexpr KeyCode Enter = 13;
inline constexpr KeyCode Esc = 27;
inline constexpr KeyCode Home = 256 + 0x47;  // 327
inline constexpr KeyCode Up = 256 + 0x48;    // 328
inline constexpr KeyCode PgUp = 256 + 0x49;  // 329
inline constexpr KeyCode End = 256 + 0x4F;   // 335
inline constexpr KeyCode Down = 256 + 0x50;  // 336
inline constexpr KeyCode PgDn = 256 + 0x51;  // 337
}  // namespace keycode

// Reads one key (an extended key whole) and leaves its KeyCode in lastKey.
void ReadKeyCode(TextConsole& console, KeyCode& lastKey);
// 800 Hz for 150 ms, 600 Hz for 100 ms, then silence; holds the caller for 250 ms.
void ErrorBeep(TextConsole& console);

}  // namespace qm::console
