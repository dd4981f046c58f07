// The DOS file services on POSIX: case-blind look-up, open, read and close, DOS error numbers.
#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

namespace qm::platform {
namespace {

// The system's words for an errno value, as static text (strerror may fill a buffer of its
// own on glibc). The web build's C library has no strerrordesc_np, and its strerror texts
// are static.
const char* ErrorText(int error) {
#if defined(__GLIBC__)
    return strerrordesc_np(error);
#else
    return std::strerror(error);
#endif
}

constexpr std::size_t MaxName = 255;

struct CloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, CloseDir>;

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
// when there is none; `found` then stays empty, and `error` holds errno when the folder
// itself could not be read. The exact name is looked up by itself, needing no descriptor
// (as DOS's find-first needs no handle); only a name not there as given costs a read of
// the folder.
bool ResolveName(std::string_view name, std::array<char, MaxName + 1>& found, int& error) {
    found[0] = '\0';
    error = 0;
    if (!IsPlainFileName(name)) return false;
    std::memcpy(found.data(), name.data(), name.size());
    found[name.size()] = '\0';
    struct stat exact {};
    if (lstat(found.data(), &exact) == 0) return true;  // any kind of entry, a link too
    found[0] = '\0';
    const DirHandle dir(opendir("."));
    if (!dir) {
        error = errno;
        return false;
    }
    bool any = false;
    while (const dirent* entry = readdir(dir.get())) {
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
    return any;
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.size() <= MaxName &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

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

int PosixFileSystem::Fail(int error, bool onRead) {
    failure_ = ErrorText(error);
    if (failure_.empty()) failure_ = "Unknown error";
    return DosErrorFromErrno(error, onRead);
}

int PosixFileSystem::Refuse(int error, std::string_view reason) {
    failure_ = reason;
    return error;
}

UniqueFd* PosixFileSystem::Slot(int handle) {
    const int index = handle - FirstHandle;
    if (index < 0 || index >= static_cast<int>(open_.size()) || !open_[index]) return nullptr;
    return &open_[index];
}

int PosixFileSystem::FindFirst(std::string_view name, uint8_t attributeMask) {
    // Mask 63 admits every kind of entry, so a name found is a success whatever it is.
    (void)attributeMask;
    failure_ = {};
    std::array<char, MaxName + 1> found{};
    int error = 0;
    if (ResolveName(name, found, error)) return dos::Ok;
    // A folder that cannot be read answers as DOS does for a name it has not found.
    return error != 0 ? (Fail(error, false), dos::FileNotFound) : dos::FileNotFound;
}

int PosixFileSystem::Open(std::string_view name, int& handle) {
    handle = -1;
    failure_ = {};
    std::size_t slot = 0;
    while (slot < open_.size() && open_[slot]) ++slot;
    if (slot == open_.size()) return Refuse(dos::TooManyOpenFiles, "Too many open files");
    std::array<char, MaxName + 1> found{};
    int error = 0;
    if (!ResolveName(name, found, error)) {
        return error != 0 ? Fail(error, false) : Refuse(dos::FileNotFound, ErrorText(ENOENT));
    }
    // Look before opening: opening a FIFO or a device could block or have effects of its
    // own. Only a regular file is opened, and fstat checks it is still one.
    struct stat before {};
    if (stat(found.data(), &before) != 0) return Fail(errno, false);
    if (S_ISDIR(before.st_mode)) return Refuse(dos::AccessDenied, ErrorText(EISDIR));
    if (!S_ISREG(before.st_mode)) return Refuse(dos::AccessDenied, "Not a regular file");
    int fd;
    do {
        fd = open(found.data(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Fail(errno, false);
    UniqueFd file(fd);
    struct stat after {};
    if (fstat(file.get(), &after) != 0 || !S_ISREG(after.st_mode)) {
        return Refuse(dos::AccessDenied, "Not a regular file");
    }
    open_[slot] = std::move(file);
    handle = FirstHandle + static_cast<int>(slot);
    return dos::Ok;
}

int PosixFileSystem::Read(int handle, std::span<uint8_t> buffer, std::size_t& got) {
    got = 0;
    failure_ = {};
    const UniqueFd* file = Slot(handle);
    if (file == nullptr) return Refuse(dos::InvalidHandle, "Bad file descriptor");
    ssize_t n;
    do {
        n = read(file->get(), buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Fail(errno, true);
    got = static_cast<std::size_t>(n);
    return dos::Ok;
}

int PosixFileSystem::Close(int handle) {
    failure_ = {};
    UniqueFd* file = Slot(handle);
    if (file == nullptr) return Refuse(dos::InvalidHandle, "Bad file descriptor");
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    if (close(file->release()) != 0 && errno != EINTR) return Fail(errno, false);
    return dos::Ok;
}

}  // namespace qm::platform
