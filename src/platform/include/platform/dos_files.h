// The DOS file services the program uses: find-first as a presence test, and open, read
// and close of one file, each answering a DOS error number (0 for success). Names are
// looked up in the current directory without regard to case, as on a FAT disk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/unique_fd.h"

namespace qm::platform {

// DOS error numbers (and 150 + critical-error numbers) the services answer with.
namespace dos {
inline constexpr int Ok = 0;
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int InvalidHandle = 6;
inline constexpr int DriveNotReady = 152;
inline constexpr int DataError = 154;
inline constexpr int GeneralFailure = 162;
}  // namespace dos

// Attribute mask of find-first that admits every kind of entry.
inline constexpr uint8_t AnyEntry = 63;

// A seam for tests: the POSIX implementation below serves the real program; tests may
// substitute one that fails on a chosen call.
class FileSystem {
  public:
    virtual ~FileSystem() = default;
    virtual int FindFirst(std::string_view name, uint8_t attributeMask) = 0;
    virtual int Open(std::string_view name, int& handle) = 0;
    // Reads up to buffer.size() bytes; `got` 0 with result 0 is the end of the file.
    virtual int Read(int handle, std::span<uint8_t> buffer, std::size_t& got) = 0;
    virtual int Close(int handle) = 0;
    // The system's reason for the last call that failed, in words ("Is a directory");
    // empty when there is none to give.
    virtual std::string_view LastFailure() const { return {}; }
};

// DOS error number for an errno value, as a failed open (`onRead` false) or read answers.
int DosErrorFromErrno(int error, bool onRead);

// Whether `name` can name a file of the current directory: not empty, "." or "..", at most
// 255 bytes, without '/' or NUL. Any other name is not found.
bool IsPlainFileName(std::string_view name);

class PosixFileSystem final : public FileSystem {
  public:
    int FindFirst(std::string_view name, uint8_t attributeMask) override;
    int Open(std::string_view name, int& handle) override;
    int Read(int handle, std::span<uint8_t> buffer, std::size_t& got) override;
    int Close(int handle) override;
    std::string_view LastFailure() const override { return failure_; }

    // Handles as DOS gives them: the first free one after the five standard handles.
    static constexpr int FirstHandle = 5;
    static constexpr std::size_t MaxOpen = 8;

  private:
    UniqueFd* Slot(int handle);
    int Fail(int error, bool onRead);  // keeps errno's reason, answers the DOS error number
    int Refuse(int error, std::string_view reason);  // a rule of ours, not a system error
    std::array<UniqueFd, MaxOpen> open_{};
    std::string_view failure_;  // static text
};

}  // namespace qm::platform
