// The real program on a pseudo-terminal, run from a directory of its own: how it is
// started and taken past the title screen to the magazine menu, how the sample issues get
// into its directory, and how the terminal must look once it has ended.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "e2e/pty_harness.h"
#include "support/temp_dir.h"

namespace qm::e2e {

inline constexpr const char* Prompt = " Press any key when ready ";
inline constexpr const char* MenuTitle = " Quillmere Magazine Selection ";

// The program at `program`, run in `dir` on a `cols` x `rows` terminal that shows truecolour.
PtyOptions ProgramOptions(const std::string& program, const std::filesystem::path& dir,
                          int cols = 80, int rows = 25);

// The magazine menu's title is on the screen.
bool MenuTitleShown(const PtyProgram& p);

// Starts the program and takes it past the title screen, until `menuShown` holds.
std::unique_ptr<PtyProgram> StartAtMenu(PtyOptions o,
                                        const PtyProgram::Predicate& menuShown = MenuTitleShown);

// Writes the sample issues into `dir` by running `writer`, the sample issue writer.
void WriteSamples(const std::string& writer, const std::filesystem::path& dir);

// The terminal as the program found it: the main screen, the cursor shown, the same modes.
void ExpectTerminalRestored(const PtyProgram& p);

// A test of the program at `program`, skipped while it is not built, with a fresh directory
// to run it in; the test's own process stays where it is.
class ProgramTest : public ::testing::Test {
  protected:
    // `menuShown` tells when a start has reached the magazine menu.
    explicit ProgramTest(const std::string& program,
                         PtyProgram::Predicate menuShown = MenuTitleShown)
        : defaults_(ProgramOptions(program, dir_)), menuShown_(std::move(menuShown)) {}

    void SetUp() override {
        if (!std::filesystem::exists(defaults_.program))
            GTEST_SKIP() << "quillmere is not built: " << defaults_.program;
    }

    // The defaults on a `cols` x `rows` terminal.
    PtyOptions Options(int cols = 80, int rows = 25) const {
        PtyOptions o = defaults_;
        o.cols = cols;
        o.rows = rows;
        return o;
    }

    std::unique_ptr<PtyProgram> StartAtMenu(PtyOptions o) const {
        return e2e::StartAtMenu(std::move(o), menuShown_);
    }
    std::unique_ptr<PtyProgram> StartAtMenu() const { return StartAtMenu(Options()); }

    qm::testing::TempDir temp_{false};
    const std::filesystem::path dir_ = temp_.path();
    // What every run of the program starts from; a fixture may add to it.
    PtyOptions defaults_;
    PtyProgram::Predicate menuShown_;
};

}  // namespace qm::e2e
