// Colour depth from the environment and from terminfo entries compiled here, in a
// database of the test's own, so the machine's database plays no part; the Esc delay.
#include "terminal/terminal_caps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminfo_dir.h"

namespace qm::terminal {
namespace {

// The colour depth as the host decides it from the environment and TERM's entry.
ColourDepth DetectColourDepth(const Environment& env) {
    Terminfo entry;
    const bool found = ReadTerminfo(env.term, entry);
    return ColourDepthOf(env, found ? &entry : nullptr);
}

TEST(ColourDepth, FromTheEnvironmentAndTheEntry) {
    const test::TerminfoDir db;
    db.Compile(
        "qm-256|a test entry, colors#256,\n"
        "qm-16|a test entry, colors#16,\n"
        "qm-8|a test entry, colors#8,\n"
        "qm-mono|a test entry, bold=\\E[1m,\n"
        "qm-2|a test entry, colors#2,\n"
        "qm-notreally-256color|a test entry, colors#8,\n"
        "qm-direct|a test entry, colors#0x1000000, setaf=\\E[38:2::%p1%dm, "
        "setab=\\E[48:2::%p1%dm,\n"
        "qm-direct-nosetaf|a test entry, colors#0x1000000,\n");
    struct Case {
        const char* noColor;
        const char* colorTerm;
        const char* term;
        ColourDepth depth;
    };
    const std::vector<Case> cases{
        {"1", "truecolor", "qm-256", ColourDepth::None},
        {"", "truecolor", "qm-8", ColourDepth::TrueColour},
        {nullptr, "24bit", "qm-mono", ColourDepth::TrueColour},
        {nullptr, "yes", "qm-256", ColourDepth::Indexed256},
        {nullptr, nullptr, "qm-16", ColourDepth::Ansi16},
        {nullptr, nullptr, "qm-8", ColourDepth::Ansi16},
        {nullptr, nullptr, "qm-mono", ColourDepth::None},
        {nullptr, nullptr, "qm-2", ColourDepth::None},
        {nullptr, nullptr, "qm-notreally-256color", ColourDepth::Ansi16},  // the entry decides
        // 24-bit colour in setaf's own form; without setaf, as many as 256 are still had.
        {nullptr, nullptr, "qm-direct", ColourDepth::TrueColour},
        {nullptr, nullptr, "qm-direct-nosetaf", ColourDepth::Indexed256},
        // No entry: the name decides.
        {nullptr, nullptr, "qm-missing-256color", ColourDepth::Indexed256},
        {nullptr, nullptr, "qm-missing", ColourDepth::Ansi16},
        {nullptr, nullptr, "dumb", ColourDepth::None},
        {nullptr, nullptr, "", ColourDepth::None},
        {nullptr, nullptr, nullptr, ColourDepth::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "NO_COLOR=" << (c.noColor ? c.noColor : "(unset)")
                     << " COLORTERM=" << (c.colorTerm ? c.colorTerm : "(unset)")
                     << " TERM=" << (c.term ? c.term : "(unset)"));
        Environment env;
        env.noColor = c.noColor;
        env.colorTerm = c.colorTerm;
        env.term = c.term;
        EXPECT_EQ(DetectColourDepth(env), c.depth);
    }
}

TEST(EscDelay, NumberFromOneCappedAtAThousandElseFifty) {
    struct Case {
        const char* value;
        int ms;
    };
    const std::vector<Case> cases{
        {nullptr, 50},  {"", 50},       {"10", 10},     {"1", 1},
        {"1000", 1000}, {"1001", 1000}, {"2500", 1000}, {"0", 50},
        {"-5", 50},     {"12ab", 50},   {" 10", 50},    {"99999999999999999999", 1000},
        {"0001", 1},
    };
    for (const Case& c : cases) {
        Environment env;
        env.escDelay = c.value;
        EXPECT_EQ(EscDelayMs(env), c.ms) << (c.value ? c.value : "(unset)");
    }
}

}  // namespace
}  // namespace qm::terminal
