// Loader benchmark: how fast the issue file reader skips lines, beside `wc -l` on the
// same file in the same run, and how long the slowest article of the catalogue takes to
// load (2,559 lines skipped, then 91 kept).
//
//   loader_bench skip FILE       skip every line of FILE, best of three, against wc -l
//   loader_bench article FILE    LoadLineRange(2560, 2650) on FILE, many times
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "console/console.h"
#include "headless/headless_host.h"
#include "platform/dos_files.h"
#include "reader/loaders.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Passes reads through and notes when one finds the end of the file, so that a loop can
// stop skipping there.
class EndWatch final : public qm::platform::FileSystem {
  public:
    explicit EndWatch(qm::platform::FileSystem& real) : real_(real) {}
    int FindFirst(std::string_view name, uint8_t mask) override {
        return real_.FindFirst(name, mask);
    }
    int Open(std::string_view name, int& handle) override {
        atEnd = false;
        return real_.Open(name, handle);
    }
    int Read(int handle, std::span<uint8_t> buffer, std::size_t& got) override {
        const int error = real_.Read(handle, buffer, got);
        if (error == 0 && got == 0) atEnd = true;
        return error;
    }
    int Close(int handle) override { return real_.Close(handle); }
    bool atEnd = false;

  private:
    qm::platform::FileSystem& real_;
};

// The issue file is looked up in the current directory, as the program does.
std::string EnterDirectoryOf(const char* path) {
    const std::filesystem::path p = std::filesystem::absolute(path);
    std::filesystem::current_path(p.parent_path());
    return p.filename().string();
}

struct Run {
    double seconds;
    long lines;
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "loader_bench: %s\n", what);
    std::exit(1);
}

// The skip phase of a load: one SkipLines over `lines` lines, then one more read, which
// must find the end of the file.
Run SkipAll(qm::platform::FileSystem& posix, const std::string& name, long lines) {
    EndWatch files(posix);
    auto pc = std::make_unique<qm::headless::HeadlessPc>();
    qm::reader::IssueFile file(pc->machine, files);
    file.SetName(name);
    const auto start = Clock::now();
    if (file.Open() != 0) Fail("cannot open the file");
    if (file.SkipLines(static_cast<int32_t>(lines)) != 0) Fail("skip failed");
    const double seconds = Seconds(Clock::now() - start);
    qm::console::ShortString<qm::reader::ScratchLineLength> scratch;
    if (file.ReadLine(scratch) != 0 || !scratch.empty() || !files.atEnd) {
        Fail("the skip did not end at the end of the file");
    }
    file.Close();
    return {seconds, lines};
}

// Every line read into an 80-character scratch line, one ReadLine each.
Run ReadAll(qm::platform::FileSystem& posix, const std::string& name) {
    EndWatch files(posix);
    auto pc = std::make_unique<qm::headless::HeadlessPc>();
    qm::reader::IssueFile file(pc->machine, files);
    file.SetName(name);
    qm::console::ShortString<qm::reader::ScratchLineLength> scratch;
    const auto start = Clock::now();
    if (file.Open() != 0) Fail("cannot open the file");
    long reads = 0;
    while (!files.atEnd) {
        if (file.ReadLine(scratch) != 0) Fail("read failed");
        ++reads;
    }
    file.Close();
    // The read that found the end gave one empty line more: the generated files end
    // with a line end.
    return {Seconds(Clock::now() - start), reads - 1};
}

Run WcLines(const std::string& name) {
    const std::string command = "wc -l < '" + name + "'";
    const auto start = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    long lines = -1;
    if (pipe == nullptr || std::fscanf(pipe, "%ld", &lines) != 1) lines = -1;
    if (pipe != nullptr) pclose(pipe);
    return {Seconds(Clock::now() - start), lines};
}

int Skip(const char* path) {
    const std::string name = EnterDirectoryOf(path);
    const double megabytes = static_cast<double>(std::filesystem::file_size(name)) / 1e6;
    qm::platform::PosixFileSystem posix;
    const Run counted = WcLines(name);  // also warms the page cache
    if (counted.lines < 0 || counted.lines > INT32_MAX) Fail("wc -l gave no usable count");
    Run skip{1e30, 0}, read{1e30, 0}, wc{1e30, 0};
    for (int round = 0; round < 3; ++round) {
        const Run s = SkipAll(posix, name, counted.lines);
        const Run r = ReadAll(posix, name);
        const Run w = WcLines(name);
        if (s.seconds < skip.seconds) skip = s;
        if (r.seconds < read.seconds) read = r;
        if (w.seconds < wc.seconds) wc = w;
    }
    auto rate = [&](const Run& run) { return megabytes / run.seconds; };
    std::printf("file            %.1f MB, %ld lines\n", megabytes, counted.lines);
    std::printf("loader skip     %8.3f s  %8.0f MB/s   (SkipLines, as a load skips)\n",
                skip.seconds, rate(skip));
    std::printf("line by line    %8.3f s  %8.0f MB/s   (ReadLine into the scratch line)\n",
                read.seconds, rate(read));
    std::printf("wc -l           %8.3f s  %8.0f MB/s\n", wc.seconds, rate(wc));
    std::printf("ratio           %8.2f  (loader skip / wc -l; target at least 0.50)\n",
                rate(skip) / rate(wc));
    return read.lines == counted.lines ? 0 : 1;
}

int Article(const char* path) {
    const std::string name = EnterDirectoryOf(path);
    auto pc = std::make_unique<qm::headless::HeadlessPc>();
    qm::console::Console console(pc->machine);
    console.writer.InitScreenWriter();
    auto store = std::make_unique<qm::reader::LineStore>();
    auto file = std::make_unique<qm::reader::IssueFile>(pc->machine);
    file->SetName(name);
    constexpr int Rounds = 2000;
    qm::reader::LoadLineRange(console, *store, *file, 2560, 2650);  // warm-up
    double best = 1e30, total = 0;
    for (int round = 0; round < Rounds; ++round) {
        const auto start = Clock::now();
        qm::reader::LoadLineRange(console, *store, *file, 2560, 2650);
        const double s = Seconds(Clock::now() - start);
        best = std::min(best, s);
        total += s;
    }
    std::printf("article load    lines 2560-2650 (2,559 skipped, %d kept)\n", store->Count);
    std::printf("                mean %.1f us, best %.1f us over %d loads\n", total / Rounds * 1e6,
                best * 1e6, Rounds);
    return store->Count == 91 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "skip") return Skip(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "article") return Article(argv[2]);
    std::fprintf(stderr, "usage: loader_bench skip FILE | loader_bench article FILE\n");
    return 2;
}
