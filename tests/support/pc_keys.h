// The PC's keys as the tests type them, each taken from the keyboard table of
// platform/scan_codes.h: the character and scan code the BIOS gives for the key.
#pragma once

#include "platform/machine.h"
#include "platform/scan_codes.h"

namespace qm::testing {

// Looks the key up in one column of the table, the unmodified one unless told otherwise. Being
// constexpr, it lets the constants below be worked out at compile time. The result is filled by
// position, character before scan code, so the order matters.
constexpr platform::PcKey PcKeyOf(platform::KeyName key,
                                  platform::Column column = platform::Column::Normal) {
    const platform::PcCode code = platform::CodeOf(key, column);
    return {code.character, code.scan};
}

namespace pc_keys {
using platform::Column;
using platform::KeyName;
// Inline, so that every source file including this header shares one object for each key.
inline constexpr platform::PcKey Up = PcKeyOf(KeyName::Up);
inline constexpr platform::PcKey Down = PcKeyOf(KeyName::Down);
inline constexpr platform::PcKey Left = PcKeyOf(KeyName::Left);
inline constexpr platform::PcKey Right = PcKeyOf(KeyName::Right);
inline constexpr platform::PcKey PgUp = PcKeyOf(KeyName::PgUp);
inline constexpr platform::PcKey PgDn = PcKeyOf(KeyName::PgDn);
inline constexpr platform::PcKey Home = PcKeyOf(KeyName::Home);
inline constexpr platform::PcKey End = PcKeyOf(KeyName::End);
inline constexpr platform::PcKey Enter = PcKeyOf(KeyName::Enter);
inline constexpr platform::PcKey Esc = PcKeyOf(KeyName::Esc);
inline constexpr platform::PcKey Space = PcKeyOf(KeyName::Space);
inline constexpr platform::PcKey F1 = PcKeyOf(KeyName::F1);
inline constexpr platform::PcKey F7 = PcKeyOf(KeyName::F7);
// Ctrl and Alt give a function key a different scan code from the plain key, so these three name
// their column.
inline constexpr platform::PcKey CtrlF6 = PcKeyOf(KeyName::F6, Column::Ctrl);
inline constexpr platform::PcKey AltF3 = PcKeyOf(KeyName::F3, Column::Alt);
inline constexpr platform::PcKey AltF10 = PcKeyOf(KeyName::F10, Column::Alt);
// Letters come from the Normal column too, as typed without a modifier.
inline constexpr platform::PcKey Q = PcKeyOf(KeyName::Q);
inline constexpr platform::PcKey X = PcKeyOf(KeyName::X);
}  // namespace pc_keys

}  // namespace qm::testing
