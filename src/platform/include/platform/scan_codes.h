// The PC keyboard as its BIOS reports it (US layout): for each key the character and scan
// code it gives alone, with Shift, with Ctrl and with Alt. Laid out one key a row in the
// order of the scan codes, so that it can be checked against a PC keyboard chart. Keys on
// the cursor pad give character 0 and their scan code; an empty column ({0, 0}) is a
// combination the BIOS does not queue at all (Ctrl+1, Alt+keypad digits).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qm::platform {

// Turns a key and a shift state into the character and scan code pair a PC program would read, by
// plain indexing into a constant table. A KeyName picks the row, a Column picks one of its four
// codes, and CodeOf joins the two steps; IsExtendedScan goes the other way and searches the whole
// table for a scan code. There is no mutable state and no call order to respect. The indexing
// trusts that row i belongs to the KeyName with value i, which the static_asserts at the end prove
// whenever the header is compiled.
struct PcCode {
    // Zero does not by itself mean that nothing is queued: Ctrl+2 is {0x00, 0x03}, an extended
    // key, so the scan code has to be looked at too.
    uint8_t character = 0;
    uint8_t scan = 0;
    // Both fields must be 0. Testing the character alone would throw away the cursor and function
    // keys, such as Up with {0x00, 0x48}.
    constexpr bool Empty() const { return character == 0 && scan == 0; }
};

// The shift state that picks a column. The BIOS looks at Alt first, then Ctrl, then Shift.
enum class Column : uint8_t { Normal, Shift, Ctrl, Alt };

// The numeric value of each name is its row index in Keyboard, so a name added, removed or moved
// here needs the same change at the same position in the table.
enum class KeyName : uint8_t {
    Esc,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Digit0,
    Minus,
    Equals,
    Backspace,
    Tab,
    Q,
    W,
    E,
    R,
    T,
    Y,
    U,
    I,
    O,
    P,
    LeftBracket,
    RightBracket,
    Enter,
    A,
    S,
    D,
    F,
    G,
    H,
    J,
    K,
    L,
    Semicolon,
    Quote,
    Backquote,
    Backslash,
    Z,
    X,
    C,
    V,
    B,
    N,
    M,
    Comma,
    Period,
    Slash,
    Space,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Home,
    Up,
    PgUp,
    Left,
    Right,
    End,
    Down,
    PgDn,
    Ins,
    Del,
    PadSlash,
    PadStar,
    PadMinus,
    PadPlus,
    PadEnter,
    Pad7,
    Pad8,
    Pad9,
    Pad4,
    Pad5,
    Pad6,
    Pad1,
    Pad2,
    Pad3,
    Pad0,
    PadPeriod,
    // Not a key but the number of names before it, so it must stay last. Passed to KeyRowOf it
    // would index one past the last row.
    Count
};

struct KeyRow {
    // Repeats what the row's position already says. The lookups go by position and never read it;
    // RowsInOrder compares the two, and code that walks the table can tell from it which key a row
    // describes.
    KeyName key;
    // The order within a row is Normal, Shift, Ctrl, Alt, matching the values 0 to 3 of Column;
    // reordering that enum would silently change the meaning of every row.
    std::array<PcCode, 4> codes;  // indexed by Column
    // Returns a copy of the code, and an empty one comes back like any other: Digit1 with Ctrl
    // yields {0, 0}. The index is not checked, so the column must be one of the four enumerators.
    constexpr PcCode In(Column column) const { return codes[static_cast<std::size_t>(column)]; }
};

// Sizes the table from the enum, 90 rows for Esc to PadPeriod. A row too many does not compile; a
// row too few leaves a zero-filled last row whose key reads as Esc, which RowsInOrder rejects.
inline constexpr std::size_t KeyCount = static_cast<std::size_t>(KeyName::Count);

// clang-format off
inline constexpr std::array<KeyRow, KeyCount> Keyboard{{
    //  key                       Normal        Shift         Ctrl          Alt
    {KeyName::Esc,          {{{0x1B, 0x01}, {0x1B, 0x01}, {0x1B, 0x01}, {0x00, 0x01}}}},
    {KeyName::Digit1,       {{{'1',  0x02}, {'!',  0x02}, {},           {0x00, 0x78}}}},
    {KeyName::Digit2,       {{{'2',  0x03}, {'@',  0x03}, {0x00, 0x03}, {0x00, 0x79}}}},
    {KeyName::Digit3,       {{{'3',  0x04}, {'#',  0x04}, {},           {0x00, 0x7A}}}},
    {KeyName::Digit4,       {{{'4',  0x05}, {'$',  0x05}, {},           {0x00, 0x7B}}}},
    {KeyName::Digit5,       {{{'5',  0x06}, {'%',  0x06}, {},           {0x00, 0x7C}}}},
    {KeyName::Digit6,       {{{'6',  0x07}, {'^',  0x07}, {0x1E, 0x07}, {0x00, 0x7D}}}},
    {KeyName::Digit7,       {{{'7',  0x08}, {'&',  0x08}, {},           {0x00, 0x7E}}}},
    {KeyName::Digit8,       {{{'8',  0x09}, {'*',  0x09}, {},           {0x00, 0x7F}}}},
    {KeyName::Digit9,       {{{'9',  0x0A}, {'(',  0x0A}, {},           {0x00, 0x80}}}},
    {KeyName::Digit0,       {{{'0',  0x0B}, {')',  0x0B}, {},           {0x00, 0x81}}}},
    {KeyName::Minus,        {{{'-',  0x0C}, {'_',  0x0C}, {0x1F, 0x0C}, {0x00, 0x82}}}},
    {KeyName::Equals,       {{{'=',  0x0D}, {'+',  0x0D}, {},           {0x00, 0x83}}}},
    {KeyName::Backspace,    {{{0x08, 0x0E}, {0x08, 0x0E}, {0x7F, 0x0E}, {0x00, 0x0E}}}},
    {KeyName::Tab,          {{{0x09, 0x0F}, {0x00, 0x0F}, {0x00, 0x94}, {0x00, 0xA5}}}},
    {KeyName::Q,            {{{'q',  0x10}, {'Q',  0x10}, {0x11, 0x10}, {0x00, 0x10}}}},
    {KeyName::W,            {{{'w',  0x11}, {'W',  0x11}, {0x17, 0x11}, {0x00, 0x11}}}},
    {KeyName::E,            {{{'e',  0x12}, {'E',  0x12}, {0x05, 0x12}, {0x00, 0x12}}}},
    {KeyName::R,            {{{'r',  0x13}, {'R',  0x13}, {0x12, 0x13}, {0x00, 0x13}}}},
    {KeyName::T,            {{{'t',  0x14}, {'T',  0x14}, {0x14, 0x14}, {0x00, 0x14}}}},
    {KeyName::Y,            {{{'y',  0x15}, {'Y',  0x15}, {0x19, 0x15}, {0x00, 0x15}}}},
    {KeyName::U,            {{{'u',  0x16}, {'U',  0x16}, {0x15, 0x16}, {0x00, 0x16}}}},
    {KeyName::I,            {{{'i',  0x17}, {'I',  0x17}, {0x09, 0x17}, {0x00, 0x17}}}},
    {KeyName::O,            {{{'o',  0x18}, {'O',  0x18}, {0x0F, 0x18}, {0x00, 0x18}}}},
    {KeyName::P,            {{{'p',  0x19}, {'P',  0x19}, {0x10, 0x19}, {0x00, 0x19}}}},
    {KeyName::LeftBracket,  {{{'[',  0x1A}, {'{',  0x1A}, {0x1B, 0x1A}, {0x00, 0x1A}}}},
    {KeyName::RightBracket, {{{']',  0x1B}, {'}',  0x1B}, {0x1D, 0x1B}, {0x00, 0x1B}}}},
    {KeyName::Enter,        {{{0x0D, 0x1C}, {0x0D, 0x1C}, {0x0A, 0x1C}, {0x00, 0x1C}}}},
    {KeyName::A,            {{{'a',  0x1E}, {'A',  0x1E}, {0x01, 0x1E}, {0x00, 0x1E}}}},
    {KeyName::S,            {{{'s',  0x1F}, {'S',  0x1F}, {0x13, 0x1F}, {0x00, 0x1F}}}},
    {KeyName::D,            {{{'d',  0x20}, {'D',  0x20}, {0x04, 0x20}, {0x00, 0x20}}}},
    {KeyName::F,            {{{'f',  0x21}, {'F',  0x21}, {0x06, 0x21}, {0x00, 0x21}}}},
    {KeyName::G,            {{{'g',  0x22}, {'G',  0x22}, {0x07, 0x22}, {0x00, 0x22}}}},
    {KeyName::H,            {{{'h',  0x23}, {'H',  0x23}, {0x08, 0x23}, {0x00, 0x23}}}},
    {KeyName::J,            {{{'j',  0x24}, {'J',  0x24}, {0x0A, 0x24}, {0x00, 0x24}}}},
    {KeyName::K,            {{{'k',  0x25}, {'K',  0x25}, {0x0B, 0x25}, {0x00, 0x25}}}},
    {KeyName::L,            {{{'l',  0x26}, {'L',  0x26}, {0x0C, 0x26}, {0x00, 0x26}}}},
    {KeyName::Semicolon,    {{{';',  0x27}, {':',  0x27}, {},           {0x00, 0x27}}}},
    {KeyName::Quote,        {{{'\'', 0x28}, {'"',  0x28}, {},           {0x00, 0x28}}}},
    {KeyName::Backquote,    {{{'`',  0x29}, {'~',  0x29}, {},           {0x00, 0x29}}}},
    {KeyName::Backslash,    {{{'\\', 0x2B}, {'|',  0x2B}, {0x1C, 0x2B}, {0x00, 0x2B}}}},
    {KeyName::Z,            {{{'z',  0x2C}, {'Z',  0x2C}, {0x1A, 0x2C}, {0x00, 0x2C}}}},
    {KeyName::X,            {{{'x',  0x2D}, {'X',  0x2D}, {0x18, 0x2D}, {0x00, 0x2D}}}},
    {KeyName::C,            {{{'c',  0x2E}, {'C',  0x2E}, {0x03, 0x2E}, {0x00, 0x2E}}}},
    {KeyName::V,            {{{'v',  0x2F}, {'V',  0x2F}, {0x16, 0x2F}, {0x00, 0x2F}}}},
    {KeyName::B,            {{{'b',  0x30}, {'B',  0x30}, {0x02, 0x30}, {0x00, 0x30}}}},
    {KeyName::N,            {{{'n',  0x31}, {'N',  0x31}, {0x0E, 0x31}, {0x00, 0x31}}}},
    {KeyName::M,            {{{'m',  0x32}, {'M',  0x32}, {0x0D, 0x32}, {0x00, 0x32}}}},
    {KeyName::Comma,        {{{',',  0x33}, {'<',  0x33}, {},           {0x00, 0x33}}}},
    {KeyName::Period,       {{{'.',  0x34}, {'>',  0x34}, {},           {0x00, 0x34}}}},
    {KeyName::Slash,        {{{'/',  0x35}, {'?',  0x35}, {},           {0x00, 0x35}}}},
    {KeyName::Space,        {{{' ',  0x39}, {' ',  0x39}, {' ',  0x39}, {' ',  0x39}}}},
    {KeyName::F1,           {{{0x00, 0x3B}, {0x00, 0x54}, {0x00, 0x5E}, {0x00, 0x68}}}},
    {KeyName::F2,           {{{0x00, 0x3C}, {0x00, 0x55}, {0x00, 0x5F}, {0x00, 0x69}}}},
    {KeyName::F3,           {{{0x00, 0x3D}, {0x00, 0x56}, {0x00, 0x60}, {0x00, 0x6A}}}},
    {KeyName::F4,           {{{0x00, 0x3E}, {0x00, 0x57}, {0x00, 0x61}, {0x00, 0x6B}}}},
    {KeyName::F5,           {{{0x00, 0x3F}, {0x00, 0x58}, {0x00, 0x62}, {0x00, 0x6C}}}},
    {KeyName::F6,           {{{0x00, 0x40}, {0x00, 0x59}, {0x00, 0x63}, {0x00, 0x6D}}}},
    {KeyName::F7,           {{{0x00, 0x41}, {0x00, 0x5A}, {0x00, 0x64}, {0x00, 0x6E}}}},
    {KeyName::F8,           {{{0x00, 0x42}, {0x00, 0x5B}, {0x00, 0x65}, {0x00, 0x6F}}}},
    {KeyName::F9,           {{{0x00, 0x43}, {0x00, 0x5C}, {0x00, 0x66}, {0x00, 0x70}}}},
    {KeyName::F10,          {{{0x00, 0x44}, {0x00, 0x5D}, {0x00, 0x67}, {0x00, 0x71}}}},
    {KeyName::F11,          {{{0x00, 0x85}, {0x00, 0x87}, {0x00, 0x89}, {0x00, 0x8B}}}},
    {KeyName::F12,          {{{0x00, 0x86}, {0x00, 0x88}, {0x00, 0x8A}, {0x00, 0x8C}}}},
    {KeyName::Home,         {{{0x00, 0x47}, {0x00, 0x47}, {0x00, 0x77}, {0x00, 0x97}}}},
    {KeyName::Up,           {{{0x00, 0x48}, {0x00, 0x48}, {0x00, 0x8D}, {0x00, 0x98}}}},
    {KeyName::PgUp,         {{{0x00, 0x49}, {0x00, 0x49}, {0x00, 0x84}, {0x00, 0x99}}}},
    {KeyName::Left,         {{{0x00, 0x4B}, {0x00, 0x4B}, {0x00, 0x73}, {0x00, 0x9B}}}},
    {KeyName::Right,        {{{0x00, 0x4D}, {0x00, 0x4D}, {0x00, 0x74}, {0x00, 0x9D}}}},
    {KeyName::End,          {{{0x00, 0x4F}, {0x00, 0x4F}, {0x00, 0x75}, {0x00, 0x9F}}}},
    {KeyName::Down,         {{{0x00, 0x50}, {0x00, 0x50}, {0x00, 0x91}, {0x00, 0xA0}}}},
    {KeyName::PgDn,         {{{0x00, 0x51}, {0x00, 0x51}, {0x00, 0x76}, {0x00, 0xA1}}}},
    {KeyName::Ins,          {{{0x00, 0x52}, {0x00, 0x52}, {0x00, 0x92}, {0x00, 0xA2}}}},
    {KeyName::Del,          {{{0x00, 0x53}, {0x00, 0x53}, {0x00, 0x93}, {0x00, 0xA3}}}},
    // The numeric keypad with Num Lock on: digits alone, the cursor keys with Shift.
    {KeyName::PadSlash,     {{{'/',  0x35}, {'/',  0x35}, {0x00, 0x95}, {0x00, 0xA4}}}},
    {KeyName::PadStar,      {{{'*',  0x37}, {'*',  0x37}, {0x00, 0x96}, {0x00, 0x37}}}},
    {KeyName::PadMinus,     {{{'-',  0x4A}, {'-',  0x4A}, {0x00, 0x8E}, {0x00, 0x4A}}}},
    {KeyName::PadPlus,      {{{'+',  0x4E}, {'+',  0x4E}, {0x00, 0x90}, {0x00, 0x4E}}}},
    {KeyName::PadEnter,     {{{0x0D, 0x1C}, {0x0D, 0x1C}, {0x0A, 0x1C}, {0x00, 0xA6}}}},
    {KeyName::Pad7,         {{{'7',  0x47}, {0x00, 0x47}, {0x00, 0x77}, {}}}},
    {KeyName::Pad8,         {{{'8',  0x48}, {0x00, 0x48}, {0x00, 0x8D}, {}}}},
    {KeyName::Pad9,         {{{'9',  0x49}, {0x00, 0x49}, {0x00, 0x84}, {}}}},
    {KeyName::Pad4,         {{{'4',  0x4B}, {0x00, 0x4B}, {0x00, 0x73}, {}}}},
    {KeyName::Pad5,         {{{'5',  0x4C}, {},           {0x00, 0x8F}, {}}}},
    {KeyName::Pad6,         {{{'6',  0x4D}, {0x00, 0x4D}, {0x00, 0x74}, {}}}},
    {KeyName::Pad1,         {{{'1',  0x4F}, {0x00, 0x4F}, {0x00, 0x75}, {}}}},
    {KeyName::Pad2,         {{{'2',  0x50}, {0x00, 0x50}, {0x00, 0x91}, {}}}},
    {KeyName::Pad3,         {{{'3',  0x51}, {0x00, 0x51}, {0x00, 0x76}, {}}}},
    {KeyName::Pad0,         {{{'0',  0x52}, {0x00, 0x52}, {0x00, 0x92}, {}}}},
    {KeyName::PadPeriod,    {{{'.',  0x53}, {0x00, 0x53}, {0x00, 0x93}, {}}}},
}};
// clang-format on

constexpr const KeyRow& KeyRowOf(KeyName key) {
    // Direct indexing without a search or a range check, so the key must be below Count. The
    // reference points into the constant table and stays valid for the whole run.
    return Keyboard[static_cast<std::size_t>(key)];
}
constexpr PcCode CodeOf(KeyName key, Column column) {
    // For F4 with Ctrl this takes row 55 and then its third code, {0x00, 0x61}. A caller that
    // queues the result has to test Empty() first, as a combination that queues nothing is
    // returned as {0, 0}.
    return KeyRowOf(key).In(column);
}

// True when some key of the table gives character 0 with this scan code: the extended
// keys a program can be handed.
constexpr bool IsExtendedScan(uint8_t scan) {
    // Empty codes also have character 0 and scan 0, so without this test a scan of 0 would match
    // the first of them, Ctrl+1, and be reported as an extended key.
    if (scan == 0) return false;
    // Every column counts, not just the unshifted one: 0x1C belongs to Enter with character 0x0D,
    // yet it is an extended scan because Alt+Enter gives {0x00, 0x1C}.
    for (const KeyRow& row : Keyboard) {
        for (const PcCode& code : row.codes) {
            if (code.character == 0 && code.scan == scan) return true;
        }
    }
    // Reached by scan codes absent from the table and by those that come only with a character:
    // 0x4C appears solely as keypad '5', and 0x39 solely as the space.
    return false;
}

namespace scan_codes_checks {
constexpr bool RowsInOrder() {
    for (std::size_t i = 0; i < KeyCount; ++i) {
        // Catches a swapped, missing or misplaced row. If Q and W changed places, the row at Q's
        // index would carry W's value and the comparison would fail there.
        if (static_cast<std::size_t>(Keyboard[i].key) != i) return false;
    }
    return true;
}
// Every code is empty, a character with a scan code, or an extended key (0 and a scan).
constexpr bool CodesWellFormed() {
    for (const KeyRow& row : Keyboard) {
        for (const PcCode& code : row.codes) {
            // Only a character without a scan code gets here, for example {'a', 0x00}: with the
            // scan at 0, a code that is not empty must have a nonzero character.
            if (!code.Empty() && code.scan == 0) return false;
        }
    }
    return true;
}
// KeyRowOf depends on this. Without it, a misplaced row would still compile and keys would quietly
// give their neighbours' codes.
static_assert(RowsInOrder(), "one row per KeyName, in KeyName order");
static_assert(CodesWellFormed());
// Known codes spot-checked through CodeOf itself, since the two checks above look at order and
// form and would accept a wrong but well-formed scan code.
static_assert(CodeOf(KeyName::Up, Column::Normal).scan == 0x48);
static_assert(CodeOf(KeyName::F7, Column::Normal).scan == 0x41);
// This and the next one pin the Alt and Ctrl columns: were the two exchanged, F1 with Alt would
// give 0x5E instead of 0x68.
static_assert(CodeOf(KeyName::F1, Column::Alt).scan == 0x68);
static_assert(CodeOf(KeyName::F4, Column::Ctrl).scan == 0x61);
}  // namespace scan_codes_checks

}  // namespace qm::platform
