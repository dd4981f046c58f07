// keybench's figures: what the answer to a key is spent on, the series of times and bytes
// measured for each kind of key, and the options of a run.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm::bench {

// ---------------------------------------------------------------------------------------
// What the bytes of an answer are spent on.

enum Part { Text, Sgr, Move, Scroll, Erase, Mode, Control, Other, PartCount };
constexpr std::array<const char*, PartCount> PartNames{"text",  "SGR",  "cursor", "scroll",
                                                       "erase", "mode", "ctl",    "other"};

struct Breakdown {
    std::array<double, PartCount> bytes{};
    std::array<double, PartCount> count{};  // sequences; for text, the runs of text
    void Add(const Breakdown& b) {
        for (int i = 0; i < PartCount; ++i) {
            bytes[i] += b.bytes[i];
            count[i] += b.count[i];
        }
    }
};

// The bytes of an answer, sorted into text, colour changes, cursor moves and the rest.
Breakdown Classify(std::string_view s);
// Terminal bytes readable in a report: ESC as \e, other controls as escapes.
std::string Escaped(std::string_view s);

// ---------------------------------------------------------------------------------------
// Figures.

struct Series {
    std::vector<double> first;    // ms
    std::vector<double> settled;  // ms
    std::vector<double> bytes;
    std::vector<double> cpuUs;     // the program's CPU time for the key, in microseconds
    std::vector<double> newText;   // the UTF-8 bytes of the lines a move brings in
    std::vector<double> newLines;  // how many of them are not empty
    Breakdown parts;
    int mismatches = 0;  // the screen did not show what the key should show
    int bells = 0;
    int late = 0;  // part of the answer came after a quiet period
    std::string sample;

    std::size_t n() const { return bytes.size(); }
};

inline double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    // Nearest rank.
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}
inline double Mean(const std::vector<double>& v) {
    if (v.empty()) return NAN;
    double sum = 0;
    for (const double x : v) sum += x;
    return sum / static_cast<double>(v.size());
}

// What a move brings onto the screen.
struct NewText {
    double bytes = NAN;  // UTF-8, trailing blanks left out, without the indent
    double lines = NAN;  // lines that are not empty
};

struct Idle {
    double cpuPercent = NAN;    // of one core, from schedstat where there is one
    double ticksPercent = NAN;  // the same from utime + stime (10 ms steps)
    std::size_t bytes = 0;      // written while idle
};

struct Results {
    std::map<std::string, Series> keys;
    std::vector<double> firstFrameMs;  // one for each start
    std::map<std::string, Idle> idle;
    long peakRssKib = -1;
    int exitCode = -1;
    // The run on a terminal with the keyboard protocol: the flags the program had turned
    // on in the pager, those left after it ended, and its exit code.
    int keyboardFlags = -1;
    int keyboardFlagsAfter = -1;
    int escReportedExit = 0;
};

struct Options {
    std::string program;
    std::string samples;
    std::string less = "/usr/bin/less";
    int reps = 200;
    int starts = 20;  // starts for the first frame, besides the measured run's own
    double quietMs = 15;
    double idleSeconds = 5;
    std::string markdown;
    bool idleOnly = false;
    bool dump = false;
};

}  // namespace qm::bench
