// What the terminal can show, decided from the environment and its terminfo entry.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "terminal/terminfo.h"

namespace qm::terminal {

enum class ColourDepth : uint8_t {
    None,        // no colours, or NO_COLOR: the colour screen in bold and reverse video
    Ansi16,      // the 16 ANSI colours
    Indexed256,  // the xterm 256-colour palette
    TrueColour,  // 24-bit SGR
};

struct Environment {
    const char* term = nullptr;       // TERM
    const char* colorTerm = nullptr;  // COLORTERM
    const char* noColor = nullptr;    // NO_COLOR
    const char* escDelay = nullptr;   // ESCDELAY, in milliseconds
    const char* tmux = nullptr;       // TMUX: inside tmux
    const char* screen = nullptr;     // STY: inside GNU screen
};

Environment ReadEnvironment();  // from the process environment

// What the host needs to know of the terminal before it takes it. TERM's entry is found
// by libtinfo, which reads TERMINFO, TERMINFO_DIRS and HOME itself.
struct TerminalProfile {
    Terminfo caps;  // the entry's, or xterm's sequences when TERM has no entry
    bool hasEntry = false;
    bool canAddress = true;  // false: the terminal cannot place its cursor (dumb, no cup)
    ColourDepth depth = ColourDepth::Ansi16;
};
TerminalProfile ReadTerminalProfile(const Environment& env);

// The colour depth, from the entry already read (nullptr when TERM has none): NO_COLOR set
// and not empty, or an entry without colours, is None; COLORTERM truecolor or 24bit is
// TrueColour; 256 colours is Indexed256. Without an entry the name decides: "...256color"
// is Indexed256, "dumb" or none is None, any other Ansi16.
ColourDepth ColourDepthOf(const Environment& env, const Terminfo* entry);

// The host's own sequences on the way in and out, from the entry: the alternate screen
// where it has one, autowrap off and on again, the cursor hidden and shown, the pen and
// the scroll region given back. Held in fixed room, for a signal handler to write.
struct ModeSequences {
    std::array<char, 320> enterText{};
    std::array<char, 320> leaveText{};
    std::size_t enterSize = 0;
    std::size_t leaveSize = 0;
    std::string_view Enter() const { return {enterText.data(), enterSize}; }
    std::string_view Leave() const { return {leaveText.data(), leaveSize}; }
};
// With `lineDrawing` (an 8-bit character set) the DEC line drawing set is made ready on
// the way in (enacs) and left on the way out (rmacs).
ModeSequences BuildModeSequences(const Terminfo& caps, bool lineDrawing = false);

// The lone-Esc delay: ESCDELAY when it holds a number from 1 (capped at 1000), else 50.
int EscDelayMs(const Environment& env);

}  // namespace qm::terminal
