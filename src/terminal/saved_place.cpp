// The last place read in the state folder: found, read whole or not at all, replaced at once.
#include "terminal/saved_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/unique_fd.h"
#include "platform/write_all.h"

namespace qm::terminal {

namespace {

constexpr std::string_view FileName = "quillmere/place";
constexpr std::size_t MostText = 32;  // "k/9999/32767" and room to spare

// Makes each missing folder of `path` up to (not including) its last part.
bool MakeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

std::string SavedPlacePath(const char* stateHome, const char* home) {
    if (stateHome != nullptr && stateHome[0] == '/') {
        return std::string(stateHome) + "/" + std::string(FileName);
    }
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/state/" + std::string(FileName);
    }
    return {};
}

std::optional<std::string> ReadSavedPlace(const std::string& path) {
    if (path.empty()) return std::nullopt;
    // Never blocks: a FIFO or device put in its place is no place.
    const platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::array<char, MostText + 2> bytes{};
    std::size_t size = 0;
    for (;;) {
        const ssize_t got = read(fd.get(), bytes.data() + size, bytes.size() - size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
        if (size == bytes.size()) return std::nullopt;  // longer than any place
    }
    std::string_view text(bytes.data(), size);
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    for (const char c : text) {
        if (c <= ' ' || c > '~') return std::nullopt;
    }
    return std::string(text);
}

bool SavePlace(const std::string& path, std::string_view text, std::string& error) {
    if (path.empty()) {
        error = "neither XDG_STATE_HOME nor HOME names a folder";
        return false;
    }
    // The error, and the temporary file (when one is named) taken away again.
    const auto fail = [&](const std::string& what, const char* remove = nullptr) {
        const int was = errno;
        if (remove != nullptr) unlink(remove);
        error = what + ": " + std::strerror(was);
        return false;
    };
    if (!MakeFolders(path)) return fail(path);
    std::string temp = path + ".XXXXXX";
    platform::UniqueFd fd(mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) return fail(temp);
    const std::string line = std::string(text) + "\n";
    if (!platform::WriteAll(fd.get(), line) || fsync(fd.get()) != 0) {
        return fail(temp, temp.c_str());
    }
    fd.Reset();
    if (rename(temp.c_str(), path.c_str()) != 0) return fail(path, temp.c_str());
    return true;
}

}  // namespace qm::terminal
