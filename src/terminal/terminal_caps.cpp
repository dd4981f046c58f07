// What the terminal can show: the environment read, and what TERM's entry says.
#include "terminal/terminal_caps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace qm::terminal {
namespace {

bool Set(const char* value) {
    return value != nullptr && value[0] != '\0';
}

}  // namespace

Environment ReadEnvironment() {
    Environment env;
    env.term = std::getenv("TERM");
    env.colorTerm = std::getenv("COLORTERM");
    env.noColor = std::getenv("NO_COLOR");
    env.escDelay = std::getenv("ESCDELAY");
    env.tmux = std::getenv("TMUX");
    env.screen = std::getenv("STY");
    return env;
}

ColourDepth ColourDepthOf(const Environment& env, const Terminfo* entry) {
    if (Set(env.noColor)) return ColourDepth::None;
    if (env.colorTerm != nullptr && (std::strcmp(env.colorTerm, "truecolor") == 0 ||
                                     std::strcmp(env.colorTerm, "24bit") == 0)) {
        return ColourDepth::TrueColour;
    }
    if (entry != nullptr) {
        if (entry->DirectColour()) return ColourDepth::TrueColour;
        if (entry->colours >= 256) return ColourDepth::Indexed256;
        if (entry->colours >= 8) return ColourDepth::Ansi16;
        return ColourDepth::None;
    }
    // No entry: judge by the name.
    const std::string_view term = env.term != nullptr ? env.term : "";
    if (term.empty() || term == "dumb") return ColourDepth::None;
    if (term.find("256color") != std::string_view::npos) return ColourDepth::Indexed256;
    return ColourDepth::Ansi16;
}

TerminalProfile ReadTerminalProfile(const Environment& env) {
    TerminalProfile profile;
    profile.hasEntry = ReadTerminfo(env.term, profile.caps);
    if (!profile.hasEntry) profile.caps = XtermDefaults();
    const std::string_view term = env.term != nullptr ? env.term : "";
    profile.canAddress = profile.hasEntry ? profile.caps.Has(Cap::Cup) : term != "dumb";
    profile.depth = ColourDepthOf(env, profile.hasEntry ? &profile.caps : nullptr);
    return profile;
}

ModeSequences BuildModeSequences(const Terminfo& caps, bool lineDrawing) {
    ModeSequences modes;
    const auto append = [](std::array<char, 320>& text, std::size_t& size, std::string_view s) {
        if (s.size() > text.size() - size) return;
        std::memcpy(text.data() + size, s.data(), s.size());
        size += s.size();
    };
    // In: the alternate screen, no autowrap (the last cell of the last row can then be
    // written safely), the cursor hidden until a frame shows it, a clear screen.
    for (const Cap cap : {Cap::Smcup, Cap::Rmam, Cap::Civis, Cap::Sgr0, Cap::Clear}) {
        append(modes.enterText, modes.enterSize, caps.Get(cap));
    }
    if (lineDrawing) append(modes.enterText, modes.enterSize, caps.Get(Cap::Enacs));
    // Out: the plain pen, the whole screen as the scroll region, autowrap, the cursor,
    // the main screen.
    if (lineDrawing) append(modes.leaveText, modes.leaveSize, caps.Get(Cap::Rmacs));
    append(modes.leaveText, modes.leaveSize, caps.Get(Cap::Sgr0));
    if (caps.Get(Cap::Csr) == "\x1b[%i%p1%d;%p2%dr") {
        append(modes.leaveText, modes.leaveSize, "\x1b[r");
    }
    for (const Cap cap : {Cap::Smam, Cap::Cnorm, Cap::Rmcup}) {
        append(modes.leaveText, modes.leaveSize, caps.Get(cap));
    }
    return modes;
}

int EscDelayMs(const Environment& env) {
    constexpr int Default = 50;
    constexpr int Longest = 1000;  // a longer wait would make Esc feel broken
    if (!Set(env.escDelay)) return Default;
    int value = 0;
    for (const char* p = env.escDelay; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return Default;
        value = std::min(value * 10 + (*p - '0'), Longest + 1);
    }
    if (value < 1) return Default;
    return std::min(value, Longest);
}

}  // namespace qm::terminal
