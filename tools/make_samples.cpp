// quillmere-samples DIR: writes a complete set of sample issue files into DIR.
#include <cstdio>
#include <string_view>

#include "sample_issues.h"

namespace {

constexpr std::string_view Usage =
    "usage: quillmere-samples DIR\n"
    "Writes the sample issues QLM-01.ASC and QLM-02.TXT ... QLM-12.TXT into DIR,\n"
    "creating DIR when it does not exist and replacing files of those names.\n";

}  // namespace

int main(int argc, char** argv) {
    // argv[1] is read only when there is exactly one argument; any other count leaves this empty
    // and ends in the usage error.
    const std::string_view argument = argc == 2 ? argv[1] : "";
    if (argument == "--help" || argument == "-h") {
        std::fwrite(Usage.data(), 1, Usage.size(), stdout);
        return 0;
    }
    // A leading dash is refused, so a mistyped option does not become a directory name. Usage
    // errors exit with 2, failed writes with 1.
    if (argc != 2 || argument.empty() || argument.front() == '-') {
        std::fwrite(Usage.data(), 1, Usage.size(), stderr);
        return 2;
    }
    const std::string failure = qm::samples::WriteSampleIssues(argv[1]);
    if (!failure.empty()) {
        std::fprintf(stderr, "quillmere-samples: %s\n", failure.c_str());
        return 1;
    }
    std::printf("quillmere-samples: wrote 12 sample issues into %s\n", argv[1]);
    return 0;
}
