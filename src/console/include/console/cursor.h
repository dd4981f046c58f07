// Cursor shape at start-up and shut-down, and the one-time pointer-device probe.
#pragma once

#include <cstdint>

#include "console/screen_writer.h"
#include "platform/machine.h"

namespace qm::console {

void SetCursorShape(platform::Machine& machine, uint8_t startLine, uint8_t endLine);
void HideCursor(platform::Machine& machine);
// The adapter's standard shape: lines 12-13 on a monochrome adapter, 6-7 otherwise.
void RestoreCursor(platform::Machine& machine, const ScreenWriter& writer);
// True when an installed pointer driver answered its reset.
bool ProbePointerDevice(platform::Machine& machine);

}  // namespace qm::console
