// Browser key events as the PC keys the BIOS would queue for them.
#include "web/web_keys.h"

#include <gtest/gtest.h>

#include <optional>

namespace qm::web {
namespace {

struct Case {
    BrowserKey event;
    std::optional<platform::PcKey> pc;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << "code '" << c.event.code << "' key '" << c.event.key << "'"
               << (c.event.shift ? " Shift" : "") << (c.event.ctrl ? " Ctrl" : "")
               << (c.event.alt ? " Alt" : "");
}

constexpr bool S = true;

const Case Cases[] = {
    // Characters as typed, with the scan code of their key.
    {{"KeyK", "k"}, platform::PcKey{'k', 0x25}},
    {{"KeyK", "K", S}, platform::PcKey{'K', 0x25}},
    {{"Space", " "}, platform::PcKey{' ', 0x39}},
    {{"Digit2", "@", S}, platform::PcKey{'@', 0x03}},
    {{"Semicolon", "\xC3\xA9"}, platform::PcKey{0x82, 0x27}},  // é on a French layout
    {{"KeyQ", "@", false, S, S}, platform::PcKey{'@', 0x10}},  // AltGr
    {{"Numpad8", "8"}, platform::PcKey{'8', 0x48}},
    // Ctrl and Alt forms from the keyboard table.
    {{"KeyK", "k", false, S}, platform::PcKey{0x0B, 0x25}},
    {{"KeyK", "k", false, false, S}, platform::PcKey{0, 0x25}},
    {{"Digit2", "2", false, S}, platform::PcKey{0, 0x03}},
    {{"Digit1", "1", false, S}, std::nullopt},  // Ctrl+1: the BIOS queues nothing
    {{"Enter", "Enter", false, S}, platform::PcKey{0x0A, 0x1C}},
    // The keys the program reads.
    {{"Escape", "Escape"}, platform::PcKey{0x1B, 0x01}},
    {{"Enter", "Enter"}, platform::PcKey{0x0D, 0x1C}},
    {{"ArrowUp", "ArrowUp"}, platform::PcKey{0, 0x48}},
    {{"ArrowDown", "ArrowDown"}, platform::PcKey{0, 0x50}},
    {{"Home", "Home"}, platform::PcKey{0, 0x47}},
    {{"End", "End"}, platform::PcKey{0, 0x4F}},
    {{"PageUp", "PageUp"}, platform::PcKey{0, 0x49}},
    {{"PageDown", "PageDown"}, platform::PcKey{0, 0x51}},
    {{"NumpadEnter", "Enter"}, platform::PcKey{0x0D, 0x1C}},
    {{"Numpad8", "ArrowUp"}, platform::PcKey{0, 0x48}},  // the keypad with Num Lock off
    // Extended keys with Shift, Ctrl and Alt.
    {{"ArrowUp", "ArrowUp", false, S}, platform::PcKey{0, 0x8D}},
    {{"ArrowUp", "ArrowUp", false, false, S}, platform::PcKey{0, 0x98}},
    {{"Tab", "Tab", S}, platform::PcKey{0, 0x0F}},
    {{"F1", "F1"}, platform::PcKey{0, 0x3B}},
    {{"F1", "F1", S}, platform::PcKey{0, 0x54}},
    {{"F4", "F4", false, S}, platform::PcKey{0, 0x61}},
    {{"F1", "F1", false, false, S}, platform::PcKey{0, 0x68}},
    {{"F12", "F12"}, platform::PcKey{0, 0x86}},
    // Touch keyboards name the key but give no physical code.
    {{"", "k"}, platform::PcKey{'k', 0x25}},
    {{"", "Enter"}, platform::PcKey{0x0D, 0x1C}},
    {{"", "a", false, S}, platform::PcKey{0x01, 0x1E}},
    // The break request: Ctrl+Pause, whichever name the browser gives it, or Ctrl+ScrollLock.
    {{"Pause", "Pause", false, S}, platform::PcKey{0, 0, true}},
    {{"Pause", "Cancel", false, S}, platform::PcKey{0, 0, true}},
    {{"ScrollLock", "ScrollLock", false, S}, platform::PcKey{0, 0, true}},
    // Nothing to queue.
    {{"Pause", "Pause"}, std::nullopt},
    {{"ScrollLock", "ScrollLock"}, std::nullopt},
    {{"ShiftLeft", "Shift", S}, std::nullopt},
    {{"ControlLeft", "Control", false, S}, std::nullopt},
    {{"Quote", "Dead"}, std::nullopt},
    {{"KeyE", "\xE2\x82\xAC", false, S, S}, std::nullopt},  // € has no code page 437 code
    {{"", "Unidentified"}, std::nullopt},
    {{"KeyA", "ab"}, std::nullopt},
};

TEST(WebKeys, BrowserKeysBecomePcKeys) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(testing::Message() << c);
        const std::optional<platform::PcKey> got = PcKeyFor(c.event);
        ASSERT_EQ(got.has_value(), c.pc.has_value());
        if (got) {
            EXPECT_EQ(int{got->character}, int{c.pc->character});
            EXPECT_EQ(int{got->scan}, int{c.pc->scan});
            EXPECT_EQ(got->breakRequest, c.pc->breakRequest);
        }
    }
}

}  // namespace
}  // namespace qm::web
