// KeyboardEvent codes and key names mapped onto the PC keyboard table.
#include "web/web_keys.h"

#include <array>

#include "platform/cp437.h"
#include "platform/scan_codes.h"
#include "platform/utf8.h"

namespace qm::web {
namespace {

using platform::Column;
using platform::KeyName;

struct Named {
    std::string_view name;
    KeyName key;
};

// KeyboardEvent.code, the physical key, in the order of the PC's scan codes.
// clang-format off
constexpr auto Codes = std::to_array<Named>({
    {"Escape", KeyName::Esc},                {"Digit1", KeyName::Digit1},             {"Digit2", KeyName::Digit2},
    {"Digit3", KeyName::Digit3},             {"Digit4", KeyName::Digit4},             {"Digit5", KeyName::Digit5},
    {"Digit6", KeyName::Digit6},             {"Digit7", KeyName::Digit7},             {"Digit8", KeyName::Digit8},
    {"Digit9", KeyName::Digit9},             {"Digit0", KeyName::Digit0},             {"Minus", KeyName::Minus},
    {"Equal", KeyName::Equals},              {"Backspace", KeyName::Backspace},       {"Tab", KeyName::Tab},
    {"KeyQ", KeyName::Q},                    {"KeyW", KeyName::W},                    {"KeyE", KeyName::E},
    {"KeyR", KeyName::R},                    {"KeyT", KeyName::T},                    {"KeyY", KeyName::Y},
    {"KeyU", KeyName::U},                    {"KeyI", KeyName::I},                    {"KeyO", KeyName::O},
    {"KeyP", KeyName::P},                    {"BracketLeft", KeyName::LeftBracket},   {"BracketRight", KeyName::RightBracket},
    {"Enter", KeyName::Enter},               {"KeyA", KeyName::A},                    {"KeyS", KeyName::S},
    {"KeyD", KeyName::D},                    {"KeyF", KeyName::F},                    {"KeyG", KeyName::G},
    {"KeyH", KeyName::H},                    {"KeyJ", KeyName::J},                    {"KeyK", KeyName::K},
    {"KeyL", KeyName::L},                    {"Semicolon", KeyName::Semicolon},       {"Quote", KeyName::Quote},
    {"Backquote", KeyName::Backquote},       {"Backslash", KeyName::Backslash},       {"IntlBackslash", KeyName::Backslash},
    {"KeyZ", KeyName::Z},                    {"KeyX", KeyName::X},                    {"KeyC", KeyName::C},
    {"KeyV", KeyName::V},                    {"KeyB", KeyName::B},                    {"KeyN", KeyName::N},
    {"KeyM", KeyName::M},                    {"Comma", KeyName::Comma},               {"Period", KeyName::Period},
    {"Slash", KeyName::Slash},               {"Space", KeyName::Space},               {"F1", KeyName::F1},
    {"F2", KeyName::F2},                     {"F3", KeyName::F3},                     {"F4", KeyName::F4},
    {"F5", KeyName::F5},                     {"F6", KeyName::F6},                     {"F7", KeyName::F7},
    {"F8", KeyName::F8},                     {"F9", KeyName::F9},                     {"F10", KeyName::F10},
    {"F11", KeyName::F11},                   {"F12", KeyName::F12},                   {"Home", KeyName::Home},
    {"ArrowUp", KeyName::Up},                {"PageUp", KeyName::PgUp},               {"ArrowLeft", KeyName::Left},
    {"ArrowRight", KeyName::Right},          {"End", KeyName::End},                   {"ArrowDown", KeyName::Down},
    {"PageDown", KeyName::PgDn},             {"Insert", KeyName::Ins},                {"Delete", KeyName::Del},
    {"NumpadDivide", KeyName::PadSlash},     {"NumpadMultiply", KeyName::PadStar},    {"NumpadSubtract", KeyName::PadMinus},
    {"NumpadAdd", KeyName::PadPlus},         {"NumpadEnter", KeyName::PadEnter},      {"Numpad7", KeyName::Pad7},
    {"Numpad8", KeyName::Pad8},              {"Numpad9", KeyName::Pad9},              {"Numpad4", KeyName::Pad4},
    {"Numpad5", KeyName::Pad5},              {"Numpad6", KeyName::Pad6},              {"Numpad1", KeyName::Pad1},
    {"Numpad2", KeyName::Pad2},              {"Numpad3", KeyName::Pad3},              {"Numpad0", KeyName::Pad0},
    {"NumpadDecimal", KeyName::PadPeriod},
});
// clang-format on

// KeyboardEvent.key names of the keys that produce no character. They win over the
// physical key, so that the keypad with Num Lock off ("Numpad8" giving "ArrowUp") and
// touch keyboards, which send no code, reach the program as the keys they name.
// clang-format off
constexpr auto KeyNames = std::to_array<Named>({
    {"Escape", KeyName::Esc},   {"Esc", KeyName::Esc},          {"Backspace", KeyName::Backspace},
    {"Tab", KeyName::Tab},      {"Enter", KeyName::Enter},
    {"F1", KeyName::F1},        {"F2", KeyName::F2},            {"F3", KeyName::F3},
    {"F4", KeyName::F4},        {"F5", KeyName::F5},            {"F6", KeyName::F6},
    {"F7", KeyName::F7},        {"F8", KeyName::F8},            {"F9", KeyName::F9},
    {"F10", KeyName::F10},      {"F11", KeyName::F11},          {"F12", KeyName::F12},
    {"Home", KeyName::Home},    {"ArrowUp", KeyName::Up},       {"PageUp", KeyName::PgUp},
    {"ArrowLeft", KeyName::Left}, {"ArrowRight", KeyName::Right}, {"End", KeyName::End},
    {"ArrowDown", KeyName::Down}, {"PageDown", KeyName::PgDn},  {"Insert", KeyName::Ins},
    {"Delete", KeyName::Del},
});
// clang-format on

template <std::size_t N>
std::optional<KeyName> Find(const std::array<Named, N>& table, std::string_view name) {
    for (const Named& entry : table) {
        if (entry.name == name) return entry.key;
    }
    return std::nullopt;
}

// The key whose plain or shifted character is `c`, for keys that arrive without a code.
std::optional<KeyName> KeyTyping(uint8_t c) {
    for (const platform::KeyRow& row : platform::Keyboard) {
        if (row.key >= KeyName::PadSlash) break;  // the main block's keys first
        if (row.In(Column::Normal).character == c || row.In(Column::Shift).character == c) {
            return row.key;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<platform::PcKey> PcKeyFor(const BrowserKey& key) {
    // Ctrl+Pause is the PC's Ctrl+Break (browsers name it "Pause" or "Cancel"); Ctrl+Scroll
    // Lock stands in for it on keyboards without Pause.
    if (key.ctrl && !key.alt &&
        (key.code == "Pause" || key.code == "ScrollLock" || key.key == "Pause" ||
         key.key == "Cancel")) {
        return platform::PcKey{0, 0, true};
    }
    const char32_t typed = platform::SingleCodePoint(key.key);
    const std::optional<KeyName> named = Find(KeyNames, key.key);
    const std::optional<KeyName> physical = Find(Codes, key.code);
    if (typed == 0 && !named) {
        // A modifier alone, a dead key, or a key the browser could not name.
        if (key.key != "Unidentified" || !physical) return std::nullopt;
    }

    // A character typed with no Ctrl or Alt, or with both (AltGr on many layouts): the
    // character as the layout gives it, with the scan code of the key it was typed on.
    if (typed != 0 && key.ctrl == key.alt) {
        uint8_t c = 0;
        if (!platform::UnicodeToCp437(typed, c) || c == 0) return std::nullopt;
        std::optional<KeyName> on = physical;
        if (!on) on = KeyTyping(c);
        const uint8_t scan = on ? platform::CodeOf(*on, Column::Normal).scan : 0;
        return platform::PcKey{c, scan};
    }

    std::optional<KeyName> which = named ? named : physical;
    if (!which && typed < 0x80) which = KeyTyping(static_cast<uint8_t>(typed));
    if (!which) return std::nullopt;
    const Column column = key.alt     ? Column::Alt
                          : key.ctrl  ? Column::Ctrl
                          : key.shift ? Column::Shift
                                      : Column::Normal;
    const platform::PcCode code = platform::CodeOf(*which, column);
    if (code.Empty()) return std::nullopt;
    return platform::PcKey{code.character, code.scan};
}

}  // namespace qm::web
