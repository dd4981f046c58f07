// The POSIX DOS file services: error numbers from errno, names looked up without regard
// to case, and entries that are not regular files.
#include "platform/dos_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace qm::test {
namespace {

TEST(DosErrorFromErrno, MapsHostErrorsToDosNumbers) {
    struct Case {
        int error;
        bool onRead;
        // The same errno can have two answers: EIO is 154 on a read and 162 on an open, while
        // EISDIR is 5 on both.
        int dos;
    } cases[] = {
        {0, false, 0},        {ENOENT, false, 2},       {ENOTDIR, false, 3},
        {ELOOP, false, 3},    {ENAMETOOLONG, false, 3}, {EMFILE, false, 4},
        {ENFILE, false, 4},   {EACCES, false, 5},       {EPERM, false, 5},
        {EISDIR, false, 5},   {EISDIR, true, 5},        {EBADF, true, 6},
        {ENXIO, false, 152},  {ENODEV, false, 152},     {ENOMEDIUM, true, 152},
        {EIO, true, 154},     {EIO, false, 162},        {EINVAL, true, 162},
        {ENOSPC, false, 162}, {EOVERFLOW, true, 162},
    };
    for (const Case& c : cases) {
        // strerrorname_np is a GNU function that returns null for a number it does not know, and a
        // std::string must not be built from null.
        SCOPED_TRACE(std::string(strerrorname_np(c.error) ? strerrorname_np(c.error) : "0") +
                     (c.onRead ? " on read" : " on open"));
        EXPECT_EQ(platform::DosErrorFromErrno(c.error, c.onRead), c.dos);
    }
}

// Each test in a fresh directory of its own, made the current one.
class PosixFiles : public ::testing::Test {
  protected:
    void WriteFile(std::string_view name, std::string_view bytes) const { dir_.Write(name, bytes); }

    // The whole content of `name` as Open and Read give it.
    std::string ReadAll(std::string_view name, int* error = nullptr) {
        int handle = -1;
        const int openError = files.Open(name, handle);
        // The error is handed out before the early return, so a caller can tell a failed open from
        // an empty file; both give an empty string.
        if (error != nullptr) *error = openError;
        if (openError != 0) return {};
        std::string text;
        // Seven bytes is deliberately small: the ten-byte file of a later test needs more than one
        // read, so the position has to carry on between reads.
        std::array<uint8_t, 7> buffer{};
        for (;;) {
            std::size_t got = 0;
            EXPECT_EQ(files.Read(handle, buffer, got), 0);
            // No error and no bytes is the end of the file. `got` starts at 0 in each round, so a
            // failing read that leaves it alone ends the loop too.
            if (got == 0) break;
            text.append(reinterpret_cast<const char*>(buffer.data()), got);
        }
        EXPECT_EQ(files.Close(handle), 0);
        return text;
    }
    // Declared before `files`, so the directory is destroyed after the file services that work in
    // it.
    qm::testing::TempDir dir_;
    platform::PosixFileSystem files;
};

TEST_F(PosixFiles, NamesAreFoundWithoutRegardToCase) {
    WriteFile("qlm-01.asc", "lower");
    EXPECT_EQ(files.FindFirst("QLM-01.ASC", platform::AnyEntry), 0);
    EXPECT_EQ(ReadAll("QLM-01.ASC"), "lower");
    EXPECT_EQ(ReadAll("Qlm-01.Asc"), "lower");
    WriteFile("Qlm-02.Txt", "mixed");
    EXPECT_EQ(ReadAll("QLM-02.TXT"), "mixed");
}

TEST_F(PosixFiles, AnExactCaseMatchWins) {
    // Written in both orders, so that the directory order cannot decide.
    for (const bool upperFirst : {true, false}) {
        SCOPED_TRACE(upperFirst ? "upper case written first" : "lower case written first");
        // In the first round neither file exists; remove then just returns false, so no check is
        // needed.
        std::filesystem::remove("QLM-01.ASC");
        std::filesystem::remove("qlm-01.asc");
        if (upperFirst) WriteFile("QLM-01.ASC", "upper");
        WriteFile("qlm-01.asc", "lower");
        if (!upperFirst) WriteFile("QLM-01.ASC", "upper");
        EXPECT_EQ(ReadAll("QLM-01.ASC"), "upper");
        EXPECT_EQ(ReadAll("qlm-01.asc"), "lower");
    }
}

TEST_F(PosixFiles, FindFirstAdmitsEveryKindOfEntry) {
    std::filesystem::create_directory("qlm-05.txt");
    // A FIFO can be looked up by name but is no regular file. FindFirst admits it here, while Open
    // refuses such an entry in FailuresKeepTheirReason.
    ASSERT_EQ(mkfifo("QLM-06.TXT", 0644), 0);
    WriteFile(".qlm-07.txt", "hidden");
    EXPECT_EQ(files.FindFirst("QLM-05.TXT", platform::AnyEntry), 0);
    EXPECT_EQ(files.FindFirst("QLM-06.TXT", platform::AnyEntry), 0);
    EXPECT_EQ(files.FindFirst(".QLM-07.TXT", platform::AnyEntry), 0);
    EXPECT_EQ(files.FindFirst("QLM-08.TXT", platform::AnyEntry), 2);
}

TEST_F(PosixFiles, NamesThatCannotBeInTheCurrentDirectoryAreNotFound) {
    std::filesystem::create_directory("sub");
    WriteFile("sub/QLM-01.ASC", "in a subdirectory");
    // The length 12 takes in the ten characters of the name, the NUL and the x. Without it the
    // view would stop at the NUL and hold an ordinary name.
    for (const std::string_view name :
         {std::string_view("sub/QLM-01.ASC"), std::string_view(""), std::string_view("."),
          std::string_view(".."), std::string_view("QLM-01.ASC\0x", 12)}) {
        SCOPED_TRACE(std::string(name));
        int error = 0;
        EXPECT_EQ(ReadAll(name, &error), "");
        EXPECT_EQ(error, 2);
        EXPECT_EQ(files.FindFirst(name, platform::AnyEntry), 2);
    }
}

TEST_F(PosixFiles, AnExactNameIsFoundWithEveryDescriptorInUse) {
    WriteFile("QLM-05.TXT", "text");
    // In a child, with the descriptor limit at the descriptors open: find-first of the
    // exact name needs none, as DOS's needs no handle; a name in another case needs the
    // folder read, and an open needs a descriptor of its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // dup takes the lowest free number, so every number below `next` is in use. The limit is
        // one above the highest number allowed: with 0 to 4 open, `next` is 5, and a limit of 5
        // leaves none free once the copy is closed.
        const int next = dup(0);
        if (next < 0) _exit(10);
        close(next);
        const rlimit limit{static_cast<rlim_t>(next), static_cast<rlim_t>(next)};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(11);
        // Each step leaves with a code of its own, which is how the parent learns what failed.
        // _exit skips the exit handlers and the flushing of buffers copied from the parent.
        if (files.FindFirst("QLM-05.TXT", platform::AnyEntry) != 0) _exit(1);
        if (files.FindFirst("qlm-05.txt", platform::AnyEntry) != 2) _exit(2);
        // Read straight after the lookup that failed, before the open below can set a reason of
        // its own.
        if (files.LastFailure() != "Too many open files") _exit(3);
        int handle = -1;
        if (files.Open("QLM-05.TXT", handle) != 4) _exit(4);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code means something only if the child ended by itself, not by a signal, so this is
    // asked first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed (see the child's code)";
}

TEST_F(PosixFiles, ReadsAndClosesAnswerDosNumbers) {
    WriteFile("QLM-01.ASC", "0123456789");
    EXPECT_EQ(ReadAll("QLM-01.ASC"), "0123456789");
    std::array<uint8_t, 4> buffer{};
    // Starts at a value no read into four bytes could give, so the 0 below shows that a failed
    // read sets the count itself.
    std::size_t got = 99;
    EXPECT_EQ(files.Read(-1, buffer, got), 6);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(files.Close(-1), 6);
}

// A failure keeps the system's reason in words, for the line after the failure report.
TEST_F(PosixFiles, FailuresKeepTheirReason) {
    std::filesystem::create_directory("QLM-05.TXT");
    // A plain open of a FIFO for reading waits until a writer comes. Open has to answer 5 without
    // that wait, or this test would hang.
    ASSERT_EQ(mkfifo("QLM-06.TXT", 0644), 0);
    // The link is in the directory but its target is not, so the open fails as if the name were
    // missing.
    std::filesystem::create_symlink("no-such-file", "QLM-07.TXT");
    WriteFile("QLM-08.TXT", "readable");
    struct Case {
        const char* name;
        int error;
        std::string_view reason;
    } cases[] = {
        {"QLM-04.TXT", 2, "No such file or directory"},
        {"QLM-05.TXT", 5, "Is a directory"},
        {"QLM-06.TXT", 5, "Not a regular file"},
        {"QLM-07.TXT", 2, "No such file or directory"},
        {"QLM-08.TXT", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int handle = -1;
        EXPECT_EQ(files.Open(c.name, handle), c.error);
        // The readable file comes after four failures, so its empty reason shows that a successful
        // open clears the one before. The check stands ahead of Close, which could change it.
        EXPECT_EQ(files.LastFailure(), c.reason);
        if (handle >= 0) {
            EXPECT_EQ(files.Close(handle), 0);
        }
    }
    std::array<uint8_t, 4> buffer{};
    std::size_t got = 0;
    EXPECT_EQ(files.Read(99, buffer, got), 6);
    EXPECT_EQ(files.LastFailure(), "Bad file descriptor");
}

// Handles are DOS's: small numbers from 5, each owned until its close; a closed handle
// answers 6, and a full table 4.
TEST_F(PosixFiles, HandlesAreOwnedUntilClosed) {
    WriteFile("QLM-01.ASC", "x");
    std::vector<int> handles;
    for (std::size_t k = 0; k < platform::PosixFileSystem::MaxOpen; ++k) {
        int handle = -1;
        ASSERT_EQ(files.Open("QLM-01.ASC", handle), 0);
        // The same file is opened each time, yet each open gets the next number: 5, 6, 7 and on.
        EXPECT_EQ(handle, platform::PosixFileSystem::FirstHandle + static_cast<int>(k));
        handles.push_back(handle);
    }
    int handle = -1;
    EXPECT_EQ(files.Open("QLM-01.ASC", handle), 4);
    // A refused open leaves the caller's handle as it was.
    EXPECT_EQ(handle, -1);
    // One from the middle, handle 7, so that the open below shows the freed place is taken again
    // while those after it are still in use.
    EXPECT_EQ(files.Close(handles[2]), 0);
    EXPECT_EQ(files.Close(handles[2]), 6);
    std::array<uint8_t, 4> buffer{};
    std::size_t got = 0;
    EXPECT_EQ(files.Read(handles[2], buffer, got), 6);
    ASSERT_EQ(files.Open("QLM-01.ASC", handle), 0);
    EXPECT_EQ(handle, handles[2]);  // the first free handle again
    EXPECT_EQ(files.Read(handle, buffer, got), 0);
    // The file's one byte is read from its start, so the reused number carries nothing over from
    // its earlier use.
    EXPECT_EQ(got, 1u);
}

}  // namespace
}  // namespace qm::test
