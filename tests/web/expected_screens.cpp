// The screens the web page must show for a run of keys, from the same program on the
// headless host: run in a directory of issue files, with KeyboardEvent.key values as
// arguments (" ", "k", "ArrowDown", "Escape"), it prints the idle screen before the first
// key and after each one, 25 rows of text each, every screen ended by a form feed line.
#include <cstdio>
#include <string>
#include <vector>

#include "app/program.h"
#include "headless/headless_host.h"
#include "web/web_keys.h"

int main(int argc, char** argv) {
    using namespace qm;
    headless::HeadlessPc pc;
    app::Program program(pc.machine);
    std::vector<std::string> screens;
    const auto capture = [&](platform::Machine& m) {
        std::string screen;
        for (int row = 1; row <= platform::ScreenRows; ++row)
            screen += headless::RowText(m, row) + "\n";
        screens.push_back(screen);
    };
    pc.host.Then(capture);
    for (int i = 1; i < argc; ++i) {
        const auto key = web::PcKeyFor({"", argv[i]});
        if (!key) {
            std::fprintf(stderr, "expected_screens: no PC key for '%s'\n", argv[i]);
            return 2;
        }
        pc.host.Key(*key).Then(capture);
    }
    try {
        app::Run(program);
    } catch (const platform::ProgramExit&) {
        capture(pc.machine);  // the screen it ended on
    } catch (const headless::ScriptEnd&) {
    }
    for (const std::string& screen : screens) std::printf("%s\f\n", screen.c_str());
    return 0;
}
