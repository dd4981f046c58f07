// Key codes read from the keyboard queue, and the error beep.
#include <gtest/gtest.h>

#include <vector>

#include "console/keys.h"
#include "headless/headless_host.h"
#include "support/pc_keys.h"

namespace qm::test {
namespace {

using platform::PcKey;
namespace keys = testing::pc_keys;

// Keys with a character give its code, and keys without one give 256 plus the scan code: Up is 256
// + 72 = 328 and F1 is 256 + 59 = 315. Character 255 stays 255, below the extended range.
TEST(ReadKeyCode, OneCodePerKey) {
    struct Case {
        const char* name;
        PcKey key;
        console::KeyCode code;
    } cases[] = {
        {"Up", keys::Up, 328},
        {"PgDn", keys::PgDn, 337},
        {"Home", keys::Home, 327},
        {"End", keys::End, 335},
        {"Enter", keys::Enter, 13},
        {"Esc", keys::Esc, 27},
        {"a", testing::PcKeyOf(platform::KeyName::A), 97},
        {"F1", keys::F1, 315},
        {"Alt+F10", keys::AltF10, 369},
        {"character 255", {0xFF, 0}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::HeadlessPc pc;
        console::TextConsole text(pc.machine);
        // Each key is followed by a second one: reading the first must take all of it.
        pc.host.Key(c.key).Key('z', 0x2C);
        console::KeyCode lastKey = 0;
        console::ReadKeyCode(text, lastKey);
        EXPECT_EQ(lastKey, c.code);
        console::ReadKeyCode(text, lastKey);
        EXPECT_EQ(lastKey, 'z');
    }
}

TEST(ErrorBeep, TwoBeepsGiveTwoFullSounds) {
    headless::HeadlessPc pc;
    console::TextConsole text(pc.machine);
    pc.host.nowMs = 1000;
    console::ErrorBeep(text);
    console::ErrorBeep(text);
    // Each entry is a time and a frequency, with 0 ending the sound. The first beep plays 800 from
    // 1000, 600 from 1150 and stops at 1250; the second starts at that same 1250, so neither cuts
    // the other short.
    const std::vector<headless::ToneEvent> expected = {{1000, 800}, {1150, 600}, {1250, 0},
                                                       {1250, 800}, {1400, 600}, {1500, 0}};
    EXPECT_EQ(pc.host.tones, expected);
    EXPECT_EQ(pc.host.waits, (std::vector<uint32_t>{150, 100, 150, 100}));
}

TEST(ErrorBeep, KeysTypedMeanwhileStayQueued) {
    headless::HeadlessPc pc;
    console::TextConsole text(pc.machine);
    pc.host.TypeAhead({keys::Down, keys::X});
    console::ErrorBeep(text);
    // One beep lasts 150 + 100 ms, and the queued keys must not shorten it.
    EXPECT_EQ(pc.host.nowMs, 250u);
    // Stops the test if a key was lost, before the reads below rely on both being there.
    ASSERT_EQ(pc.machine.keyboard().Size(), 2u);
    console::KeyCode lastKey = 0;
    console::ReadKeyCode(text, lastKey);
    // Down is 256 + 80, and it comes out ahead of the x typed after it.
    EXPECT_EQ(lastKey, 336);
    console::ReadKeyCode(text, lastKey);
    EXPECT_EQ(lastKey, 'x');
}

}  // namespace
}  // namespace qm::test
