// Cursor shapes through the video service, and the pointer-device probe.
#include "console/cursor.h"

namespace qm::console {

void SetCursorShape(platform::Machine& machine, uint8_t startLine, uint8_t endLine) {
    platform::Registers r{.ax = 0x0100, .cx = static_cast<uint16_t>(startLine << 8 | endLine)};
    machine.Int10(r);
}

void HideCursor(platform::Machine& machine) {
    SetCursorShape(machine, 14, 0);
}

void RestoreCursor(platform::Machine& machine, const ScreenWriter& writer) {
    if (writer.VideoSegment == platform::MonoSegment) {
        SetCursorShape(machine, 12, 13);
    } else {
        SetCursorShape(machine, 6, 7);
    }
}

bool ProbePointerDevice(platform::Machine& machine) {
    // Only the offset half of the interrupt-33h vector is looked at.
    if (machine.Load16(0x0000, 0x00CC) == 0) return false;
    platform::Registers r{.ax = 0};
    machine.Int33(r);
    return r.ax != 0;
}

}  // namespace qm::console
