// The program's shared state, one instance each for the whole run, and its run from
// start-up to shut-down.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "catalogue/issue_catalogue.h"
#include "console/console.h"
#include "console/short_string.h"
#include "reader/issue_file.h"
#include "reader/line_store.h"

namespace qm::app {

inline constexpr std::size_t TitleTableCapacity = 30;
using Title = console::ShortString<catalogue::MaxTitleLength>;

// The titles of the issue whose article menu is open; slot k (1-30) holds article k.
struct TitleTable {
    std::array<Title, TitleTableCapacity + 1> slots{};  // slot 0 is not used
};

struct Program {
    explicit Program(platform::Machine& machine) : console(machine), issueFile(machine) {}
    platform::Machine& machine() { return console.machine(); }

    console::Console console;
    reader::LineStore store;
    reader::IssueFile issueFile;
    TitleTable titles;
    bool issueFound = false;  // an issue file was present when its letter was chosen
};

void StartUp(Program& program);  // console, adapter, pointer probe, cursor, title screen
[[noreturn]] void ShutDown(Program& program);  // light grey, cursor back, clear, exit 0
// The whole run: StartUp, MagazineMenu, ShutDown. Ends by throwing ProgramExit.
[[noreturn]] void Run(Program& program);
// After the run: true when an issue file was found during it or is in the current folder
// now. When the folder itself could not be searched, `reason` says why.
bool IssueFileFound(Program& program, std::string_view& reason);

}  // namespace qm::app
