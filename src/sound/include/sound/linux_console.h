// The Linux console's own tone: its bell, given a pitch and a length for each tone by the
// console's controls (ESC [10;hz] and ESC [11;ms]), then rung.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm::sound {

// Puts the console's bell back to its defaults (750 Hz, 125 ms). The console cannot be
// asked for its bell, so this is sent only once a tone has retuned it: a user's own pitch
// and length (setterm -bfreq, -blength) stay as they were after a run with no tone.
inline constexpr std::string_view ConsoleBellDefaults = "\x1b[10]\x1b[11]";

// The console takes bell lengths below 2 seconds; a longer one would be silence.
inline constexpr uint32_t ConsoleLongestBellMs = 1999;

// True when `fd` is a Linux virtual console (it answers KDGETMODE); false on any other
// descriptor, and on every other system.
bool IsLinuxConsole(int fd);

// The bytes that sound `hz` for `ms` (at most ConsoleLongestBellMs) on the console.
struct ConsoleTone {
    std::array<char, 48> text{};
    std::size_t size = 0;
    std::string_view View() const { return {text.data(), size}; }
};
ConsoleTone ConsoleToneBytes(uint32_t hz, uint32_t ms);

}  // namespace qm::sound
