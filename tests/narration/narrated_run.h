// The whole program on the headless host with a narrator watching each frame a host would
// show: when the program is idle, before each timed wait, and before each file is opened
// (the loading message). What it tells is kept per key of the script.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "headless/headless_host.h"
#include "narration/narrator.h"
#include "platform/dos_files.h"
#include "platform/machine.h"
#include "sample_issues.h"
#include "support/temp_dir.h"

namespace qm::testing {

// The real file services, watched: `beforeOpen` runs as a file is opened; `failOpen`, when
// not 0, is the DOS error every open answers.
class WatchedFiles final : public platform::FileSystem {
  public:
    int FindFirst(std::string_view name, uint8_t mask) override {
        return real_.FindFirst(name, mask);
    }
    int Open(std::string_view name, int& handle) override {
        if (beforeOpen) beforeOpen();
        if (failOpen != 0) return failOpen;
        return real_.Open(name, handle);
    }
    int Read(int handle, std::span<uint8_t> buffer, std::size_t& got) override {
        return real_.Read(handle, buffer, got);
    }
    int Close(int handle) override { return real_.Close(handle); }

    std::function<void()> beforeOpen;
    int failOpen = 0;

  private:
    platform::PosixFileSystem real_;
};

struct NarratedRun {
    NarratedRun() : machine(platform::AdapterKind::Vga, host, files), program(machine) {
        samples::WriteSampleIssues(dir.path());
        host.onWait = [this](platform::Machine& m, uint32_t) { Watch(m); };
        files.beforeOpen = [this] { Watch(machine); };
        host.Then([this](platform::Machine& m) { Watch(m); });
    }

    // A key, and what is told from it until the program is idle again.
    NarratedRun& Key(platform::PcKey key) {
        host.Then([this](platform::Machine&) { told.emplace_back(); })
            .Key(key)
            .Then([this](platform::Machine& m) { Watch(m); });
        return *this;
    }

    // Runs the script; returns the program's exit, or -1 when the script ran out first.
    int Run() {
        told.assign(1, {});
        try {
            app::Run(program);
        } catch (const platform::ProgramExit& exit) {
            report = std::string(exit.report.view());
            Watch(machine);
            return exit.code;
        } catch (const headless::ScriptEnd&) {
        }
        return -1;
    }

    void Watch(platform::Machine& m) {
        const narration::Telling& telling = narrator.Tell(m.VisiblePage(), m.place());
        for (std::size_t i = 0; i < telling.Count(); ++i) told.back().emplace_back(telling.Line(i));
    }

    TempDir dir;
    headless::HeadlessHost host;
    WatchedFiles files;
    platform::Machine machine;
    app::Program program;
    narration::Narrator narrator;
    std::vector<std::vector<std::string>> told;  // [0]: before the first key; [k]: after key k
    std::string report;
};

}  // namespace qm::testing
