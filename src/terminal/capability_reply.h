// A terminal's answer to the query of its number of colours (XTGETTCAP "colors").
#pragma once

#include <cstdint>
#include <string_view>

namespace qm::terminal {

// The query: DCS + q, the capability's name in hex, ST.
inline constexpr std::string_view ColoursQuery = "\x1bP+q636f6c6f7273\x1b\\";

// `reply` is a device control string's content, between DCS and ST. True, with `colours`
// set, when it is a known "colors" capability: 1+r, the name and the value in hex.
bool ColoursFromCapabilityReply(std::string_view reply, uint32_t& colours);

}  // namespace qm::terminal
