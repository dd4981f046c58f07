// The key sequences of the common terminals as tables, and the CSI keys dispatched by a
// table of handlers indexed by the final byte.
#include "terminal/key_sequences.h"

#include <array>
#include <cstddef>

namespace qm::terminal {

using platform::Keyboard;
using platform::KeyRow;
using platform::PcCode;
namespace {

constexpr uint8_t Esc = 0x1B;
constexpr uint8_t Del = 0x7F;

constexpr std::array<Typed, 128> TypedKeys = [] {
    std::array<Typed, 128> typed{};
    // The first key in scan order that gives a character types it: Backspace before
    // Ctrl+H, Tab before Ctrl+I, Enter before Ctrl+M, Esc before Ctrl+[.
    for (const KeyRow& row : Keyboard) {
        if (row.key >= KeyName::PadSlash) break;  // the keypad only through its sequences
        for (Column column : {Column::Normal, Column::Shift, Column::Ctrl}) {
            const PcCode code = row.In(column);
            if (code.character == 0 || code.character >= 0x80) continue;
            if (typed[code.character].key == KeyName::Count)
                typed[code.character] = {row.key, column};
        }
    }
    typed[0x00] = {KeyName::Digit2, Column::Ctrl};      // NUL: Ctrl+2 (Ctrl+@, Ctrl+Space)
    typed[Del] = {KeyName::Backspace, Column::Normal};  // what terminals send for Backspace
    return typed;
}();

constexpr bool EveryAsciiTyped() {
    for (const Typed& t : TypedKeys) {
        if (t.key == KeyName::Count) return false;
    }
    return true;
}
static_assert(EveryAsciiTyped());
static_assert(TypedKeys[0x0A].key == KeyName::Enter && TypedKeys[0x0A].column == Column::Ctrl);
static_assert(TypedKeys[0x08].key == KeyName::Backspace && TypedKeys['A'].column == Column::Shift);

// VT220 and rxvt function key numbers (CSI n ~) with the Shift they imply: rxvt's and
// xterm's F13-F20 (25~ to 34~) are Shift+F3 to Shift+F10, as those terminals send them.
struct TildeKey {
    uint16_t number;
    KeyName key;
    uint32_t modifiers;
};

// clang-format off
constexpr auto TildeKeys = std::to_array<TildeKey>({
    {1, KeyName::Home, 0}, {2, KeyName::Ins, 0}, {3, KeyName::Del, 0},
    {4, KeyName::End, 0},  {5, KeyName::PgUp, 0}, {6, KeyName::PgDn, 0},
    {7, KeyName::Home, 0}, {8, KeyName::End, 0},                          // rxvt
    {11, KeyName::F1, 0},  {12, KeyName::F2, 0}, {13, KeyName::F3, 0},
    {14, KeyName::F4, 0},  {15, KeyName::F5, 0},
    {17, KeyName::F6, 0},  {18, KeyName::F7, 0}, {19, KeyName::F8, 0},
    {20, KeyName::F9, 0},  {21, KeyName::F10, 0},
    {23, KeyName::F11, 0}, {24, KeyName::F12, 0},
    {25, KeyName::F3, ModShift}, {26, KeyName::F4, ModShift},
    {28, KeyName::F5, ModShift}, {29, KeyName::F6, ModShift},
    {31, KeyName::F7, ModShift}, {32, KeyName::F8, ModShift},
    {33, KeyName::F9, ModShift}, {34, KeyName::F10, ModShift},
});
// clang-format on

// Keys named by the final byte alone.
struct FinalKey {
    uint8_t final;
    KeyName key;
};

// clang-format off
// CSI X and SS3 X, with or without a 1;m modifier.
constexpr auto LetterKeys = std::to_array<FinalKey>({
    {'A', KeyName::Up},   {'B', KeyName::Down}, {'C', KeyName::Right}, {'D', KeyName::Left},
    {'H', KeyName::Home}, {'F', KeyName::End},
    {'P', KeyName::F1},   {'Q', KeyName::F2},   {'R', KeyName::F3},    {'S', KeyName::F4},
});

// rxvt's lower-case arrows: Shift after CSI, Ctrl after SS3.
constexpr auto RxvtArrows = std::to_array<FinalKey>({
    {'a', KeyName::Up},   {'b', KeyName::Down}, {'c', KeyName::Right}, {'d', KeyName::Left},
});

// The keypad in application mode, typing what the PC keypad types with Num Lock on. The
// VT keypad's comma, equals sign, tab and space are the main keys.
constexpr auto KeypadKeys = std::to_array<FinalKey>({
    {'w', KeyName::Pad7}, {'x', KeyName::Pad8}, {'y', KeyName::Pad9}, {'m', KeyName::PadMinus},
    {'t', KeyName::Pad4}, {'u', KeyName::Pad5}, {'v', KeyName::Pad6}, {'k', KeyName::PadPlus},
    {'q', KeyName::Pad1}, {'r', KeyName::Pad2}, {'s', KeyName::Pad3}, {'M', KeyName::PadEnter},
    {'p', KeyName::Pad0}, {'n', KeyName::PadPeriod},
    {'o', KeyName::PadSlash}, {'j', KeyName::PadStar},
    {'l', KeyName::Comma}, {'X', KeyName::Equals}, {'I', KeyName::Tab}, {' ', KeyName::Space},
});

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
constexpr auto LinuxFunctionKeys = std::to_array<FinalKey>({
    {'A', KeyName::F1}, {'B', KeyName::F2}, {'C', KeyName::F3}, {'D', KeyName::F4},
    {'E', KeyName::F5},
});
// clang-format on

// The protocol's keypad key numbers from KP_0 on. Digits and operators type what the PC
// keypad types with Num Lock on; the cursor group is the keypad with Num Lock off.
struct PadCode {
    KeyName key;
    bool numLockOff;
};

constexpr uint32_t FirstPadCode = 57399;  // KP_0
constexpr uint32_t PadBeginCode = 57427;  // KP_BEGIN, sent as CSI 57427 ~ or CSI 1;m E

// clang-format off
constexpr auto PadCodes = std::to_array<PadCode>({
    // KP_0 to KP_9 (57399 to 57408)
    {KeyName::Pad0, false}, {KeyName::Pad1, false}, {KeyName::Pad2, false},
    {KeyName::Pad3, false}, {KeyName::Pad4, false}, {KeyName::Pad5, false},
    {KeyName::Pad6, false}, {KeyName::Pad7, false}, {KeyName::Pad8, false},
    {KeyName::Pad9, false},
    // KP_DECIMAL, KP_DIVIDE, KP_MULTIPLY, KP_SUBTRACT, KP_ADD, KP_ENTER, KP_EQUAL, KP_SEPARATOR
    {KeyName::PadPeriod, false}, {KeyName::PadSlash, false}, {KeyName::PadStar, false},
    {KeyName::PadMinus, false},  {KeyName::PadPlus, false},  {KeyName::PadEnter, false},
    {KeyName::Equals, false},    {KeyName::Comma, false},
    // KP_LEFT, KP_RIGHT, KP_UP, KP_DOWN, KP_PAGE_UP, KP_PAGE_DOWN, KP_HOME, KP_END,
    // KP_INSERT, KP_DELETE (57417 to 57426)
    {KeyName::Pad4, true}, {KeyName::Pad6, true}, {KeyName::Pad8, true}, {KeyName::Pad2, true},
    {KeyName::Pad9, true}, {KeyName::Pad3, true}, {KeyName::Pad7, true}, {KeyName::Pad1, true},
    {KeyName::Pad0, true}, {KeyName::PadPeriod, true},
});
// clang-format on
static_assert(FirstPadCode + PadCodes.size() == PadBeginCode);

template <std::size_t N>
constexpr bool Find(const std::array<FinalKey, N>& table, uint8_t final, KeyName& key) {
    for (const FinalKey& entry : table) {
        if (entry.final == final) {
            key = entry.key;
            return true;
        }
    }
    return false;
}

// CSI X, CSI 1 X and CSI 1;m X: the modifiers, or false for another form or for modifiers
// no PC has.
bool LetterForm(const Parameters& p, uint32_t& modifiers) {
    modifiers = 0;
    if (p.count == 0) return true;
    if (p.count > 2 || p.At(0) > 1) return false;
    return ModifiersOf(p.At(1), modifiers);
}

// CSI code u, CSI code;m u and CSI code;m;text u. The code is the unshifted character of a
// main key (a shifted one, which the protocol does not send, adds Shift), a C0 key the
// protocol numbers by its byte (Tab, Enter, Esc, Backspace), or a keypad key. Characters
// beyond ASCII, F13 and up, media and modifier keys are no PC key.
SequenceKey ProtocolKey(const Parameters& p, uint8_t /*final*/) {
    SequenceKey named;
    if (p.count == 0 || p.count > 3 || !ModifiersOf(p.At(1), named.modifiers)) return {};
    const uint32_t code = p.At(0);
    if ((code >= 0x20 && code <= Del) || code == '\t' || code == '\r' || code == Esc) {
        const Typed& typed = TypedKeys[code];
        named.key = typed.key;
        if (typed.column == Column::Shift) named.modifiers |= ModShift;
    } else if (code >= FirstPadCode && code - FirstPadCode < PadCodes.size()) {
        named.key = PadCodes[code - FirstPadCode].key;
        named.numLockOff = PadCodes[code - FirstPadCode].numLockOff;
    }
    return named;
}

// The final byte names the key: cursor keys, Home, End, F1, F2 and F4.
SequenceKey LetterKey(const Parameters& p, uint8_t final) {
    SequenceKey named;
    if (LetterForm(p, named.modifiers)) Find(LetterKeys, final, named.key);
    return named;
}

// F3 ends in R like a cursor position report. Such a report only comes while one is due,
// and the replies take it then; CSI 1;m R is F3 whatever the lock bits in m.
SequenceKey F3Key(const Parameters& p, uint8_t /*final*/) {
    SequenceKey named;
    if (p.count == 0 ||
        (p.count == 2 && p.At(0) == 1 && p.At(1) >= 2 && ModifiersOf(p.At(1), named.modifiers))) {
        named.key = KeyName::F3;
    }
    return named;
}

// The keypad's middle key with Num Lock off.
SequenceKey PadBeginKey(const Parameters& p, uint8_t /*final*/) {
    SequenceKey named;
    if (LetterForm(p, named.modifiers)) {
        named.key = KeyName::Pad5;
        named.numLockOff = true;
    }
    return named;
}

SequenceKey BackTabKey(const Parameters& p, uint8_t /*final*/) {
    SequenceKey named;
    if (LetterForm(p, named.modifiers)) {
        named.key = KeyName::Tab;
        named.modifiers |= ModShift;
    }
    return named;
}

SequenceKey RxvtArrowKey(const Parameters& p, uint8_t final) {
    SequenceKey named;
    if (p.count == 0 && Find(RxvtArrows, final, named.key)) named.modifiers = ModShift;
    return named;
}

SequenceKey MouseReport(const Parameters& p, uint8_t /*final*/) {
    SequenceKey named;
    named.mouseFollows = p.count == 0;  // X10; SGR and urxvt reports carry parameters
    return named;
}

// VT220 numbers: CSI n ~ with xterm's modifier as a second number, and rxvt's CSI n ^
// (Ctrl), CSI n $ (Shift) and CSI n @ (Ctrl+Shift). 200~ and 201~ (bracketed paste) and
// unknown numbers name no key.
SequenceKey NumberedKey(const Parameters& p, uint8_t final) {
    uint32_t implied = 0;
    if (final == '~') {
        if (p.count > 2) return {};  // modifyOtherKeys (27;m;c ~) is never asked for
        if (!ModifiersOf(p.At(1), implied)) return {};
        if (p.At(0) == PadBeginCode) return {KeyName::Pad5, implied, true};
    } else {
        if (p.count != 1) return {};
        implied = final == '^' ? ModCtrl : final == '$' ? ModShift : ModCtrl | ModShift;
    }
    if (p.count == 0) return {};
    for (const TildeKey& t : TildeKeys) {
        if (t.number == p.At(0)) return {t.key, t.modifiers | implied};
    }
    return {};
}

// st's editing keys while the keypad is in numeric mode (the reader never asks for
// application mode): the screen-editing sequences the keys once stood for, CSI 2 J
// (Shift+Home), CSI J (Ctrl+End), CSI K (Shift+End), CSI 2 K (Shift+Del), CSI L (Ctrl+Ins)
// and CSI 4 h (Ins). No terminal sends them as replies. (Its Del, CSI P, reads as F1, and
// Ctrl+Del, CSI M, as an X10 mouse report: both forms belong to other terminals' keys.)
struct EditingForm {
    uint8_t final;
    uint16_t number;  // the one parameter; 0: none
    KeyName key;
    uint32_t modifiers;
};

constexpr auto EditingForms = std::to_array<EditingForm>({
    {'J', 2, KeyName::Home, ModShift},
    {'J', 0, KeyName::End, ModCtrl},
    {'K', 0, KeyName::End, ModShift},
    {'K', 2, KeyName::Del, ModShift},
    {'L', 0, KeyName::Ins, ModCtrl},
    {'h', 4, KeyName::Ins, 0},
});

SequenceKey EditingKey(const Parameters& p, uint8_t final) {
    if (p.count > 1) return {};
    const uint32_t number = p.count == 0 ? 0 : p.At(0);
    for (const EditingForm& form : EditingForms) {
        if (form.final == final && form.number == number) return {form.key, form.modifiers};
    }
    return {};
}

using CsiHandler = SequenceKey (*)(const Parameters&, uint8_t);

// The handler of each final byte; none: no key (focus reports CSI I and CSI O, replies
// not asked for, unknown finals).
constexpr std::array<CsiHandler, 128> CsiHandlers = [] {
    std::array<CsiHandler, 128> handlers{};
    for (const FinalKey& entry : LetterKeys) handlers[entry.final] = LetterKey;
    for (const FinalKey& entry : RxvtArrows) handlers[entry.final] = RxvtArrowKey;
    handlers['R'] = F3Key;
    handlers['u'] = ProtocolKey;
    handlers['E'] = PadBeginKey;
    handlers['Z'] = BackTabKey;
    handlers['M'] = MouseReport;
    for (const EditingForm& form : EditingForms) handlers[form.final] = EditingKey;
    for (const uint8_t final : {'~', '^', '$', '@'}) handlers[final] = NumberedKey;
    return handlers;
}();

}  // namespace

Typed TypedKey(uint8_t ascii) {
    return TypedKeys[ascii & 0x7F];
}

SequenceKey CsiKey(const Parameters& p, uint8_t final) {
    const CsiHandler handler = CsiHandlers[final & 0x7F];
    return handler != nullptr ? handler(p, final) : SequenceKey{};
}

SequenceKey Ss3Key(const Parameters& p, uint8_t final) {
    // ESC O m X (old xterm) or ESC O 1;m X.
    if (p.malformed || p.marker != 0 || p.count > 2) return {};
    if (p.count == 2 && p.At(0) > 1) return {};
    SequenceKey named;
    if (!ModifiersOf(p.count == 2 ? p.At(1) : p.At(0), named.modifiers)) return {};
    if (!Find(LetterKeys, final, named.key) && !Find(KeypadKeys, final, named.key) &&
        Find(RxvtArrows, final, named.key)) {
        named.modifiers |= ModCtrl;
    }
    return named;
}

KeyName LinuxFunctionKey(uint8_t final) {
    KeyName key = KeyName::Count;
    Find(LinuxFunctionKeys, final, key);
    return key;
}

}  // namespace qm::terminal
