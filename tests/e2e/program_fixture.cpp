/*
 * Takes a program on a pseudo-terminal from its options through the prompt to the menu, fills its
 * directory by running a writer to its end, and checks the terminal's final state.
 */
#include "e2e/program_fixture.h"

#include <chrono>
#include <utility>

namespace qm::e2e {

using namespace std::chrono_literals;

PtyOptions ProgramOptions(const std::string& program, const std::filesystem::path& dir, int cols,
                          int rows) {
    PtyOptions o;
    o.program = program;
    o.cwd = dir.string();
    o.cols = cols;
    o.rows = rows;
    o.colorterm = "truecolor";
    return o;
}

bool MenuTitleShown(const PtyProgram& p) {
    return p.ScreenContains(MenuTitle);
}

std::unique_ptr<PtyProgram> StartAtMenu(PtyOptions o, const PtyProgram::Predicate& menuShown) {
    auto p = std::make_unique<PtyProgram>(std::move(o));
    // ASSERT needs a void function, so these checks are EXPECTs: after a failed wait the caller
    // still gets the program, perhaps short of the menu.
    EXPECT_TRUE(p->WaitForText(Prompt)) << p->Screen();
    EXPECT_TRUE(p->Send("x"));
    EXPECT_TRUE(p->WaitFor(menuShown)) << p->Screen();
    return p;
}

// A failed ASSERT leaves only this function; the calling test goes on unless it checks
// HasFatalFailure.
void WriteSamples(const std::string& writer, const std::filesystem::path& dir) {
    ASSERT_TRUE(std::filesystem::exists(writer)) << writer;
    PtyOptions o;
    o.program = writer;
    o.args = {dir.string()};
    PtyProgram p(o);
    const ExitStatus s = p.WaitExit(10s);
    ASSERT_TRUE(s.exited && s.code == 0) << ToString(s) << "\n" << p.Screen();
    ASSERT_TRUE(std::filesystem::exists(dir / "QLM-11.TXT"));
}

void ExpectTerminalRestored(const PtyProgram& p) {
    EXPECT_FALSE(p.AltScreen());
    EXPECT_TRUE(p.CursorVisible());
    const auto modes = p.ModesNow();
    // Returns before the dereference below when no modes were read.
    ASSERT_TRUE(modes.has_value());
    EXPECT_EQ(p.ModesDiff(*modes), "");
}

}  // namespace qm::e2e
