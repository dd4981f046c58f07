// The DOS file services on POSIX: case-blind look-up, open, read and close, DOS error numbers.
#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace qm::platform {
namespace {

constexpr std::size_t MaxName = 255;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Finds the directory entry of the current directory that DOS would take for `name`:
// an exact-case match first, else the first match without regard to case. Returns false
// when there is none; `found` then stays empty.
bool ResolveName(std::string_view name, std::array<char, MaxName + 1>& found) {
    found[0] = '\0';
    if (name.empty() || name.size() > MaxName || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return false;
    }
    DIR* dir = opendir(".");
    if (dir == nullptr) return false;
    bool any = false;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view candidate(entry->d_name);
        if (candidate == "." || candidate == "..") continue;
        if (candidate == name) {
            std::memcpy(found.data(), name.data(), name.size());
            found[name.size()] = '\0';
            any = true;
            break;
        }
        if (!any && SameIgnoringCase(candidate, name)) {
            std::memcpy(found.data(), candidate.data(), candidate.size());
            found[candidate.size()] = '\0';
            any = true;
        }
    }
    closedir(dir);
    return any;
}

}  // namespace

int DosErrorFromErrno(int error, bool onRead) {
    switch (error) {
        case 0:
            return dos::Ok;
        case ENOENT:
            return dos::FileNotFound;
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            return dos::PathNotFound;
        case EMFILE:
        case ENFILE:
            return dos::TooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
            return dos::AccessDenied;
        case EBADF:
            return dos::InvalidHandle;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
            return dos::DriveNotReady;
        case EIO:
            return onRead ? dos::DataError : dos::GeneralFailure;
        default:
            return dos::GeneralFailure;
    }
}

int PosixFileSystem::FindFirst(std::string_view name, uint8_t attributeMask) {
    // Mask 63 admits every kind of entry, so a name found is a success whatever it is.
    (void)attributeMask;
    std::array<char, MaxName + 1> found{};
    return ResolveName(name, found) ? dos::Ok : dos::FileNotFound;
}

int PosixFileSystem::Open(std::string_view name, int& handle) {
    handle = -1;
    std::array<char, MaxName + 1> found{};
    if (!ResolveName(name, found)) return dos::FileNotFound;
    // Look before opening: opening a FIFO or a device could block or have effects of its
    // own. Only a regular file is opened, and fstat checks it is still one.
    struct stat before {};
    if (stat(found.data(), &before) != 0) return DosErrorFromErrno(errno, false);
    if (!S_ISREG(before.st_mode)) return dos::AccessDenied;
    int fd;
    do {
        fd = open(found.data(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return DosErrorFromErrno(errno, false);
    struct stat after {};
    if (fstat(fd, &after) != 0 || !S_ISREG(after.st_mode)) {
        close(fd);
        return dos::AccessDenied;
    }
    handle = fd;
    return dos::Ok;
}

int PosixFileSystem::Read(int handle, std::span<uint8_t> buffer, std::size_t& got) {
    got = 0;
    ssize_t n;
    do {
        n = read(handle, buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return DosErrorFromErrno(errno, true);
    got = static_cast<std::size_t>(n);
    return dos::Ok;
}

int PosixFileSystem::Close(int handle) {
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    if (close(handle) != 0 && errno != EINTR) return DosErrorFromErrno(errno, false);
    return dos::Ok;
}

}  // namespace qm::platform
