// A terminfo database of the test's own: entries written as terminfo source, compiled by
// tic into private directories, and TERMINFO, TERMINFO_DIRS and HOME pointed at them for
// as long as the object lives, so that the machine's database plays no part.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace qm::test {

class TerminfoDir {
  public:
    TerminfoDir() : dir_(false) {
        for (const char* name : {"TERMINFO", "TERMINFO_DIRS", "HOME"}) {
            const char* value = std::getenv(name);
            saved_.push_back(
                {name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
        }
        // libtinfo leaves out of its search a directory that is not there when it looks.
        std::filesystem::create_directories(Home());
        std::filesystem::create_directories(Main());
        setenv("HOME", Home().c_str(), 1);
        setenv("TERMINFO", Main().c_str(), 1);
        unsetenv("TERMINFO_DIRS");
    }
    ~TerminfoDir() {
        for (const Saved& s : saved_) {
            if (s.value) {
                setenv(s.name, s.value->c_str(), 1);
            } else {
                unsetenv(s.name);
            }
        }
    }
    TerminfoDir(const TerminfoDir&) = delete;
    TerminfoDir& operator=(const TerminfoDir&) = delete;

    // The directory TERMINFO names, ~/.terminfo, and another directory under this one.
    std::string Main() const { return (dir_.path() / "db").string(); }
    std::string Home() const { return (dir_.path() / "home").string(); }
    std::string HomeDb() const { return Home() + "/.terminfo"; }
    std::string Other(const std::string& name) const { return (dir_.path() / name).string(); }

    // Compiles terminfo `source` (one or more entries) into `into` (default: Main()), with
    // the extended formats allowed (-x); throws when tic refuses it.
    void Compile(const std::string& source, const std::string& into = "") const {
        const std::filesystem::path file = dir_.path() / "entry.ti";
        std::ofstream(file) << source;
        const std::string target = into.empty() ? Main() : into;
        std::filesystem::create_directories(target);
        const std::string command =
            "tic -x -o '" + target + "' '" + file.string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("tic failed: " + source);
    }

  private:
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    qm::testing::TempDir dir_;
    std::vector<Saved> saved_;
};

}  // namespace qm::test
