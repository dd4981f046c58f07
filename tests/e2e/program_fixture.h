// The real program on a pseudo-terminal, run from a directory of its own: how it is
// started and taken past the title screen to the magazine menu, how the sample issues get
// into its directory, and how the terminal must look once it has ended.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/pty_harness.h"
#include "support/temp_dir.h"

namespace qm::e2e {

inline constexpr const char* Prompt = " Press any key when ready ";
inline constexpr const char* MenuTitle = " Quillmere Magazine Selection ";

// The program at `program`, run in `dir` on a `cols` x `rows` terminal that shows truecolour.
inline PtyOptions ProgramOptions(const std::string& program, const std::filesystem::path& dir,
                                 int cols = 80, int rows = 25) {
    PtyOptions o;
    o.program = program;
    o.cwd = dir.string();
    o.cols = cols;
    o.rows = rows;
    o.colorterm = "truecolor";
    return o;
}

// The magazine menu's title is on the screen.
inline bool MenuTitleShown(const PtyProgram& p) {
    return p.ScreenContains(MenuTitle);
}

// `o` run as the job of a job-control shell, as an interactive shell runs it: when the job
// stops the shell writes "[stopped N]" and reads a line, then resumes it with fg, and once
// it has ended writes "[status N]". The program gets `o`'s arguments.
inline PtyOptions AsShellJob(PtyOptions o) {
    std::vector<std::string> args = {
        "--norc",
        "--noprofile",
        "-m",
        "-c",
        "\"$0\" \"$@\"; echo \"[stopped $?]\"; read line; fg >/dev/null; echo \"[status $?]\"",
        o.program};
    args.insert(args.end(), o.args.begin(), o.args.end());
    o.program = "/bin/bash";
    o.args = std::move(args);
    return o;
}

// Starts the program and takes it past the title screen, until `menuShown` holds.
inline std::unique_ptr<PtyProgram> StartAtMenu(
    PtyOptions o, const PtyProgram::Predicate& menuShown = MenuTitleShown) {
    auto p = std::make_unique<PtyProgram>(std::move(o));
    EXPECT_TRUE(p->WaitForText(Prompt)) << p->Screen();
    EXPECT_TRUE(p->Send("x"));
    EXPECT_TRUE(p->WaitFor(menuShown)) << p->Screen();
    return p;
}

// Writes the sample issues into `dir` by running `writer`, the sample issue writer.
inline void WriteSamples(const std::string& writer, const std::filesystem::path& dir) {
    ASSERT_TRUE(std::filesystem::exists(writer)) << writer;
    PtyOptions o;
    o.program = writer;
    o.args = {dir.string()};
    PtyProgram p(o);
    const ExitStatus s = p.WaitExit(std::chrono::seconds(10));
    ASSERT_TRUE(s.exited && s.code == 0) << ToString(s) << "\n" << p.Screen();
    ASSERT_TRUE(std::filesystem::exists(dir / "QLM-11.TXT"));
}

// The terminal as the program found it: the main screen, the cursor shown, the same modes.
inline void ExpectTerminalRestored(const PtyProgram& p) {
    EXPECT_FALSE(p.AltScreen());
    EXPECT_TRUE(p.CursorVisible());
    const auto modes = p.ModesNow();
    ASSERT_TRUE(modes.has_value());
    EXPECT_EQ(p.ModesDiff(*modes), "");
}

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
