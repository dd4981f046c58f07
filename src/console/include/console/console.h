// The console layer as the levels above share it: the text console, the screen writer
// and LastKey, the one word that carries key codes between the levels.
#pragma once

#include "console/keys.h"
#include "console/screen_writer.h"
#include "console/text_console.h"

namespace qm::console {

struct Console {
    explicit Console(platform::Machine& machine) : text(machine), writer(machine) {}
    platform::Machine& machine() { return text.machine(); }

    TextConsole text;
    ScreenWriter writer;
    KeyCode LastKey = keycode::None;
};

}  // namespace qm::console
