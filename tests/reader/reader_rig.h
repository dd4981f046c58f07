// Helpers for the reader tests: a fresh temporary directory per test as the current
// directory, a file system that fails on a chosen call, and a headless PC with a console,
// a line store and an issue file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "headless/headless_host.h"
#include "platform/dos_files.h"
#include "reader/loaders.h"

namespace qm::test {

// Each test runs in a directory of its own (tests may run in parallel processes) and
// gets the previous working directory back afterwards.
class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = std::filesystem::current_path();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qm-reader-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(saved_);
        std::error_code ignored;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(dir_, ignored);
    }
    static void WriteFile(const std::string& name, std::string_view bytes) {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << name;
    }
    const std::filesystem::path& dir() const { return dir_; }

  private:
    std::filesystem::path saved_;
    std::filesystem::path dir_;
};

// Passes every call to the real file system unless told to fail it. Reads can also be
// cut into small pieces, so that line ends fall on every possible fill boundary.
class FaultyFiles final : public platform::FileSystem {
  public:
    explicit FaultyFiles(platform::FileSystem& real) : real_(real) {}

    int FindFirst(std::string_view name, uint8_t mask) override {
        return real_.FindFirst(name, mask);
    }
    int Open(std::string_view name, int& handle) override {
        ++opens;
        if (onOpen) onOpen();
        if (openError != 0) {
            handle = -1;
            return openError;
        }
        const int error = real_.Open(name, handle);
        if (error == 0) ++openHandles;
        return error;
    }
    int Read(int handle, std::span<uint8_t> buffer, std::size_t& got) override {
        ++reads;
        if (reads == failRead) {
            got = 0;
            return readError;
        }
        if (chunk != 0 && buffer.size() > chunk) buffer = buffer.first(chunk);
        return real_.Read(handle, buffer, got);
    }
    int Close(int handle) override {
        ++closes;
        const int error = real_.Close(handle);
        if (error == 0) --openHandles;
        return closeError != 0 ? closeError : error;
    }
    std::string_view LastFailure() const override { return real_.LastFailure(); }

    int openError = 0;  // Open answers this without opening
    int failRead = 0;   // the n-th Read (from 1) answers readError
    int readError = 0;
    int closeError = 0;     // Close closes, then answers this
    std::size_t chunk = 0;  // at most this many bytes per Read; 0 for as many as asked
    std::function<void()> onOpen;
    int opens = 0, reads = 0, closes = 0;
    int openHandles = 0;  // opened and not yet closed

  private:
    platform::FileSystem& real_;
};

// A headless PC at the point where the program has started: black text attribute, the
// screen writer set up. The issue file reads through `files`.
struct ReaderRig {
    explicit ReaderRig(std::string_view fileName = "QLM-03.TXT") {
        console.text.SetTextColor(0);
        console.text.SetTextBackground(0);
        console.writer.InitScreenWriter();
        file.SetName(fileName);
    }
    headless::HeadlessPc pc;
    console::Console console{pc.machine};
    FaultyFiles files{pc.files};
    reader::IssueFile file{pc.machine, files};
    reader::LineStore store;
};

// Runs `load`, which must end the program; answers how it ended.
inline platform::ProgramExit ExpectProgramExit(const std::function<void()>& load) {
    try {
        load();
    } catch (const platform::ProgramExit& exit) {
        return exit;
    }
    ADD_FAILURE() << "the load returned instead of ending the program";
    return {};
}

// "Line 0001\r\n" ... : a file whose every line says its own number.
inline std::string LineName(int n) {
    char line[24];
    std::snprintf(line, sizeof line, "Line %04d", n);
    return line;
}
inline std::string NumberedLines(int count) {
    std::string text;
    for (int n = 1; n <= count; ++n) text += LineName(n) + "\r\n";
    return text;
}

}  // namespace qm::test
