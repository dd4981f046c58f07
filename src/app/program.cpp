// The run of the program: start-up, the magazine menu and shut-down.
#include "app/program.h"

#include "app/magazine_menu.h"
#include "app/title_screen.h"
#include "console/cursor.h"
#include "console/screen_vocabulary.h"
#include "platform/dos_files.h"

namespace qm::app {

// Prepares the text console before its writer, then sets black on black just ahead of TitleScreen,
// whose first act is ClearScreen, so the wipe happens in those colours.
void StartUp(Program& program) {
    auto& console = program.console;
    console.text.Prepare();
    console.writer.InitScreenWriter();
    console::ProbePointerDevice(program.machine());
    console::HideCursor(program.machine());
    console.text.SetTextColor(console::colour::Black);
    console.text.SetTextBackground(console::colour::Black);
    TitleScreen(console);
}

void ShutDown(Program& program) {
    auto& console = program.console;
    console.text.SetTextColor(console::colour::LightGrey);
    console::RestoreCursor(program.machine(), console.writer);
    console.text.ClearScreen();
    // EndProgram comes last because control does not come back from it.
    console.text.EndProgram(0);
}

bool IssueFileFound(Program& program, std::string_view& reason) {
    reason = {};
    if (program.issueFound) return true;
    platform::FileSystem& files = program.machine().files();
    for (int k = 1; k <= catalogue::IssueCount; ++k) {
        if (FilePresent(program.machine(), catalogue::IssueByNumber(k).fileName)) return true;
        // Keeps the first failure only. A file found later still returns true with this text set,
        // so callers must test the result before reading the reason.
        if (reason.empty()) reason = files.LastFailure();
    }
    return false;
}

void Run(Program& program) {
    StartUp(program);
    MagazineMenu(program);
    ShutDown(program);
}

}  // namespace qm::app
