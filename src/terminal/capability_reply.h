// A terminal's answer to the question of how many colours it shows: the background of
// 24-bit colour set, then asked back with DECRQSS; what comes back says what it kept.
#pragma once

#include <string_view>

#include "terminal/terminal_caps.h"

namespace qm::terminal {

// The query: brown as a 24-bit background, DECRQSS of the graphic rendition, the pen reset.
inline constexpr std::string_view ColoursQuery = "\x1b[48:2::170:85:0m\x1bP$qm\x1b\\\x1b[0m";

// `reply` is a device control string's content, between DCS and ST. True, with `depth`
// set, when it is a valid report of the rendition: a 24-bit background kept is TrueColour,
// one kept as an entry of the 256-colour palette Indexed256, anything else Ansi16.
bool ColoursFromStatusReply(std::string_view reply, ColourDepth& depth);

}  // namespace qm::terminal
