// keybench's report: the tables of BENCHMARKS.md and the targets met or not.
#pragma once

#include <string>

#include "keybench_figures.h"

namespace qm::bench {

// The figures of the reader (`ours`) beside those of less as Markdown; with
// Options::idleOnly only the idle table.
std::string ReportMarkdown(const Options& o, const Results& ours, const Results& less);

}  // namespace qm::bench
