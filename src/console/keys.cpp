// Key codes read whole, and the error beep.
#include "console/keys.h"

namespace qm::console {

void ReadKeyCode(TextConsole& console, KeyCode& lastKey) {
    bool extended = false;
    uint8_t c = console.ReadKeyChar();
    if (c == 0) {
        extended = true;
        c = console.ReadKeyChar();
    }
    // Adding 256 keeps extended keys clear of plain characters, which end at 255: a 0 followed by
    // 0x48 becomes 72 + 256 = 328, keycode::Up.
    lastKey = static_cast<KeyCode>(c + (extended ? 256 : 0));
}

void ErrorBeep(TextConsole& console) {
    console.ToneOn(800);
    console.WaitMilliseconds(150);
    console.ToneOn(600);
    console.WaitMilliseconds(100);
    console.ToneOff();
}

}  // namespace qm::console
