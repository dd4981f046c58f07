// The whole program on the headless host, in a directory of its own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/program.h"
#include "headless/headless_host.h"
#include "support/temp_dir.h"

namespace qm::testing {

struct RunResult {
    bool ended = false;  // the program ended itself (false: the script ran out first)
    int code = -1;
    std::string report;
};

struct AppRig {
    explicit AppRig(platform::AdapterKind adapter = platform::AdapterKind::Vga)
        : pc(adapter), program(pc.machine) {}

    headless::HeadlessHost& script() { return pc.host; }
    platform::Machine& machine() { return pc.machine; }

    // Runs `body` (by default the whole program) until it ends or the script runs out.
    template <class Body>
    RunResult RunWith(Body body) {
        RunResult result;
        try {
            body();
        } catch (const platform::ProgramExit& exit) {
            result.ended = true;
            result.code = exit.code;
            result.report = std::string(exit.report.view());
        } catch (const headless::ScriptEnd&) {
        }
        return result;
    }
    RunResult Run() {
        return RunWith([&] { app::Run(program); });
    }

    TempDir dir;
    headless::HeadlessPc pc;
    app::Program program;
};

// Keys as the terminal host queues them.
inline platform::PcKey Char(char c) {
    return {static_cast<uint8_t>(c), 0};
}
inline platform::PcKey Ext(uint8_t scan) {
    return {0, scan};
}
inline constexpr uint8_t ScanUp = 0x48, ScanDown = 0x50, ScanHome = 0x47, ScanEnd = 0x4F,
                         ScanPgUp = 0x49, ScanPgDn = 0x51, ScanRight = 0x4D, ScanF1 = 0x3B;
inline const platform::PcKey Esc{27, 0x01};
inline const platform::PcKey Enter{13, 0x1C};

}  // namespace qm::testing
