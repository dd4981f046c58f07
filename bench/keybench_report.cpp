// keybench's report: the figures of the reader and of less as Markdown tables.
#include "keybench_report.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace qm::bench {
namespace {

// Turns two sets of benchmark results, the reader's and less's, into one Markdown text.
// ReportMarkdown wraps them in a short-lived Report, whose Markdown method appends the tables in a
// fixed order, then the verdicts and the notes; an idle-only run stops after its own small table.
// Row builders fetch a key's samples through S, which stands in an empty series for a missing key,
// while idle figures are fetched with at and must exist. Every number passes through the
// formatting helpers, where NaN, or a ratio over zero, becomes a dash instead of a misleading
// figure.
std::string Fmt(const char* format, double value) {
    if (std::isnan(value)) return "—";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
std::string Ratio(double ours, double theirs) {
    if (std::isnan(ours) || std::isnan(theirs) || theirs == 0) return "—";
    return Fmt("%.2f", ours / theirs);
}

// Must be defined before MenuKeys, which copies it: within one source file such globals are
// initialised in the order they are written. It is also the key under which the results are looked
// up, so the text has to match the one used when measuring.
const std::string EscReported = "Esc (pager to menu), keyboard protocol";
// These strings are both row labels and lookup keys into the results. A key added here also needs
// an entry in KeyRow's lessKey map, or the at there throws once less has samples for it.
const std::vector<std::string> PagerKeys{"Down", "Up", "PgDn", "PgUp", "End", "Home"};
const std::vector<std::string> IdleLevels{"title screen", "magazine menu", "article menu", "pager"};
const std::vector<std::string> MenuKeys{"menu Down", "menu Up", "Enter (menu to pager)",
                                        "Esc (pager to menu)", EscReported};

// The figure is already formatted for display, while met is decided from the unrounded values, so
// the two can seem to disagree at a limit: a median of 0.9996 ms prints as 1.000 and still passes
// a limit of under 1.
struct Verdict {
    std::string target, figure;
    bool met;
};

class Report {
  public:
    Report(const Options& o, const Results& ours, const Results& less)
        : o_(o), ours_(ours), less_(less) {}

    std::string Markdown() const {
        std::string md;
        // Returns before the full report, which needs an idle entry for every one of IdleLevels;
        // the idle table needs only the magazine menu and less's file entry.
        if (o_.idleOnly) {
            md += IdleTable();
            return md;
        }
        md += "Per key (" + std::to_string(o_.reps) +
              " of each; times from the key's bytes written to the terminal; settled = the "
              "last byte of the answer):\n\n";
        md +=
            "| Key | bytes ours | bytes less | ratio | first byte ours (median / p99) | "
            "first byte less | settled ours (median / p99) | settled less | ratio of "
            "medians |\n";
        md += "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
        // Less's columns are filled only when it has an entry for the key. The menu keys below
        // always pass false, as less has no such menus to compare with.
        for (const auto& key : PagerKeys) md += KeyRow(key, less_.keys.count(key) != 0);
        for (const auto& key : MenuKeys) md += KeyRow(key, false);
        md += "\nWhole program:\n\n";
        md += "| Figure | ours | less | ratio |\n|---|---:|---:|---:|\n";
        md += "| first complete frame after start, median / slowest of " +
              std::to_string(ours_.firstFrameMs.size()) + " starts (ms) | " +
              Fmt("%.2f", Quantile(ours_.firstFrameMs, 0.5)) + " / " +
              Fmt("%.2f", Quantile(ours_.firstFrameMs, 1)) + " | " +
              Fmt("%.2f", Quantile(less_.firstFrameMs, 0.5)) + " / " +
              Fmt("%.2f", Quantile(less_.firstFrameMs, 1)) + " | " +
              Ratio(Quantile(ours_.firstFrameMs, 0.5), Quantile(less_.firstFrameMs, 0.5)) + " |\n";
        for (const auto& level : IdleLevels) {
            // Both lookups use at, so a missing level throws std::out_of_range and no report is
            // produced.
            const Idle& idle = ours_.idle.at(level);
            // Less has a single idle figure, so the same one is repeated beside each of the
            // reader's levels.
            const Idle& theirs = less_.idle.at("file");
            md += std::string("| idle CPU, ") + level + " (% of one core; bytes written) | " +
                  Fmt("%.3f", idle.cpuPercent) + " (" + std::to_string(idle.bytes) + " B) | " +
                  Fmt("%.3f", theirs.cpuPercent) + " (" + std::to_string(theirs.bytes) +
                  " B) | — |\n";
        }
        md += "| peak resident memory, VmHWM (KiB) | " + std::to_string(ours_.peakRssKib) + " | " +
              std::to_string(less_.peakRssKib) + " | " +
              Ratio(static_cast<double>(ours_.peakRssKib), static_cast<double>(less_.peakRssKib)) +
              " |\n";
        md +=
            "\nWhere the bytes go (mean bytes per key, and the number of sequences or runs "
            "of text), and the program's CPU time for a key (/proc/<pid>/schedstat):\n\n";
        md += "| Key | program | CPU per key (µs, median) | total | new text |";
        for (const char* name : PartNames) md += std::string(" ") + name + " |";
        md += "\n|---|---|---:|---:|---:|";
        // One separator per part name, after the five fixed columns. PartsRow writes PartCount
        // cells, so PartNames has to hold exactly that many or the rows no longer fit the header.
        for (std::size_t i = 0; i < PartNames.size(); ++i) md += "---:|";
        md += "\n";
        for (const auto& key : PagerKeys) {
            md += PartsRow(key, "ours", ours_);
            md += PartsRow(key, "less", less_);
        }
        for (const auto& key : MenuKeys) md += PartsRow(key, "ours", ours_);
        md += "\nTargets:\n\n| Target | figure | met |\n|---|---|---|\n";
        for (const Verdict& v : Verdicts()) {
            md += "| " + v.target + " | " + v.figure + " | " + (v.met ? "met" : "**not met**") +
                  " |\n";
        }
        const std::string notes = Notes();
        // The extra newline ends the targets table; without it the first note would run on as
        // another table row.
        if (!notes.empty()) md += "\n" + notes;
        return md;
    }

    std::string IdleTable() const {
        std::string md = "| Idle for " + Fmt("%.0f", o_.idleSeconds) +
                         " s | CPU (% of one core) | CPU from utime+stime (%) | bytes written |\n"
                         "|---|---:|---:|---:|\n";
        const Idle& ours = ours_.idle.at("magazine menu");
        const Idle& less = less_.idle.at("file");
        md += "| quillmere, magazine menu | " + Fmt("%.3f", ours.cpuPercent) + " | " +
              Fmt("%.1f", ours.ticksPercent) + " | " + std::to_string(ours.bytes) + " |\n";
        md += "| less, on the article | " + Fmt("%.3f", less.cpuPercent) + " | " +
              Fmt("%.1f", less.ticksPercent) + " | " + std::to_string(less.bytes) + " |\n";
        return md;
    }

    std::vector<Verdict> Verdicts() const {
        std::vector<Verdict> v;
        for (const char* key : {"Down", "Up"}) {
            const double ours = Mean(S(ours_, key).bytes);
            const double less = Mean(S(less_, key).bytes);
            // If either mean is NaN the comparison is false, so a figure that could not be worked
            // out counts as not met.
            v.push_back({std::string("bytes per pager ") + key + " at most less's",
                         Fmt("%.0f", ours) + " vs " + Fmt("%.0f", less), ours <= less});
        }
        {
            const Series& s = S(ours_, "PgDn");
            const double ratio = Mean(s.bytes) / Mean(s.newText);
            // The indent of five spaces is not text of the article; with it counted the
            // ratio is given too.
            const double indented = Mean(s.newText) + 5 * Mean(s.newLines);
            // Only the ratio without the indent decides. For example, 1150 bytes for 1000 bytes of
            // text on 20 new lines gives 1.15 and is not met, although with the indent it is 1150
            // / 1100, or 1.05.
            v.push_back({"bytes per PgDn at most 1.1 x the new text",
                         Fmt("%.0f", Mean(s.bytes)) + " B for " + Fmt("%.0f", Mean(s.newText)) +
                             " B of text: " + Fmt("%.2f", ratio) + " x (" +
                             Fmt("%.2f", Mean(s.bytes) / indented) + " x with the indent)",
                         ratio <= 1.1});
        }
        auto timedKeys = PagerKeys;
        timedKeys.push_back("Esc (pager to menu)");
        timedKeys.push_back(EscReported);
        for (const auto& key : timedKeys) {
            const Series& s = S(ours_, key);
            // A key without samples gets no verdict at all, rather than a failed one.
            if (s.n() == 0) continue;
            const double median = Quantile(s.settled, 0.5);
            const double p99 = Quantile(s.settled, 0.99);
            // EscReported also starts with "Esc", so it has to be tested first, or both Esc rows
            // would carry the same label.
            const std::string label = key == EscReported       ? "pager Esc, keyboard protocol"
                                      : key.starts_with("Esc") ? "pager Esc"
                                                               : "pager " + key;
            v.push_back({label + ": settled under 1 ms median, 5 ms p99",
                         Fmt("%.3f", median) + " / " + Fmt("%.3f", p99) + " ms",
                         median < 1 && p99 < 5});
        }
        // The slowest start decides, not the median: one start of 21 ms misses the target even if
        // the others took 8.
        const double slowest = Quantile(ours_.firstFrameMs, 1);
        v.push_back({"first complete frame within 20 ms of start",
                     Fmt("%.2f", Quantile(ours_.firstFrameMs, 0.5)) + " ms median, " +
                         Fmt("%.2f", slowest) + " ms slowest",
                     slowest <= 20});
        for (const auto& level : IdleLevels) {
            const double cpu = ours_.idle.at(level).cpuPercent;
            v.push_back({std::string("idle CPU under 0.5 % in the ") + level,
                         Fmt("%.3f", cpu) + " %", cpu < 0.5});
        }
        v.push_back(
            {"peak resident memory at most less's",
             std::to_string(ours_.peakRssKib) + " vs " + std::to_string(less_.peakRssKib) + " KiB",
             ours_.peakRssKib <= less_.peakRssKib});
        return v;
    }

  private:
    // Returns a reference in either case. The empty series is static, so that reference stays
    // valid after the call, and callers can test n() instead of handling a missing key.
    static const Series& S(const Results& r, const std::string& key) {
        static const Series none;
        const auto it = r.keys.find(key);
        return it == r.keys.end() ? none : it->second;
    }
    // The member pointer selects which timing is summarised, first byte or settled, so both
    // columns share the same median and p99 layout.
    std::string Times(const Series& s, const std::vector<double> Series::*field) const {
        return Fmt("%.3f", Quantile(s.*field, 0.5)) + " / " + Fmt("%.3f", Quantile(s.*field, 0.99));
    }
    // Both returns must yield the nine cells of the header in Markdown; the form without less puts
    // dashes in its columns and in both ratios. Unlike PartsRow, a row is written even when the
    // key has no samples.
    std::string KeyRow(const std::string& key, bool withLess) const {
        const Series& ours = S(ours_, key);
        const Series& less = S(less_, key);
        std::string name = key;
        if (withLess) {
            static const std::map<std::string, std::string> lessKey{
                {"Down", "j"}, {"Up", "k"},  {"PgDn", "Space"},
                {"PgUp", "b"}, {"End", "G"}, {"Home", "g"}};
            name += " (less " + lessKey.at(key) + ")";
        }
        std::string row = "| " + name + " | " + Fmt("%.0f", Mean(ours.bytes)) + " | ";
        if (!withLess)
            return row + "— | — | " + Times(ours, &Series::first) + " ms | — | " +
                   Times(ours, &Series::settled) + " ms | — | — |\n";
        return row + Fmt("%.0f", Mean(less.bytes)) + " | " +
               Ratio(Mean(ours.bytes), Mean(less.bytes)) + " | " + Times(ours, &Series::first) +
               " ms | " + Times(less, &Series::first) + " ms | " + Times(ours, &Series::settled) +
               " ms | " + Times(less, &Series::settled) + " ms | " +
               Ratio(Quantile(ours.settled, 0.5), Quantile(less.settled, 0.5)) + " |\n";
    }
    std::string PartsRow(const std::string& key, const char* who, const Results& r) const {
        const Series& s = S(r, key);
        // An empty string leaves the row out of the table and keeps the divisions below from
        // dividing by zero.
        if (s.n() == 0) return "";
        const double n = static_cast<double>(s.n());
        std::string row = "| " + key + " | " + who + " | " + Fmt("%.0f", Quantile(s.cpuUs, 0.5)) +
                          " | " + Fmt("%.0f", Mean(s.bytes)) + " | " +
                          Fmt("%.0f", Mean(s.newText)) + " |";
        for (int i = 0; i < PartCount; ++i) {
            // The parts hold sums over all samples, so both are divided by n: 300 bytes in 6
            // sequences over 20 samples prints as 15 (0.3).
            row += " " + Fmt("%.0f", s.parts.bytes[i] / n) + " (" +
                   Fmt("%.1f", s.parts.count[i] / n) + ") |";
        }
        return row + "\n";
    }
    std::string Notes() const {
        std::string notes;
        // Iterates over addresses so that the comparison with ours_ can tell which program a line
        // is about.
        for (const auto* r : {&ours_, &less_}) {
            const char* who = r == &ours_ ? "quillmere" : "less";
            for (const auto& [key, s] : r->keys) {
                if (s.mismatches || s.bells || s.late) {
                    notes += std::string("- ") + who + " " + key + ": " +
                             std::to_string(s.mismatches) + " wrong screens, " +
                             std::to_string(s.late) + " answers split by a pause, " +
                             std::to_string(s.bells) + " bells\n";
                }
            }
        }
        if (ours_.exitCode != 0) {
            notes += "- quillmere ended with exit code " + std::to_string(ours_.exitCode) + "\n";
        }
        // The keyboard flags and the second exit code are reported only if the protocol run
        // produced samples.
        if (S(ours_, EscReported).n() != 0) {
            // Tests the lowest bit alone: flags of 5 pass, flags of 2 give the note.
            if ((ours_.keyboardFlags & 1) == 0) {
                notes +=
                    "- with the keyboard protocol, quillmere did not turn on disambiguated "
                    "escape codes (flags " +
                    std::to_string(ours_.keyboardFlags) + "): Esc was sent as a lone ESC\n";
            }
            if (ours_.keyboardFlagsAfter != 0) {
                notes += "- with the keyboard protocol, quillmere left flags " +
                         std::to_string(ours_.keyboardFlagsAfter) + " on after it ended\n";
            }
            if (ours_.escReportedExit != 0) {
                notes += "- with the keyboard protocol, quillmere ended with exit code " +
                         std::to_string(ours_.escReportedExit) + "\n";
            }
        }
        return notes;
    }

    // References, not copies: the options and both results must outlive the Report. ReportMarkdown
    // meets this by using a temporary and returning the finished string by value.
    const Options& o_;
    const Results& ours_;
    const Results& less_;
};

}  // namespace

std::string ReportMarkdown(const Options& o, const Results& ours, const Results& less) {
    return Report(o, ours, less).Markdown();
}

}  // namespace qm::bench
