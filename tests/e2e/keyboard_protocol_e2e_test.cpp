// The keyboard enhancement protocol end to end: turned on where the terminal answers its
// query, Esc reported as CSI 27 u acting as Esc at every level, and the terminal's flags
// given back on every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "e2e/program_fixture.h"
#include "support/pty_harness.h"

namespace qm::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* EscReported = "\x1b[27u";
constexpr const char* ArticleMenuOfIssue2 = " Article Selection: 1 of 18 ";

class KeyboardProtocol : public ProgramTest {
  protected:
    KeyboardProtocol() : ProgramTest(QM_BINARY) {}
    void SetUp() override {
        ProgramTest::SetUp();
        if (!IsSkipped()) WriteSamples(QM_SAMPLES, dir_);
    }
    std::unique_ptr<PtyProgram> Start(bool terminalHasIt) const {
        PtyOptions o = Options();
        o.keyboard_protocol = terminalHasIt;
        return StartAtMenu(o);
    }
};

// Esc, SIGTERM, a crash and a suspension are in the terminal fault tests.
TEST_F(KeyboardProtocol, TurnedOnOnlyWhereTheTerminalHasItAndOffAfterOtherEnds) {
    struct Case {
        const char* name;
        bool terminalHasIt;
        std::function<void(PtyProgram&)> leave;
        bool byExit;  // ends with exit code 0, not by the signal
    };
    const std::vector<Case> cases = {
        {"a terminal without it, Esc", false, [](PtyProgram& p) { p.Send("\x1b"); }, true},
        {"SIGUSR1", true, [](PtyProgram& p) { p.Signal(SIGUSR1); }, false},
        {"Esc behind the too-small notice", true,
         [](PtyProgram& p) {
             p.Resize(60, 20);
             ASSERT_TRUE(p.WaitSettled(100ms));
             p.Send(EscReported);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = Start(c.terminalHasIt);
        // Disambiguate escape codes, and nothing more, where the terminal has the protocol.
        const int flags = c.terminalHasIt ? 1 : 0;
        EXPECT_TRUE(p->WaitFor([&](const PtyProgram& q) { return q.KeyboardFlags() == flags; }));
        ASSERT_TRUE(p->WaitSettled(100ms));
        EXPECT_EQ(p->KeyboardFlags(), flags);
        c.leave(*p);
        const ExitStatus s = p->WaitExit();
        if (c.byExit) {
            EXPECT_TRUE(s.exited && s.code == 0) << ToString(s) << "\n" << p->Screen();
        } else {
            EXPECT_TRUE(s.signaled) << ToString(s);
        }
        EXPECT_EQ(p->KeyboardFlags(), 0) << "the terminal still reports keys as the program asked";
        ExpectTerminalRestored(*p);
    }
}

TEST_F(KeyboardProtocol, ReportedEscStepsBackAtEveryLevelAndEndsAtTheMenu) {
    auto p = Start(true);
    ASSERT_TRUE(p->Send("b"));
    ASSERT_TRUE(p->WaitForRow(4, ArticleMenuOfIssue2)) << p->Screen();
    ASSERT_TRUE(p->Send("\r"));
    ASSERT_TRUE(p->WaitForText("Esc-Return to menu")) << p->Screen();
    ASSERT_TRUE(p->Send(EscReported));
    ASSERT_TRUE(p->WaitForRow(4, ArticleMenuOfIssue2)) << p->Screen();
    // Esc and a key after it in one read are two keys: with the protocol an ESC byte only
    // ever starts a sequence, so this is Esc and then c (issue 3), not Alt+C.
    ASSERT_TRUE(p->Send(std::string(EscReported) + "c"));
    ASSERT_TRUE(p->WaitForRow(2, " Quillmere #3 - Books About Books ")) << p->Screen();
    ASSERT_TRUE(p->Send(EscReported));
    ASSERT_TRUE(p->WaitFor(MenuTitleShown)) << p->Screen();
    ASSERT_TRUE(p->Send(EscReported));
    const ExitStatus s = p->WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
    EXPECT_EQ(p->KeyboardFlags(), 0);
    ExpectTerminalRestored(*p);
}

}  // namespace
}  // namespace qm::e2e
