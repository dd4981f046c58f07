// The parameters of a control sequence as terminals write them (CSI and SS3): a private
// marker, numbers with colon sub-parameters, intermediate bytes; and the modifier field
// that xterm and the keyboard protocol put among them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qm::terminal {

// The bytes between the introducer and the final byte: an optional private marker
// (< = > ?), numbers separated by semicolons, then intermediate bytes. Colon
// sub-parameters are skipped but the one after the modifiers, the protocol's event type.
struct Parameters {
    static constexpr std::size_t Room = 4;
    uint8_t marker = 0;
    std::array<uint32_t, Room> value{};  // a missing number is 0; capped at FFFFh
    std::size_t count = 0;               // numbers given, even beyond Room
    uint32_t event = 0;                  // 1 press, 2 repeat, 3 release; 0 when not given
    uint8_t intermediate = 0;            // the last intermediate byte, 0 for none
    bool malformed = false;

    uint32_t At(std::size_t i) const { return i < Room && i < count ? value[i] : 0; }
};

Parameters ParseParameters(const uint8_t* bytes, std::size_t length);

// Modifier bits as xterm and the keyboard protocol count them in CSI 1;m and CSI code;m u:
// m = 1 + the sum of these.
inline constexpr uint32_t ModShift = 1;
inline constexpr uint32_t ModAlt = 2;
inline constexpr uint32_t ModCtrl = 4;
inline constexpr uint32_t ModMeta = 8;          // xterm's Meta, the protocol's Super: Alt
inline constexpr uint32_t ModNoPc = 16 | 32;    // the protocol's Hyper and Meta: no PC key
inline constexpr uint32_t ModLocks = 64 | 128;  // Caps Lock and Num Lock: states, not keys

// The modifiers of a modifier field (0 when it is missing) as Shift, Alt and Ctrl bits,
// the lock states masked off first; false for a combination no PC keyboard can type.
constexpr bool ModifiersOf(uint32_t m, uint32_t& modifiers) {
    modifiers = 0;
    if (m <= 1) return true;
    uint32_t bits = (m - 1) & ~ModLocks;
    if (bits & ~(ModShift | ModAlt | ModCtrl | ModMeta)) return false;
    if (bits & ModMeta) bits = (bits & ~ModMeta) | ModAlt;
    modifiers = bits;
    return true;
}

}  // namespace qm::terminal
