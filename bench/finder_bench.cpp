// Finder benchmark: the time to search each sample issue for a phrase, in-process (the
// finder as a host calls it), and the whole `quillmere --find` command run as a process.
//
//   finder_bench [--program QUILLMERE] [--rounds N] [--markdown FILE]
//
// The sample issues are written into a temporary directory first. Each issue is searched
// `rounds` times for an absent phrase (every line of every article read and scanned, no
// hit) and for "the" (a hit on most lines); the median and the slowest are reported.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/issue_catalogue.h"
#include "finder/finder.h"
#include "finder/phrase.h"
#include "platform/dos_files.h"
#include "sample_issues.h"

// POSIX leaves it to the program to declare environ; RunCommand hands it to posix_spawn so that
// the child runs with this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using qm::finder::Finder;
using qm::finder::FindSummary;
using qm::finder::Phrase;

// Keeps the fraction: a span of 1,500,000 ns comes out as 1.5, so searches far below a millisecond
// still give usable figures.
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Times are in milliseconds.
struct Figures {
    double median = 0;
    double slowest = 0;
    int hits = 0;
};

// Takes the times by value because it sorts them. There must be at least one, since both the
// middle and the last element are read. With an even count the median is the upper of the two
// middle values: of 200 times it is index 100, the 101st smallest.
Figures Summarise(std::vector<double> times, int hits) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back(), hits};
}

// Counts hits and nothing else, as a host's list would take them.
struct Counter final : qm::finder::FindListener {
    // Nothing is tallied per hit; the number reported comes from the FindSummary that SearchIssue
    // passes along.
    bool Found(const qm::finder::Hit&) override { return true; }
    void LeftOutIssue(const qm::finder::LeftOut&) override { ++leftOut; }
    int leftOut = 0;
};

Figures SearchIssue(Finder& finder, const qm::catalogue::Issue& issue, const Phrase& phrase,
                    int rounds) {
    std::vector<double> times;
    int hits = 0;
    // Runs one round more than asked for: with rounds at 200 there are 201 searches and 200
    // recorded times.
    for (int round = 0; round <= rounds; ++round) {
        Counter counter;
        FindSummary summary;
        // The counter and the summary are built before the clock starts, so only the search itself
        // is timed.
        const auto start = Clock::now();
        finder.FindIn(issue, phrase, counter, summary);
        const double ms = Ms(Clock::now() - start);
        // An issue that was left out would give a short, meaningless time, so the benchmark ends
        // instead of reporting it.
        if (counter.leftOut != 0) {
            std::fprintf(stderr, "finder_bench: %s could not be read\n", issue.fileName.data());
            std::exit(1);
        }
        if (round > 0) times.push_back(ms);  // the first round warms the page cache
        // Overwritten, not added up: the summary is new in each round, so this stays the count of
        // a single search.
        hits = summary.hits;
    }
    return Summarise(times, hits);
}

// `program --find WORDS` as a process, from its start to its exit.
Figures RunCommand(const std::string& program, const std::vector<std::string>& words, int rounds,
                   int expectCode) {
    std::vector<double> times;
    for (int round = 0; round <= rounds; ++round) {
        std::vector<std::string> args = {program, "--find"};
        args.insert(args.end(), words.begin(), words.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so they are taken only after the last
        // insertion, which could have moved the strings, and args must outlive the spawn.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only descriptor 1 is redirected; the child's error messages still reach the benchmark's
        // stderr.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 01 /* O_WRONLY */, 0);
        pid_t pid = -1;
        const auto start = Clock::now();
        // posix_spawn returns an error number, not -1, and does not search PATH.
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            std::fprintf(stderr, "finder_bench: cannot run %s\n", program.c_str());
            std::exit(1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const double ms = Ms(Clock::now() - start);
        posix_spawn_file_actions_destroy(&actions);
        // The exit code means something only after a normal exit, so a child ended by a signal
        // fails here whatever code was expected.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != expectCode) {
            std::fprintf(stderr, "finder_bench: %s --find did not exit with %d\n", program.c_str(),
                         expectCode);
            std::exit(1);
        }
        if (round > 0) times.push_back(ms);
    }
    return Summarise(times, 0);
}

}  // namespace

int main(int argc, char** argv) {
    std::string program;
    std::string markdown;
    int rounds = 200;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--program") {
            // Made absolute at once, because the working directory changes before the program is
            // started.
            program = std::filesystem::absolute(argv[i + 1]).string();
        } else if (option == "--rounds") {
            // atoi gives 0 for text that is not a number; raising it to 1 leaves SearchIssue a
            // time to summarise.
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--markdown") {
            markdown = argv[i + 1];
        } else {
            std::fprintf(stderr, "usage: finder_bench [--program P] [--rounds N] [--markdown F]\n");
            return 2;
        }
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-finder-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern holds the real directory name only after
    // this call.
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    const std::filesystem::path dir = pattern;
    if (const std::string failed = qm::samples::WriteSampleIssues(dir); !failed.empty()) {
        std::fprintf(stderr, "finder_bench: %s\n", failed.c_str());
        return 1;
    }
    // The catalogue's bare file names are resolved against the working directory, by file_size
    // below for one.
    std::filesystem::current_path(dir);

    qm::platform::PosixFileSystem files;
    const auto finder = std::make_unique<Finder>(files);
    Phrase absent, common;
    absent.Assign("no such phrase in any issue");
    common.Assign("the");

    std::string table =
        "| Issue | file (KB) | absent phrase: median / slowest (ms) | \"the\": median / slowest "
        "(ms) | hits of \"the\" |\n|---|---:|---:|---:|---:|\n";
    double worst = 0;
    double allAbsent = 0;
    for (const qm::catalogue::Issue& issue : qm::catalogue::IssueCatalogue) {
        const Figures a = SearchIssue(*finder, issue, absent, rounds);
        const Figures c = SearchIssue(*finder, issue, common, rounds);
        // Takes the slowest rounds of both phrases, not the medians, so a single slow search
        // decides the verdict.
        worst = std::max({worst, a.slowest, c.slowest});
        allAbsent += a.median;
        char row[200];
        std::snprintf(row, sizeof row, "| %c (%s) | %.0f | %.3f / %.3f | %.3f / %.3f | %d |\n",
                      issue.letter, issue.fileName.data(),
                      static_cast<double>(std::filesystem::file_size(issue.fileName)) / 1024,
                      a.median, a.slowest, c.median, c.slowest, c.hits);
        table += row;
    }
    char line[200];
    std::snprintf(line, sizeof line,
                  "\nAll twelve issues, absent phrase: %.3f ms (sum of the medians). Slowest "
                  "single issue search: %.3f ms (target under 10 ms: %s).\n",
                  allAbsent, worst, worst < 10 ? "met" : "**not met**");
    table += line;
    if (!program.empty()) {
        // A search without a hit is expected to exit with 1, one with hits with 0. A quarter of
        // the rounds is used: 200 gives 50 timed runs.
        const Figures none = RunCommand(program, {"no", "such", "phrase"}, rounds / 4, 1);
        const Figures the = RunCommand(program, {"the"}, rounds / 4, 0);
        std::snprintf(line, sizeof line,
                      "\n`quillmere --find` as a process, start to exit (output to /dev/null): "
                      "absent phrase %.2f / %.2f ms, \"the\" %.2f / %.2f ms (median / "
                      "slowest of %d).\n",
                      none.median, none.slowest, the.median, the.slowest, rounds / 4);
        table += line;
    }
    std::fputs(table.c_str(), stdout);
    if (!markdown.empty()) {
        FILE* out = std::fopen(markdown.c_str(), "w");
        if (out != nullptr) {
            std::fputs(table.c_str(), out);
            std::fclose(out);
        }
    }
    // Steps out of the temporary directory before deleting it.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    // The exit code follows the in-process searches alone; the times of the whole command do not
    // count. Exactly 10 ms is a miss, as in the printed verdict.
    return worst < 10 ? 0 : 1;
}
