// What the terminal can show: the environment read, terminfo entries found and loaded.
#include "terminal/terminal_caps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace qm::terminal {
namespace {

// Far above any real entry (a few kilobytes); a bigger file is read only this far.
constexpr std::size_t MaxEntryBytes = 64 * 1024;

constexpr std::array<const char*, 3> SystemDirs{"/etc/terminfo", "/lib/terminfo",
                                                "/usr/share/terminfo"};

bool Set(const char* value) {
    return value != nullptr && value[0] != '\0';
}

// Reads a whole regular file of at most MaxEntryBytes; false when it cannot be read.
// Non-blocking open, so that a FIFO planted in a search directory cannot hang us.
bool ReadEntry(const std::string& path, std::vector<uint8_t>& data) {
    const platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return false;
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    data.resize(MaxEntryBytes);
    std::size_t have = 0;
    while (have < data.size()) {
        const ssize_t n = read(fd.get(), data.data() + have, data.size() - have);
        if (n < 0) return false;
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    data.resize(have);
    return true;
}

// Appends to `dirs` the directories a TERMINFO_DIRS value names; an empty element
// stands for the system's own directories.
void AddDirList(const char* list, std::vector<std::string>& dirs) {
    std::string_view rest(list);
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        if (dir.empty()) {
            for (const char* system : SystemDirs) dirs.emplace_back(system);
        } else {
            dirs.emplace_back(dir);
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
}

bool UsableTermName(std::string_view term) {
    return !term.empty() && term.size() <= 255 && term.find('/') == std::string_view::npos &&
           term.find("..") == std::string_view::npos && term.find('\0') == std::string_view::npos;
}

}  // namespace

Environment ReadEnvironment() {
    Environment env;
    env.term = std::getenv("TERM");
    env.colorTerm = std::getenv("COLORTERM");
    env.noColor = std::getenv("NO_COLOR");
    env.terminfo = std::getenv("TERMINFO");
    env.terminfoDirs = std::getenv("TERMINFO_DIRS");
    env.home = std::getenv("HOME");
    env.escDelay = std::getenv("ESCDELAY");
    return env;
}

bool LoadTerminfo(const Environment& env, const char* term, Terminfo& out) {
    if (term == nullptr || !UsableTermName(term)) return false;
    std::vector<std::string> dirs;
    if (Set(env.terminfo)) dirs.emplace_back(env.terminfo);
    if (Set(env.home)) dirs.push_back(std::string(env.home) + "/.terminfo");
    if (env.terminfoDirs != nullptr) AddDirList(env.terminfoDirs, dirs);
    for (const char* system : SystemDirs) dirs.emplace_back(system);

    static constexpr char Hex[] = "0123456789abcdef";
    const auto first = static_cast<unsigned char>(term[0]);
    const std::array<std::string, 2> subdirs{std::string(1, term[0]),
                                             std::string{Hex[first >> 4], Hex[first & 15]}};
    std::vector<uint8_t> entry;
    for (const std::string& dir : dirs) {
        for (const std::string& sub : subdirs) {
            if (!ReadEntry(dir + "/" + sub + "/" + term, entry)) continue;
            if (ParseTerminfo(entry, out)) return true;
        }
    }
    return false;
}

ColourDepth ColourDepthOf(const Environment& env, const Terminfo* entry) {
    if (Set(env.noColor)) return ColourDepth::None;
    if (env.colorTerm != nullptr && (std::strcmp(env.colorTerm, "truecolor") == 0 ||
                                     std::strcmp(env.colorTerm, "24bit") == 0)) {
        return ColourDepth::TrueColour;
    }
    if (entry != nullptr) {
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
    profile.hasEntry = LoadTerminfo(env, env.term, profile.caps);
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
    if (!Set(env.escDelay)) return Default;
    int value = 0;
    for (const char* p = env.escDelay; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return Default;
        value = value * 10 + (*p - '0');
        if (value > 1000) return Default;
    }
    return value >= 1 ? value : Default;
}

}  // namespace qm::terminal
