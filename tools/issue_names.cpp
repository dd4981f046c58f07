// quillmere-issue-names: the catalogue's issue file names as a JavaScript module, for the web
// page (scripts/web.sh build), which takes a reader's file only under a name the program opens.
#include <cstdio>

#include "catalogue/issue_catalogue.h"

int main(int argc, char**) {
    if (argc != 1) {
        std::fputs("usage: quillmere-issue-names  (writes the module to standard output)\n",
                   stderr);
        return 2;
    }
    std::fputs(
        "// Made by quillmere-issue-names from the issue catalogue: the file names the program\n"
        "// opens (in any case), in issue order.\n"
        "export const IssueNames = [",
        stdout);
    const char* separator = "";
    for (const auto& issue : qm::catalogue::IssueCatalogue) {
        std::printf("%s'%.*s'", separator, static_cast<int>(issue.fileName.size()),
                    issue.fileName.data());
        separator = ", ";
    }
    std::fputs("];\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
