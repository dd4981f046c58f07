// Key codes read from the keyboard queue, and the error beep.
#include <gtest/gtest.h>

#include <vector>

#include "console/keys.h"
#include "platform/headless_host.h"

namespace qm::test {
namespace {

using platform::PcKey;

TEST(ReadKeyCode, OneCodePerKey) {
    struct Case {
        const char* name;
        PcKey key;
        console::KeyCode code;
    } cases[] = {
        {"Up", {0, 0x48}, 328},      {"PgDn", {0, 0x51}, 337},
        {"Home", {0, 0x47}, 327},    {"End", {0, 0x4F}, 335},
        {"Enter", {13, 0x1C}, 13},   {"Esc", {27, 0x01}, 27},
        {"a", {'a', 0x1E}, 97},      {"F1", {0, 0x3B}, 315},
        {"Alt+F10", {0, 0x71}, 369}, {"character 255", {0xFF, 0}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::HeadlessPc pc;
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
    platform::HeadlessPc pc;
    console::TextConsole text(pc.machine);
    pc.host.nowMs = 1000;
    console::ErrorBeep(text);
    console::ErrorBeep(text);
    const std::vector<platform::ToneEvent> expected = {{1000, 800}, {1150, 600}, {1250, 0},
                                                       {1250, 800}, {1400, 600}, {1500, 0}};
    EXPECT_EQ(pc.host.tones, expected);
    EXPECT_EQ(pc.host.waits, (std::vector<uint32_t>{150, 100, 150, 100}));
}

TEST(ErrorBeep, KeysTypedMeanwhileStayQueued) {
    platform::HeadlessPc pc;
    console::TextConsole text(pc.machine);
    pc.host.TypeAhead({{0, 0x50}, {'x', 0x2D}});
    console::ErrorBeep(text);
    EXPECT_EQ(pc.host.nowMs, 250u);
    ASSERT_EQ(pc.machine.keyboard.Size(), 2u);
    console::KeyCode lastKey = 0;
    console::ReadKeyCode(text, lastKey);
    EXPECT_EQ(lastKey, 336);
    console::ReadKeyCode(text, lastKey);
    EXPECT_EQ(lastKey, 'x');
}

}  // namespace
}  // namespace qm::test
