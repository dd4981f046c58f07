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

namespace qm::terminal {
namespace {

// The compiled terminfo formats: numbers of 16 bits, or of 32 bits in the extended one.
constexpr int LegacyMagic = 0432;
constexpr int ExtendedMagic = 01036;
constexpr int HeaderBytes = 12;
constexpr int ColoursIndex = 13;  // "colors" among the numbers
// Far above any real entry (a few kilobytes); a bigger file is read only this far.
constexpr std::size_t MaxEntryBytes = 64 * 1024;

constexpr std::array<const char*, 3> SystemDirs{"/etc/terminfo", "/lib/terminfo",
                                                "/usr/share/terminfo"};

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

bool Set(const char* value) {
    return value != nullptr && value[0] != '\0';
}

// Reads a whole regular file of at most MaxEntryBytes; false when it cannot be read.
// Non-blocking open, so that a FIFO planted in a search directory cannot hang us.
bool ReadEntry(const std::string& path, std::vector<uint8_t>& data) {
    Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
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

int TerminfoColoursFromEntry(std::span<const uint8_t> entry) {
    const auto word = [&](std::size_t at) {
        return static_cast<int>(static_cast<int16_t>(entry[at] | entry[at + 1] << 8));
    };
    if (entry.size() < HeaderBytes) return -1;
    const int magic = word(0);
    if (magic != LegacyMagic && magic != ExtendedMagic) return -1;
    const int nameBytes = word(2);
    const int boolCount = word(4);
    const int numCount = word(6);
    const int strCount = word(8);
    const int strTableBytes = word(10);
    if (nameBytes < 0 || boolCount < 0 || numCount < 0 || strCount < 0 || strTableBytes < 0) {
        return -1;
    }
    const std::size_t numWidth = magic == ExtendedMagic ? 4 : 2;
    std::size_t numbersAt = HeaderBytes + static_cast<std::size_t>(nameBytes) + boolCount;
    numbersAt += numbersAt % 2;  // the numbers start on an even byte
    const std::size_t stringsAt = numbersAt + numWidth * static_cast<std::size_t>(numCount);
    const std::size_t end = stringsAt + 2 * static_cast<std::size_t>(strCount) + strTableBytes;
    if (end > entry.size()) return -1;  // cut short: not an entry to trust
    if (numCount <= ColoursIndex) return 0;
    const std::size_t at = numbersAt + numWidth * ColoursIndex;
    int32_t colours = 0;
    if (numWidth == 2) {
        colours = word(at);
    } else {
        colours = static_cast<int32_t>(static_cast<uint32_t>(entry[at]) |
                                       static_cast<uint32_t>(entry[at + 1]) << 8 |
                                       static_cast<uint32_t>(entry[at + 2]) << 16 |
                                       static_cast<uint32_t>(entry[at + 3]) << 24);
    }
    return colours < 0 ? 0 : colours;  // -1 absent, -2 cancelled
}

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

int TerminfoColours(const Environment& env, const char* term) {
    if (term == nullptr || !UsableTermName(term)) return -1;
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
            const int colours = TerminfoColoursFromEntry(entry);
            if (colours >= 0) return colours;
        }
    }
    return -1;
}

ColourDepth DetectColourDepth(const Environment& env) {
    if (Set(env.noColor)) return ColourDepth::None;
    if (env.colorTerm != nullptr && (std::strcmp(env.colorTerm, "truecolor") == 0 ||
                                     std::strcmp(env.colorTerm, "24bit") == 0)) {
        return ColourDepth::TrueColour;
    }
    const int colours = TerminfoColours(env, env.term);
    if (colours >= 256) return ColourDepth::Indexed256;
    if (colours >= 8) return ColourDepth::Ansi16;
    if (colours >= 0) return ColourDepth::None;
    // No entry: judge by the name.
    const std::string_view term = env.term != nullptr ? env.term : "";
    if (term.empty() || term == "dumb") return ColourDepth::None;
    if (term.find("256color") != std::string_view::npos) return ColourDepth::Indexed256;
    return ColourDepth::Ansi16;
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
