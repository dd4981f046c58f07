// A terminal's answer to the question of how many colours it shows: the background of
// 24-bit colour set, then asked back with DECRQSS; what comes back says what it kept.
#pragma once

#include <string_view>

#include "platform/display.h"
#include "terminal/terminal_caps.h"

namespace qm::terminal {

// The query: brown as a 24-bit background, DECRQSS of the graphic rendition, the pen reset.
inline constexpr std::string_view ColoursQuery = "\x1b[48:2::170:85:0m\x1bP$qm\x1b\\\x1b[0m";

// The palette's colour 3, which the 16-colour screen shows brown in: asked (the answer is
// OSC 4;3;rgb:...), and set to the PC's brown for the run. BEL ends them, so that they can
// travel inside a device control string.
inline constexpr std::string_view BrownQuery = "\x1b]4;3;?\x07";
inline constexpr std::string_view BrownSet = "\x1b]4;3;rgb:aa/55/00\x07";
inline constexpr uint8_t BrownIndex = 3;
// Both strings spell the brown of the PC's palette (170, 85, 0).
static_assert(platform::Palette[6] == platform::Rgb{0xAA, 0x55, 0x00});

// `reply` is a device control string's content, between DCS and ST. True, with `depth`
// set, when it is a valid report of the rendition: a 24-bit background kept is TrueColour,
// one kept as an entry of the 256-colour palette Indexed256, anything else Ansi16.
bool ColoursFromStatusReply(std::string_view reply, ColourDepth& depth);

}  // namespace qm::terminal
