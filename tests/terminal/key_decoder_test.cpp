// The terminal input decoder: byte sequences of the common terminals in, PC keys
// (character and scan code) out; replies and unknown sequences never become keys; nothing
// is decided at a read boundary, only by Expire.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/scan_codes.h"

namespace qm::terminal {
using namespace qm::platform;

// Failure messages show keys as character/scan, e.g. 00h/48h.
void PrintTo(const PcKey& key, std::ostream* os) {
    char text[16];
    std::snprintf(text, sizeof text, "%02Xh/%02Xh", key.character, key.scan);
    *os << text;
}

namespace {

using namespace std::literals;

#define ESC "\x1b"
#define CSI ESC "["
#define SS3 ESC "O"

constexpr PcKey Ch(uint8_t character, uint8_t scan) {
    return {character, scan};
}
constexpr PcKey Ext(uint8_t scan) {
    return {0, scan};
}
constexpr PcKey EscKey{0x1B, 0x01};

std::string Shown(std::string_view bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        if (c == 0x1B) {
            s += "ESC ";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            s += hex;
        } else {
            s += static_cast<char>(c);
        }
    }
    return s;
}

void TakeAll(KeyDecoder& d, std::vector<PcKey>& keys) {
    PcKey key;
    while (d.Take(key)) keys.push_back(key);
}

// Feeds bytes as the host does: while CanFeed, taking keys whenever it does not hold.
void FeedAll(KeyDecoder& d, std::string_view bytes, std::vector<PcKey>& keys) {
    for (unsigned char b : bytes) {
        while (!d.CanFeed()) {
            PcKey key;
            ASSERT_TRUE(d.Take(key)) << "CanFeed fails with nothing to take";
            keys.push_back(key);
        }
        d.Feed(b);
    }
    TakeAll(d, keys);
}

// All the keys of one burst of input, followed by silence.
std::vector<PcKey> Decode(std::string_view bytes) {
    KeyDecoder d;
    std::vector<PcKey> keys;
    FeedAll(d, bytes, keys);
    d.Expire();
    TakeAll(d, keys);
    EXPECT_FALSE(d.Pending());
    return keys;
}

bool ValidKey(const PcKey& key) {
    return !key.breakRequest && (key.character != 0 || IsExtendedScan(key.scan));
}

struct Case {
    std::string_view bytes;
    std::vector<PcKey> keys;
};

void ExpectDecodes(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.bytes));
        EXPECT_EQ(Decode(c.bytes), c.keys);
    }
}

TEST(ScanCodeForAscii, GivesTheScanCodeOfTheCharactersKey) {
    struct AsciiCase {
        uint8_t character;
        uint8_t scan;
    };
    const AsciiCase cases[] = {
        {'a', 0x1E},  {'A', 0x1E},  {'z', 0x2C},  {'m', 0x32},  {'1', 0x02},  {'!', 0x02},
        {'2', 0x03},  {'@', 0x03},  {'0', 0x0B},  {')', 0x0B},  {'-', 0x0C},  {'_', 0x0C},
        {'=', 0x0D},  {'+', 0x0D},  {'[', 0x1A},  {'{', 0x1A},  {']', 0x1B},  {'}', 0x1B},
        {';', 0x27},  {':', 0x27},  {'\'', 0x28}, {'"', 0x28},  {'`', 0x29},  {'~', 0x29},
        {'\\', 0x2B}, {'|', 0x2B},  {',', 0x33},  {'<', 0x33},  {'.', 0x34},  {'>', 0x34},
        {'/', 0x35},  {'?', 0x35},  {' ', 0x39},  {0x1B, 0x01}, {0x0D, 0x1C}, {0x08, 0x0E},
        {0x09, 0x0F}, {0x7F, 0x0E}, {0x0A, 0x1C}, {0x03, 0x2E}, {0x80, 0x00}, {0xFF, 0x00},
    };
    for (const AsciiCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "character " << int{c.character});
        EXPECT_EQ(ScanCodeForAscii(c.character), c.scan);
    }
    for (int c = 0x20; c <= 0x7E; ++c) {
        SCOPED_TRACE(c);
        EXPECT_NE(ScanCodeForAscii(static_cast<uint8_t>(c)), 0);
    }
}

TEST(ScanCodeTable, ExtendedScanCodesAreThoseOfKeysGivingCharacterZero) {
    for (uint8_t scan : {0x48, 0x3B, 0x68, 0x61, 0x85, 0x8C, 0x1E, 0x0F, 0x94, 0xA5, 0xA6, 0x03}) {
        SCOPED_TRACE(int{scan});
        EXPECT_TRUE(IsExtendedScan(scan));
    }
    // Scan codes of keys that always give a character (1, Space, keypad 5) and unused ones.
    for (uint8_t scan : {0x00, 0x02, 0x39, 0x4C, 0x2A, 0xA7, 0xFF}) {
        SCOPED_TRACE(int{scan});
        EXPECT_FALSE(IsExtendedScan(scan));
    }
}

TEST(KeyDecoder, PlainBytesAreTheirKeys) {
    ExpectDecodes({
        {"a"sv, {Ch('a', 0x1E)}},
        {"Q"sv, {Ch('Q', 0x10)}},
        {"5%"sv, {Ch('5', 0x06), Ch('%', 0x06)}},
        {" "sv, {Ch(' ', 0x39)}},
        {"\r"sv, {Ch(0x0D, 0x1C)}},                        // Enter
        {"\n"sv, {Ch(0x0A, 0x1C)}},                        // Ctrl+Enter (also Ctrl+J)
        {"\t"sv, {Ch(0x09, 0x0F)}},                        // Tab
        {"\x7f"sv, {Ch(0x08, 0x0E)}},                      // Backspace as terminals send it
        {"\b"sv, {Ch(0x08, 0x0E)}},                        // Backspace from the others
        {"\x01"sv, {Ch(0x01, 0x1E)}},                      // Ctrl+A
        {"\x03"sv, {Ch(0x03, 0x2E)}},                      // Ctrl+C: a key, not a break
        {"\x11"sv, {Ch(0x11, 0x10)}},                      // Ctrl+Q
        {"\x1a"sv, {Ch(0x1A, 0x2C)}},                      // Ctrl+Z
        {"\x00"sv, {Ext(0x03)}},                           // Ctrl+@ / Ctrl+Space: the PC's Ctrl+2
        {"\x1c\x1d"sv, {Ch(0x1C, 0x2B), Ch(0x1D, 0x1B)}},  // Ctrl+\ Ctrl+]
        {"\x1e\x1f"sv, {Ch(0x1E, 0x07), Ch(0x1F, 0x0C)}},  // Ctrl+^ Ctrl+_
    });
}

TEST(KeyDecoder, Utf8CharactersOfCodePage437) {
    ExpectDecodes({
        {"é"sv, {Ch(0x82, 0)}},
        {"ü"sv, {Ch(0x81, 0)}},
        {"½"sv, {Ch(0xAB, 0)}},
        {"█"sv, {Ch(0xDB, 0)}},
        {"α"sv, {Ch(0xE0, 0)}},
        {"\u00A0"sv, {Ch(0xFF, 0)}},
        {"aéb"sv, {Ch('a', 0x1E), Ch(0x82, 0), Ch('b', 0x30)}},
        // Not in the code page: dropped.
        {"€x"sv, {Ch('x', 0x2D)}},
        {"\xF0\x9F\x98\x80x"sv, {Ch('x', 0x2D)}},  // an emoji
        // Glyphs of control codes are not typed as controls: the arrow is not Esc.
        {"←☺⌂x"sv, {Ch('x', 0x2D)}},
    });
}

TEST(KeyDecoder, InvalidUtf8IsDroppedAndTheNextByteKept) {
    ExpectDecodes({
        {"\xC3"
         "A"sv,
         {Ch('A', 0x1E)}},                         // cut-off character
        {"\xC0\xAFx"sv, {Ch('x', 0x2D)}},          // overlong '/'
        {"\xE0\x80\xAFx"sv, {Ch('x', 0x2D)}},      // overlong, three bytes
        {"\xED\xA0\x80x"sv, {Ch('x', 0x2D)}},      // a surrogate
        {"\xF4\x90\x80\x80x"sv, {Ch('x', 0x2D)}},  // past 10FFFFh; 90h is no DCS here
        {"\xA0\xBF\xFE\xFFx"sv, {Ch('x', 0x2D)}},  // stray continuation and bytes never used
        {"\xC3\x28\x9B"
         "A"sv,
         {Ch('(', 0x0A), Ext(0x48)}},      // a raw CSI after a broken character is one
        {"\xC3" ESC "[A"sv, {Ext(0x48)}},  // ESC cuts a character short
        {"\xE2\x96"sv, {}},                // cut off by silence
    });
}

TEST(KeyDecoder, XtermCursorAndFunctionKeys) {
    ExpectDecodes({
        // Normal mode (CSI) and application mode (SS3) cursor keys.
        {CSI "A"sv, {Ext(0x48)}},
        {CSI "B"sv, {Ext(0x50)}},
        {CSI "C"sv, {Ext(0x4D)}},
        {CSI "D"sv, {Ext(0x4B)}},
        {CSI "H"sv, {Ext(0x47)}},
        {CSI "F"sv, {Ext(0x4F)}},
        {SS3 "A"sv, {Ext(0x48)}},
        {SS3 "B"sv, {Ext(0x50)}},
        {SS3 "C"sv, {Ext(0x4D)}},
        {SS3 "D"sv, {Ext(0x4B)}},
        {SS3 "H"sv, {Ext(0x47)}},
        {SS3 "F"sv, {Ext(0x4F)}},
        // The editing pad.
        {CSI "2~"sv, {Ext(0x52)}},
        {CSI "3~"sv, {Ext(0x53)}},
        {CSI "5~"sv, {Ext(0x49)}},
        {CSI "6~"sv, {Ext(0x51)}},
        // F1-F12.
        {SS3 "P"sv, {Ext(0x3B)}},
        {SS3 "Q"sv, {Ext(0x3C)}},
        {SS3 "R"sv, {Ext(0x3D)}},
        {SS3 "S"sv, {Ext(0x3E)}},
        {CSI "15~"sv, {Ext(0x3F)}},
        {CSI "17~"sv, {Ext(0x40)}},
        {CSI "18~"sv, {Ext(0x41)}},
        {CSI "19~"sv, {Ext(0x42)}},
        {CSI "20~"sv, {Ext(0x43)}},
        {CSI "21~"sv, {Ext(0x44)}},
        {CSI "23~"sv, {Ext(0x85)}},
        {CSI "24~"sv, {Ext(0x86)}},
        {CSI "Z"sv, {Ext(0x0F)}},  // Shift+Tab
        // A run of keys in one read.
        {CSI "B" CSI "B" SS3 "A" CSI "6~"sv, {Ext(0x50), Ext(0x50), Ext(0x48), Ext(0x51)}},
    });
}

// Modified keys as xterm sends them (CSI 1;m X, CSI n;m ~): the modifier picks the column.
const std::vector<Case> XtermModifierKeys = {
    // Shift+cursor keys are the plain cursor codes.
    {CSI "1;2A"sv, {Ext(0x48)}},
    {CSI "1;2F"sv, {Ext(0x4F)}},
    {CSI "6;2~"sv, {Ext(0x51)}},
    // Ctrl.
    {CSI "1;5A"sv, {Ext(0x8D)}},
    {CSI "1;5B"sv, {Ext(0x91)}},
    {CSI "1;5C"sv, {Ext(0x74)}},
    {CSI "1;5D"sv, {Ext(0x73)}},
    {CSI "1;5H"sv, {Ext(0x77)}},
    {CSI "1;5F"sv, {Ext(0x75)}},
    {CSI "5;5~"sv, {Ext(0x84)}},
    {CSI "6;5~"sv, {Ext(0x76)}},
    {CSI "2;5~"sv, {Ext(0x92)}},
    {CSI "3;5~"sv, {Ext(0x93)}},
    // Alt.
    {CSI "1;3A"sv, {Ext(0x98)}},
    {CSI "1;3B"sv, {Ext(0xA0)}},
    {CSI "1;3C"sv, {Ext(0x9D)}},
    {CSI "1;3D"sv, {Ext(0x9B)}},
    {CSI "1;3H"sv, {Ext(0x97)}},
    {CSI "1;3F"sv, {Ext(0x9F)}},
    {CSI "5;3~"sv, {Ext(0x99)}},
    {CSI "6;3~"sv, {Ext(0xA1)}},
    {CSI "2;3~"sv, {Ext(0xA2)}},
    {CSI "3;3~"sv, {Ext(0xA3)}},
    // Alt wins over Ctrl, Ctrl over Shift, as in the BIOS; Meta counts as Alt.
    {CSI "1;6A"sv, {Ext(0x8D)}},
    {CSI "1;7A"sv, {Ext(0x98)}},
    {CSI "1;8A"sv, {Ext(0x98)}},
    {CSI "1;9A"sv, {Ext(0x98)}},
    {CSI "1;13A"sv, {Ext(0x98)}},
    // Function keys: Shift, Ctrl, Alt.
    {CSI "1;2P"sv, {Ext(0x54)}},
    {CSI "1;5P"sv, {Ext(0x5E)}},
    {CSI "1;3P"sv, {Ext(0x68)}},
    {CSI "1;3Q"sv, {Ext(0x69)}},
    {CSI "1;5S"sv, {Ext(0x61)}},
    {CSI "1;3S"sv, {Ext(0x6B)}},
    {CSI "15;2~"sv, {Ext(0x58)}},
    {CSI "15;3~"sv, {Ext(0x6C)}},
    {CSI "18;5~"sv, {Ext(0x64)}},
    {CSI "21;5~"sv, {Ext(0x67)}},
    {CSI "21;3~"sv, {Ext(0x71)}},
    {CSI "23;2~"sv, {Ext(0x87)}},
    {CSI "24;5~"sv, {Ext(0x8A)}},
    {CSI "23;3~"sv, {Ext(0x8B)}},
    {CSI "24;3~"sv, {Ext(0x8C)}},
    // Modified F3 ends in R like a cursor position report; row 1 is read as F3.
    {CSI "1;2R"sv, {Ext(0x56)}},
    {CSI "1;5R"sv, {Ext(0x60)}},
    {CSI "1;3R"sv, {Ext(0x6A)}},
    // Old xterms: the modifier right after SS3.
    {SS3 "2P"sv, {Ext(0x54)}},
    {SS3 "5A"sv, {Ext(0x8D)}},
    // Ctrl+Tab and Alt+Shift+Tab.
    {CSI "1;5Z"sv, {Ext(0x94)}},
    {CSI "1;3Z"sv, {Ext(0xA5)}},
};

TEST(KeyDecoder, Vt220AndLinuxConsoleKeys) {
    ExpectDecodes({
        {CSI "1~"sv, {Ext(0x47)}},
        {CSI "7~"sv, {Ext(0x47)}},  // Home
        {CSI "4~"sv, {Ext(0x4F)}},
        {CSI "8~"sv, {Ext(0x4F)}},  // End
        {CSI "11~"sv, {Ext(0x3B)}},
        {CSI "12~"sv, {Ext(0x3C)}},
        {CSI "13~"sv, {Ext(0x3D)}},
        {CSI "14~"sv, {Ext(0x3E)}},
        // The Linux console's F1-F5.
        {CSI "[A"sv, {Ext(0x3B)}},
        {CSI "[B"sv, {Ext(0x3C)}},
        {CSI "[C"sv, {Ext(0x3D)}},
        {CSI "[D"sv, {Ext(0x3E)}},
        {CSI "[E"sv, {Ext(0x3F)}},
        {CSI "[Fx"sv, {Ch('x', 0x2D)}},  // no such key: dropped whole
    });
}

TEST(KeyDecoder, RxvtKeys) {
    ExpectDecodes({
        // Ctrl (^), Shift ($) and Ctrl+Shift (@) after the VT220 number.
        {CSI "2^"sv, {Ext(0x92)}},
        {CSI "3^"sv, {Ext(0x93)}},
        {CSI "5^"sv, {Ext(0x84)}},
        {CSI "7^"sv, {Ext(0x77)}},
        {CSI "8^"sv, {Ext(0x75)}},
        {CSI "11^"sv, {Ext(0x5E)}},
        {CSI "14^"sv, {Ext(0x61)}},
        {CSI "24^"sv, {Ext(0x8A)}},
        {CSI "5$"sv, {Ext(0x49)}},
        {CSI "2$"sv, {Ext(0x52)}},
        {CSI "23$"sv, {Ext(0x87)}},
        {CSI "24$"sv, {Ext(0x88)}},
        {CSI "11@"sv, {Ext(0x5E)}},
        // Shift+F3 to Shift+F10 as F13 to F20.
        {CSI "25~"sv, {Ext(0x56)}},
        {CSI "26~"sv, {Ext(0x57)}},
        {CSI "28~"sv, {Ext(0x58)}},
        {CSI "29~"sv, {Ext(0x59)}},
        {CSI "31~"sv, {Ext(0x5A)}},
        {CSI "32~"sv, {Ext(0x5B)}},
        {CSI "33~"sv, {Ext(0x5C)}},
        {CSI "34~"sv, {Ext(0x5D)}},
        {CSI "34^"sv, {Ext(0x67)}},  // Ctrl+Shift+F10: Ctrl wins
        // Shift+arrows (CSI a-d) and Ctrl+arrows (SS3 a-d).
        {CSI "a"sv, {Ext(0x48)}},
        {CSI "b"sv, {Ext(0x50)}},
        {CSI "c"sv, {Ext(0x4D)}},
        {CSI "d"sv, {Ext(0x4B)}},
        {SS3 "a"sv, {Ext(0x8D)}},
        {SS3 "b"sv, {Ext(0x91)}},
        {SS3 "c"sv, {Ext(0x74)}},
        {SS3 "d"sv, {Ext(0x73)}},
        // A Shift key followed at once by typing: $ ends the sequence.
        {CSI "5$q"sv, {Ext(0x49), Ch('q', 0x10)}},
    });
}

// As st 0.9 sends them with the keypad in numeric mode (measured under Xvfb).
TEST(KeyDecoder, StEditingKeys) {
    ExpectDecodes({
        {CSI "2J"sv, {Ext(0x47)}},  // Shift+Home: Home, issue 7 at the magazine menu
        {CSI "K"sv, {Ext(0x4F)}},   // Shift+End
        {CSI "J"sv, {Ext(0x75)}},   // Ctrl+End
        {CSI "2K"sv, {Ext(0x53)}},  // Shift+Del
        {CSI "L"sv, {Ext(0x92)}},   // Ctrl+Ins
        {CSI "4h"sv, {Ext(0x52)}},  // Ins
        {CSI "2Jg"sv, {Ext(0x47), Ch('g', 0x22)}},
        // Other numbers and private forms are no key.
        {CSI "3J"sv, {}},
        {CSI "1K"sv, {}},
        {CSI "4;1h"sv, {}},
        {CSI "?4h"sv, {}},
        {CSI "2L"sv, {}},
    });
}

TEST(KeyDecoder, KeypadInApplicationMode) {
    ExpectDecodes({
        {SS3 "M"sv, {Ch(0x0D, 0x1C)}},
        {SS3 "p"sv, {Ch('0', 0x52)}},
        {SS3 "q"sv, {Ch('1', 0x4F)}},
        {SS3 "u"sv, {Ch('5', 0x4C)}},
        {SS3 "x"sv, {Ch('8', 0x48)}},
        {SS3 "y"sv, {Ch('9', 0x49)}},
        {SS3 "j"sv, {Ch('*', 0x37)}},
        {SS3 "k"sv, {Ch('+', 0x4E)}},
        {SS3 "m"sv, {Ch('-', 0x4A)}},
        {SS3 "n"sv, {Ch('.', 0x53)}},
        {SS3 "o"sv, {Ch('/', 0x35)}},
        {SS3 "l"sv, {Ch(',', 0x33)}},
        {SS3 "X"sv, {Ch('=', 0x0D)}},
    });
}

// The keyboard protocol's main keys (CSI code;m u).
const std::vector<Case> ProtocolMainKeys = {
    // Esc, with and without modifiers and lock states.
    {CSI "27u"sv, {EscKey}},
    {CSI "27;1u"sv, {EscKey}},
    {CSI "27;2u"sv, {EscKey}},
    {CSI "27;5u"sv, {EscKey}},
    {CSI "27;3u"sv, {Ext(0x01)}},  // Alt+Esc
    {CSI "27;65u"sv, {EscKey}},    // Caps Lock on
    {CSI "27;129u"sv, {EscKey}},   // Num Lock on
    {CSI "27u" CSI "27u" CSI "27u"sv, {EscKey, EscKey, EscKey}},
    // Ctrl, Alt and Shift with letters: the code is the unshifted character.
    {CSI "97;5u"sv, {Ch(0x01, 0x1E)}},
    {CSI "97;6u"sv, {Ch(0x01, 0x1E)}},  // Ctrl+Shift: Ctrl wins
    {CSI "97;3u"sv, {Ext(0x1E)}},
    {CSI "97;4u"sv, {Ext(0x1E)}},  // Alt+Shift
    {CSI "97;7u"sv, {Ext(0x1E)}},  // Ctrl+Alt: Alt wins
    {CSI "99;5u"sv, {Ch(0x03, 0x2E)}},
    {CSI "122;5u"sv, {Ch(0x1A, 0x2C)}},
    {CSI "105;5u"sv, {Ch(0x09, 0x17)}},  // Ctrl+I, not Tab
    {CSI "109;5u"sv, {Ch(0x0D, 0x32)}},  // Ctrl+M, not Enter
    {CSI "91;5u"sv, {Ch(0x1B, 0x1A)}},   // Ctrl+[, not Esc
    {CSI "91;3u"sv, {Ext(0x1A)}},        // Alt+[, not a CSI
    {CSI "97;69u"sv, {Ch(0x01, 0x1E)}},  // Ctrl with Caps Lock on
    {CSI "97u"sv, {Ch('a', 0x1E)}},
    {CSI "65;5u"sv, {Ch(0x01, 0x1E)}},  // a shifted code point adds Shift
    {CSI "33;3u"sv, {Ext(0x78)}},       // Alt+! is Alt+1
    // Digits and punctuation: the PC queues Ctrl with only a few of them.
    {CSI "50;5u"sv, {Ext(0x03)}},
    {CSI "54;5u"sv, {Ch(0x1E, 0x07)}},
    {CSI "45;5u"sv, {Ch(0x1F, 0x0C)}},
    {CSI "49;5u"sv, {}},
    {CSI "59;5u"sv, {}},
    {CSI "49;3u"sv, {Ext(0x78)}},
    {CSI "48;3u"sv, {Ext(0x81)}},
    {CSI "61;3u"sv, {Ext(0x83)}},
    {CSI "32;5u"sv, {Ch(' ', 0x39)}},
    {CSI "32;3u"sv, {Ch(' ', 0x39)}},
    // Enter, Tab and Backspace with modifiers.
    {CSI "13u"sv, {Ch(0x0D, 0x1C)}},
    {CSI "13;2u"sv, {Ch(0x0D, 0x1C)}},
    {CSI "13;5u"sv, {Ch(0x0A, 0x1C)}},
    {CSI "13;3u"sv, {Ext(0x1C)}},
    {CSI "9;2u"sv, {Ext(0x0F)}},
    {CSI "9;5u"sv, {Ext(0x94)}},
    {CSI "9;6u"sv, {Ext(0x94)}},
    {CSI "9;3u"sv, {Ext(0xA5)}},
    {CSI "127u"sv, {Ch(0x08, 0x0E)}},
    {CSI "127;5u"sv, {Ch(0x7F, 0x0E)}},
    {CSI "127;3u"sv, {Ext(0x0E)}},
    // Super counts as Alt, as xterm's Meta does; Hyper and Meta are keys no PC has.
    {CSI "97;9u"sv, {Ext(0x1E)}},
    {CSI "97;17u"sv, {}},
    {CSI "97;33u"sv, {}},
    {CSI "1;17A"sv, {}},
    // Sub-parameters: alternate keys are ignored, a release is no key, a repeat is.
    {CSI "97:65;6u"sv, {Ch(0x01, 0x1E)}},
    {CSI "97::97;5u"sv, {Ch(0x01, 0x1E)}},
    {CSI "97;5:1u"sv, {Ch(0x01, 0x1E)}},
    {CSI "97;5:2u"sv, {Ch(0x01, 0x1E)}},
    {CSI "97;5:3u"sv, {}},
    {CSI "97;2;65u"sv, {Ch('A', 0x1E)}},  // with the text as a third field
    // No PC key: dropped whole.
    {CSI "233;5u"sv, {}},  // a character beyond ASCII
    {CSI "0u"sv, {}},
    {CSI "1;5u"sv, {}},
    {CSI "u"sv, {}},
    {CSI "8;5u"sv, {}},
    {CSI "97;5;1;1u"sv, {}},
};

// The keyboard protocol's keypad, and its function keys in their legacy forms.
const std::vector<Case> ProtocolKeypadAndFunctionKeys = {
    // Keypad digits and operators: the PC keypad with Num Lock on.
    {CSI "57399u"sv, {Ch('0', 0x52)}},
    {CSI "57406u"sv, {Ch('7', 0x47)}},
    {CSI "57408u"sv, {Ch('9', 0x49)}},
    {CSI "57406;129u"sv, {Ch('7', 0x47)}},
    {CSI "57406;2u"sv, {Ext(0x47)}},
    {CSI "57406;5u"sv, {Ext(0x77)}},
    {CSI "57406;3u"sv, {}},  // Alt+keypad digit: the BIOS queues nothing
    {CSI "57409u"sv, {Ch('.', 0x53)}},
    {CSI "57410u"sv, {Ch('/', 0x35)}},
    {CSI "57411u"sv, {Ch('*', 0x37)}},
    {CSI "57412u"sv, {Ch('-', 0x4A)}},
    {CSI "57413u"sv, {Ch('+', 0x4E)}},
    {CSI "57413;5u"sv, {Ext(0x90)}},
    {CSI "57414u"sv, {Ch(0x0D, 0x1C)}},
    {CSI "57414;5u"sv, {Ch(0x0A, 0x1C)}},
    {CSI "57414;3u"sv, {Ext(0xA6)}},
    {CSI "57415u"sv, {Ch('=', 0x0D)}},
    {CSI "57416u"sv, {Ch(',', 0x33)}},
    // The keypad's cursor keys: the PC keypad with Num Lock off.
    {CSI "57417u"sv, {Ext(0x4B)}},
    {CSI "57418u"sv, {Ext(0x4D)}},
    {CSI "57419u"sv, {Ext(0x48)}},
    {CSI "57420u"sv, {Ext(0x50)}},
    {CSI "57421u"sv, {Ext(0x49)}},
    {CSI "57422u"sv, {Ext(0x51)}},
    {CSI "57423u"sv, {Ext(0x47)}},
    {CSI "57424u"sv, {Ext(0x4F)}},
    {CSI "57425u"sv, {Ext(0x52)}},
    {CSI "57426u"sv, {Ext(0x53)}},
    {CSI "57423;2u"sv, {Ch('7', 0x47)}},  // Shift with Num Lock off types the digit
    {CSI "57423;5u"sv, {Ext(0x77)}},
    {CSI "57423;3u"sv, {}},
    // The keypad's middle key, as CSI 57427 ~ and CSI 1;m E.
    {CSI "57427~"sv, {}},
    {CSI "57427;5~"sv, {Ext(0x8F)}},
    {CSI "57427;2~"sv, {Ch('5', 0x4C)}},
    {CSI "E"sv, {}},
    {CSI "1;5E"sv, {Ext(0x8F)}},
    // The protocol's F3 and modified legacy forms, lock states ignored.
    {CSI "13~"sv, {Ext(0x3D)}},
    {CSI "13;2~"sv, {Ext(0x56)}},
    {CSI "13;5~"sv, {Ext(0x60)}},
    {CSI "1;65A"sv, {Ext(0x48)}},
    {CSI "1;133A"sv, {Ext(0x8D)}},
    {CSI "6;129~"sv, {Ext(0x51)}},
    {CSI "1;3P"sv, {Ext(0x68)}},
    {CSI "24;6~"sv, {Ext(0x8A)}},
    // Releases and repeats of the legacy forms.
    {CSI "1;1:3A"sv, {}},
    {CSI "6;1:3~"sv, {}},
    {CSI "1;1:2B"sv, {Ext(0x50)}},
    {CSI "1;5:1H"sv, {Ext(0x77)}},
    // F13 and up, lock, modifier and media keys: no PC key.
    {CSI "57376u"sv, {}},
    {CSI "57398;2u"sv, {}},
    {CSI "57358u"sv, {}},
    {CSI "57360u"sv, {}},
    {CSI "57441u"sv, {}},
    {CSI "57428u"sv, {}},
    {CSI "57454u"sv, {}},
    {CSI "65535u"sv, {}},
};

TEST(KeyDecoder, XtermModifiersPickThePcColumn) {
    ExpectDecodes(XtermModifierKeys);
}

TEST(KeyDecoder, KeyboardProtocolMainKeys) {
    ExpectDecodes(ProtocolMainKeys);
}

TEST(KeyDecoder, KeyboardProtocolKeypadAndFunctionKeys) {
    ExpectDecodes(ProtocolKeypadAndFunctionKeys);
}

// A single CSI sequence with the bits of `lock` set in its modifier field (one is added
// where it has none), as kitty sends keys with Caps Lock (64) or Num Lock (128) on.
std::string WithLock(std::string_view bytes, uint32_t lock) {
    const std::string_view body = bytes.substr(2, bytes.size() - 3);
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const std::size_t end = body.find(';', start);
        fields.emplace_back(body.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (fields.size() == 1 && fields[0].empty()) fields[0] = "1";
    if (fields.size() < 2) fields.emplace_back("1");
    const std::size_t colon = fields[1].find(':');
    const std::string number = fields[1].substr(0, colon);
    const std::string rest = colon == std::string::npos ? "" : fields[1].substr(colon);
    const unsigned long m = number.empty() ? 1 : std::stoul(number);
    fields[1] = std::to_string(1 + ((m == 0 ? 0 : m - 1) | lock)) + rest;
    std::string out(CSI);
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i > 0 ? ";" : "") + fields[i];
    return out + bytes.back();
}

TEST(KeyDecoder, LockStatesInTheModifierFieldChangeNoKey) {
    const std::vector<Case>* tables[] = {&XtermModifierKeys, &ProtocolMainKeys,
                                         &ProtocolKeypadAndFunctionKeys};
    std::size_t tried = 0;
    for (const std::vector<Case>* table : tables) {
        for (const Case& c : *table) {
            // One CSI sequence each; SS3 forms carry no lock states.
            if (!c.bytes.starts_with(CSI) || c.bytes.find('\x1b', 1) != std::string_view::npos) {
                continue;
            }
            for (const uint32_t lock : {64u, 128u, 192u}) {
                const std::string locked = WithLock(c.bytes, lock);
                SCOPED_TRACE(Shown(locked));
                EXPECT_EQ(Decode(locked), c.keys);
                ++tried;
            }
        }
    }
    EXPECT_GT(tried, 300u);
    // kitty's Alt+F3 with Num Lock on, which a cursor report looks like.
    EXPECT_EQ(Decode(CSI "1;131R"), std::vector<PcKey>{Ext(0x6A)});
    EXPECT_EQ(Decode(CSI "1;195R"), std::vector<PcKey>{Ext(0x6A)});
    EXPECT_EQ(Decode(CSI "1;129R"), std::vector<PcKey>{Ext(0x3D)});
}

TEST(KeyDecoder, KeyboardProtocolEscActsWithoutWaiting) {
    KeyDecoder d;
    std::vector<PcKey> keys;
    FeedAll(d, CSI "27u"sv, keys);
    EXPECT_EQ(keys, std::vector<PcKey>{EscKey}) << "no Expire needed";
    EXPECT_FALSE(d.Pending());
    FeedAll(d, CSI "27u" CSI "27u"sv, keys);
    EXPECT_EQ(keys, (std::vector<PcKey>{EscKey, EscKey, EscKey}));
    EXPECT_FALSE(d.Pending());
}

TEST(KeyDecoder, EscPrefixIsAlt) {
    ExpectDecodes({
        {ESC "a"sv, {Ext(0x1E)}},
        {ESC "A"sv, {Ext(0x1E)}},  // Alt+Shift+A: the BIOS ignores Shift under Alt
        {ESC "x"sv, {Ext(0x2D)}},
        {ESC "1"sv, {Ext(0x78)}},
        {ESC "!"sv, {Ext(0x78)}},
        {ESC "9"sv, {Ext(0x80)}},
        {ESC "0"sv, {Ext(0x81)}},
        {ESC "-"sv, {Ext(0x82)}},
        {ESC "="sv, {Ext(0x83)}},
        {ESC ";"sv, {Ext(0x27)}},
        {ESC "\\"sv, {Ext(0x2B)}},
        {ESC "\x7f"sv, {Ext(0x0E)}},  // Alt+Backspace, both ways terminals send it
        {ESC "\b"sv, {Ext(0x0E)}},
        {ESC "\r"sv, {Ext(0x1C)}},     // Alt+Enter
        {ESC "\t"sv, {Ext(0xA5)}},     // Alt+Tab
        {ESC "\x01"sv, {Ext(0x1E)}},   // Ctrl+Alt+A is Alt+A
        {ESC " "sv, {Ch(' ', 0x39)}},  // Alt+Space is a space, as on the PC
        {ESC "é"sv, {Ch(0x82, 0)}},    // no Alt code: the character
        // Introducers alone, then silence or a control: Alt keys too.
        {ESC "["sv, {Ext(0x1A)}},
        {ESC "O"sv, {Ext(0x18)}},
        {ESC "]"sv, {Ext(0x1B)}},
        {ESC "P"sv, {Ext(0x19)}},
        {ESC "[\x03"sv, {Ext(0x1A), Ch(0x03, 0x2E)}},
        {ESC "O\r"sv, {Ext(0x18), Ch(0x0D, 0x1C)}},
        {ESC "]\r"sv, {Ext(0x1B), Ch(0x0D, 0x1C)}},
        {ESC "[" ESC "[A"sv, {Ext(0x1A), Ext(0x48)}},
    });
}

TEST(KeyDecoder, EscWaitsForExpire) {
    KeyDecoder d;
    std::vector<PcKey> keys;
    d.Feed(0x1B);
    TakeAll(d, keys);
    EXPECT_TRUE(keys.empty()) << "a lone ESC is not decided by the end of a read";
    EXPECT_TRUE(d.Pending());
    d.Expire();
    TakeAll(d, keys);
    EXPECT_EQ(keys, std::vector<PcKey>{EscKey});
    EXPECT_FALSE(d.Pending());

    // After the Esc, the next byte is a key of its own.
    d.Feed('a');
    d.Expire();  // nothing pending: no effect
    TakeAll(d, keys);
    EXPECT_EQ(keys, (std::vector<PcKey>{EscKey, Ch('a', 0x1E)}));
}

TEST(KeyDecoder, AHeldEscWaitsForAReplyAndIsEscOtherwise) {
    // The host holds a lone ESC past the ESC delay while replies are due: a reply's
    // introducer goes on as the reply, anything else shows the ESC was Esc.
    struct HeldCase {
        std::string_view after;
        std::vector<PcKey> keys;
        uint32_t replies;
    };
    const HeldCase cases[] = {
        {"[?62;22c", {}, reply::PrimaryAttributes},
        {"P1$r0m" ESC "\\", {}, reply::Colours},
        {"x", {EscKey, Ch('x', 0x2D)}, 0},  // not Alt+X: it came long after
        {"OA", {EscKey, Ch('O', 0x18), Ch('A', 0x1E)}, 0},
        {ESC "[A", {EscKey, Ext(0x48)}, 0},
    };
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(Shown(c.after));
        KeyDecoder d;
        std::vector<PcKey> keys;
        FeedAll(d, ESC, keys);
        d.Hold();
        FeedAll(d, c.after, keys);
        d.Expire();
        TakeAll(d, keys);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(d.Replies().Take(), c.replies);
    }
    // Only a lone ESC is held: a sequence begun goes on whatever the gaps.
    KeyDecoder d;
    std::vector<PcKey> keys;
    FeedAll(d, CSI "?6", keys);
    d.Hold();
    FeedAll(d, "2c", keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(d.Replies().Take(), reply::PrimaryAttributes);
}

TEST(KeyDecoder, TheAnswerToAQuestionAskedAfterALoneEscDecidesIt) {
    // The host asks for the primary attributes when an ESC comes alone; the terminal
    // answers after any rest of a key it has already sent. No Expire here: the answer
    // alone decides.
    const std::string xtermAnswer = CSI "?64;1;2;6;9;15;16;17;18;21;22;28c";  // longer than a key
    struct Owned {
        std::string bytes;
        std::vector<PcKey> keys;
    };
    const Owned cases[] = {
        {ESC CSI "?62;22c", {EscKey}},
        {ESC + xtermAnswer, {EscKey}},
        {ESC ESC CSI "?62;22c", {EscKey, EscKey}},
        {ESC "[A" CSI "?62;22c", {Ext(0x48)}},
        {ESC "[18;2~" + xtermAnswer, {Ext(0x5A)}},
        {ESC "x" CSI "?62;22c", {Ext(0x2D)}},  // Alt+X, whose x came before the answer
    };
    for (const Owned& c : cases) {
        SCOPED_TRACE(Shown(c.bytes));
        KeyDecoder d;
        std::vector<PcKey> keys;
        FeedAll(d, c.bytes, keys);
        EXPECT_EQ(keys, c.keys);
        EXPECT_FALSE(d.Pending());
        EXPECT_EQ(d.Replies().Take(), reply::PrimaryAttributes);
    }
}

TEST(KeyDecoder, NoRunOfNulsTurnsPartOfAKeyIntoEsc) {
    // mlterm sent some 600 NULs and then Shift+F7: wherever such a run falls, the key
    // stays whole. Alone, NUL is Ctrl+@ (the PC's Ctrl+2, 00h/03h).
    const std::string nuls(600, '\0');
    const PcKey shiftF7 = Ext(0x5A);
    const std::vector<PcKey> ctrl2s(600, Ext(0x03));
    std::vector<PcKey> after = ctrl2s;
    after.push_back(shiftF7);
    const std::string runs[] = {
        nuls + CSI "18;2~",      ESC + nuls + "[18;2~",     CSI "18" + nuls + ";2~",
        CSI "18;2" + nuls + "~", ESC ESC + nuls + "[18;2~", SS3 + nuls + "P",
    };
    const std::vector<PcKey> wants[] = {after,      {shiftF7},   {shiftF7},
                                        {shiftF7},  {Ext(0x6E)},  // Alt+F7: ESC before a key is Alt
                                        {Ext(0x3B)}};
    for (std::size_t i = 0; i < std::size(runs); ++i) {
        SCOPED_TRACE(Shown(runs[i].substr(0, 12)));
        EXPECT_EQ(Decode(runs[i]), wants[i]);
    }
    // Held past the ESC delay, a NUL still decides nothing: the key's rest does.
    KeyDecoder d;
    std::vector<PcKey> keys;
    FeedAll(d, ESC, keys);
    d.Hold();
    FeedAll(d, nuls, keys);
    EXPECT_TRUE(keys.empty());
    FeedAll(d, CSI "?62;22c", keys);
    EXPECT_EQ(keys, std::vector<PcKey>{EscKey});
}

TEST(KeyDecoder, EscEscIsTwoEscs) {
    // A second quick Esc backs out one more level: never Alt+Esc.
    KeyDecoder d;
    std::vector<PcKey> keys;
    FeedAll(d, ESC ESC, keys);
    EXPECT_EQ(keys, std::vector<PcKey>{}) << "the first may be the Alt of a key sequence";
    EXPECT_TRUE(d.Pending());
    d.Expire();
    TakeAll(d, keys);
    EXPECT_EQ(keys, (std::vector<PcKey>{EscKey, EscKey}));

    ExpectDecodes({
        {ESC ESC ESC ""sv, {EscKey, EscKey, EscKey}},
        {ESC ESC "a"sv, {EscKey, Ext(0x1E)}},
        {ESC ESC ESC "a"sv, {EscKey, EscKey, Ext(0x1E)}},
        // ESC before a whole key sequence is Alt: not Esc then the key.
        {ESC ESC "[A"sv, {Ext(0x98)}},
        {ESC ESC "OB"sv, {Ext(0xA0)}},
        {ESC ESC ESC "[A"sv, {EscKey, Ext(0x98)}},
        // ... but only before a key: ESC ESC [ is Esc and Alt+[, and a reply after an ESC
        // leaves the Esc.
        {ESC ESC "["sv, {EscKey, Ext(0x1A)}},
        {ESC ESC "[\r"sv, {EscKey, Ext(0x1A), Ch(0x0D, 0x1C)}},
        {ESC ESC "[?62;22c"sv, {EscKey}},
        {ESC ESC "]11;rgb:0/0/0\a"sv, {EscKey}},
        {ESC ESC "[99~x"sv, {Ch('x', 0x2D)}},  // an unknown key, dropped whole
    });
}

// What terminals send for each key alone, in the forms the decoder reads: xterm, VT220,
// rxvt and the Linux console, and the ASCII a main key types.
struct KeySequences {
    KeyName key;
    std::vector<std::string_view> forms;
};

// clang-format off
const std::vector<KeySequences> UnmodifiedKeys = {
    {KeyName::F1, {SS3 "P", CSI "11~", CSI "[A"}},  {KeyName::F2, {SS3 "Q", CSI "12~", CSI "[B"}},
    {KeyName::F3, {SS3 "R", CSI "13~", CSI "[C"}},  {KeyName::F4, {SS3 "S", CSI "14~", CSI "[D"}},
    {KeyName::F5, {CSI "15~", CSI "[E"}},           {KeyName::F6, {CSI "17~"}},
    {KeyName::F7, {CSI "18~"}},  {KeyName::F8, {CSI "19~"}},  {KeyName::F9, {CSI "20~"}},
    {KeyName::F10, {CSI "21~"}}, {KeyName::F11, {CSI "23~"}}, {KeyName::F12, {CSI "24~"}},
    {KeyName::Home, {CSI "H", SS3 "H", CSI "1~", CSI "7~"}},
    {KeyName::End, {CSI "F", SS3 "F", CSI "4~", CSI "8~"}},
    {KeyName::Up, {CSI "A", SS3 "A"}},       {KeyName::Down, {CSI "B", SS3 "B"}},
    {KeyName::Right, {CSI "C", SS3 "C"}},    {KeyName::Left, {CSI "D", SS3 "D"}},
    {KeyName::PgUp, {CSI "5~"}},             {KeyName::PgDn, {CSI "6~"}},
    {KeyName::Ins, {CSI "2~"}},              {KeyName::Del, {CSI "3~"}},
    {KeyName::PadSlash, {SS3 "o"}},          {KeyName::PadStar, {SS3 "j"}},
    {KeyName::PadMinus, {SS3 "m"}},          {KeyName::PadPlus, {SS3 "k"}},
    {KeyName::PadEnter, {SS3 "M"}},
    {KeyName::Backspace, {"\x7f", "\b"}},    {KeyName::Tab, {"\t"}},
    {KeyName::Enter, {"\r"}},
};
// clang-format on

TEST(KeyDecoder, EscBeforeEveryKeyWithAnAltFormIsThatKeyWithAlt) {
    // Every key of the PC keyboard that gives something with Alt, sent as terminals that
    // prefix Alt with ESC send it (urxvt's Alt+F1 is ESC ESC [ 1 1 ~).
    std::size_t tried = 0;
    for (const KeyRow& row : Keyboard) {
        const PcCode alt = row.In(Column::Alt);
        if (alt.Empty() || row.key == KeyName::Esc) continue;  // ESC ESC stays two Escs
        std::vector<std::string> forms;
        for (const KeySequences& k : UnmodifiedKeys) {
            if (k.key == row.key) forms.assign(k.forms.begin(), k.forms.end());
        }
        const PcCode normal = row.In(Column::Normal);
        if (forms.empty() && normal.character >= 0x20 && normal.character < 0x7F) {
            forms.emplace_back(1, static_cast<char>(normal.character));
        }
        SCOPED_TRACE(testing::Message() << "key " << static_cast<int>(row.key));
        ASSERT_FALSE(forms.empty()) << "no terminal form of this key in the table";
        for (const std::string& form : forms) {
            SCOPED_TRACE(Shown(form));
            EXPECT_EQ(Decode(ESC + form), std::vector<PcKey>{Ch(alt.character, alt.scan)});
            // The same key typed just after an Esc that has been decided is the key alone.
            KeyDecoder d;
            std::vector<PcKey> keys;
            FeedAll(d, ESC, keys);
            d.Expire();
            FeedAll(d, form, keys);
            d.Expire();
            TakeAll(d, keys);
            const PcCode plain = form.size() == 1 ? CodeOf(TypedKey(form[0] & 0x7F).key,
                                                           TypedKey(form[0] & 0x7F).column)
                                                  : normal;
            EXPECT_EQ(keys, (std::vector<PcKey>{EscKey, Ch(plain.character, plain.scan)}));
            ++tried;
        }
    }
    EXPECT_GT(tried, 80u);
}

TEST(KeyDecoder, EightBitControlsAreControls) {
    ExpectDecodes({
        // 9Bh is CSI and 8Fh SS3, raw or written as a code point in UTF-8.
        {"\x9b"
         "A"sv,
         {Ext(0x48)}},
        {"\xc2\x9b"
         "B"sv,
         {Ext(0x50)}},
        {"\x8fP"sv, {Ext(0x3B)}},
        {"\x9b"
         "1;5C"sv,
         {Ext(0x74)}},
        {"\x9b\r"
         "1;5A"sv,
         {Ch(0x0D, 0x1C), Ext(0x8D)}},  // no Alt form: a control is acted on, CSI goes on
        {"\x9b"sv, {}},
        // Strings end with the 8-bit ST, and other C1 controls are no keys.
        {"\x9d"
         "0;title\x9cx"sv,
         {Ch('x', 0x2D)}},
        {"\x90"
         "1$r0m\x9cx"sv,
         {Ch('x', 0x2D)}},
        {"\x84\x85\x9c\x9fx\x9c"
         "y"sv,
         {Ch('y', 0x15)}},
        // Inside a UTF-8 character a byte in 80h-9Fh is only part of it.
        {"\xc3\x9c"sv, {Ch(0x9A, 0)}},  // Ü
    });
    KeyDecoder d;
    std::vector<PcKey> keys;
    FeedAll(d, "\x9b?62;22c\x9b?2026;2$y", keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(d.Replies().Take(), reply::PrimaryAttributes | reply::SyncUpdate);
}

TEST(KeyDecoder, ControlsInsideASequenceAreActedOnAndItGoesOn) {
    ExpectDecodes({
        {CSI "1;\x05"
             "5A"sv,
         {Ch(0x05, 0x12), Ext(0x8D)}},
        {CSI "[\x03"
             "A"sv,
         {Ch(0x03, 0x2E), Ext(0x3B)}},
        {SS3 "5\rP"sv, {Ch(0x0D, 0x1C), Ext(0x5E)}},
        {CSI "15\x7f~"sv, {Ext(0x3F)}},  // DEL is ignored, as terminals ignore it
        // CAN and SUB cancel the sequence; ESC starts another.
        {CSI "1;5\x18"
             "A"sv,
         {Ch('A', 0x1E)}},
        {CSI "1;5\x1a"
             "A"sv,
         {Ch('A', 0x1E)}},
        {CSI "1;5" ESC "OA"sv, {Ext(0x48)}},
        // A long reply too.
        {CSI "?64;1;2;6;9;15;16;17;18;\x07"
             "21;22;28cx"sv,
         {Ch(0x07, 0x22), Ch('x', 0x2D)}},
    });
    KeyDecoder d;
    std::vector<PcKey> keys;
    FeedAll(d,
            CSI
            "?62;\x05"
            "22c",
            keys);
    EXPECT_EQ(keys, std::vector<PcKey>{Ch(0x05, 0x12)}) << "no c: the reply is whole";
    EXPECT_EQ(d.Replies().Take(), reply::PrimaryAttributes);
}

TEST(KeyDecoder, PartialSequencesAreDroppedWhole) {
    ExpectDecodes({
        // Cut off by silence.
        {CSI "1;5"sv, {}},
        {CSI "["sv, {}},
        {SS3 "5"sv, {}},
        {CSI "M!"sv, {}},  // a cut-off mouse report
        // Cut off by a control or by a byte beyond ASCII: that byte is still a key.
        {CSI "1;5\x03"sv, {Ch(0x03, 0x2E)}},
        {CSI "1;5\r"sv, {Ch(0x0D, 0x1C)}},
        {CSI "1;5" ESC "[B"sv, {Ext(0x50)}},
        {SS3 "5" ESC "[B"sv, {Ext(0x50)}},
        {CSI "[\r"sv, {Ch(0x0D, 0x1C)}},
        {CSI "12éx"sv, {Ch(0x82, 0), Ch('x', 0x2D)}},
    });
    KeyDecoder d;
    std::vector<PcKey> keys;
    FeedAll(d, CSI "1;"sv, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(d.Pending());
    FeedAll(d, "5A"sv, keys);
    EXPECT_EQ(keys, std::vector<PcKey>{Ext(0x8D)});
    EXPECT_FALSE(d.Pending());
}

TEST(KeyDecoder, UnknownSequencesLeakNothing) {
    // Each is followed by z: only the z may come out.
    const std::string_view unknown[] = {
        CSI "99~",    CSI "5A",          CSI "2;5;7A",     CSI "1;5u",  CSI "?31u",   CSI "27;5;9~",
        CSI "?1u",    CSI ">0;276;0c",   CSI "!p",         CSI "1;2$x", CSI "E",      CSI "G",
        CSI "=1;1u",  CSI "0c",          CSI "1;2;3;4;5~", CSI "2 q",   CSI "=5c",    CSI "1?5A",
        CSI "1 5A",   SS3 "E",           SS3 "z",          SS3 "!",     SS3 "1;2;3P", SS3 "?5A",
        SS3 "3;2P",   ESC "[[Z",         CSI "200~",       CSI "201~",  CSI "I",      CSI "O",
        CSI "65536~", CSI "4294967307~",
    };
    for (std::string_view bytes : unknown) {
        SCOPED_TRACE(Shown(bytes));
        EXPECT_EQ(Decode(std::string(bytes) + "z"), std::vector<PcKey>{Ch('z', 0x2C)});
    }
}

TEST(KeyDecoder, ReportsMouseAndStringsLeakNothing) {
    const std::string_view consumed[] = {
        CSI "24;80R",
        CSI "1;1R",
        CSI "12;1R",
        CSI "?5;10R",  // positions
        CSI "M !!",
        CSI "M#\xff\xff",
        CSI "<0;10;5M",
        CSI "<0;10;5m",
        CSI "<64;200;60M",
        CSI "32;10;5M",  // mouse: X10, SGR, urxvt
        ESC "]11;rgb:0000/0000/0000\a",
        ESC "]11;rgb:ffff/ffff/ffff" ESC "\\",
        ESC "P>|xterm(380)" ESC "\\",
        ESC "P1$r0m" ESC "\\",
        ESC "_Gi=1;OK" ESC "\\",
        ESC "^privacy" ESC "\\",
        ESC "Xstart of string" ESC "\\",
        ESC "]0;a title with é\a",
        ESC
        "]52;c;"
        "aGVsbG8gd29ybGQgaGVsbG8gd29ybGQgaGVsbG8gd29ybGQ=\a",  // long
    };
    for (std::string_view bytes : consumed) {
        SCOPED_TRACE(Shown(bytes));
        EXPECT_EQ(Decode(std::string(bytes) + "z"), std::vector<PcKey>{Ch('z', 0x2C)});
    }
    // A string cut off by silence is dropped; ESC inside a string starts a new sequence.
    ExpectDecodes({
        {ESC "]11;rgb:00"sv, {}},
        {ESC "]11;rgb:00" ESC "[A"sv, {Ext(0x48)}},
        {ESC "]11;rgb:00" ESC ""sv, {}},
        {ESC "]11\x18z"sv, {Ch('z', 0x2C)}},  // CAN cancels
    });
}

TEST(KeyDecoder, BracketedPasteMarkersGoTheTextStays) {
    EXPECT_EQ(Decode(CSI "200~hi\r" CSI "201~"sv),
              (std::vector<PcKey>{Ch('h', 0x23), Ch('i', 0x17), Ch(0x0D, 0x1C)}));
}

TEST(KeyDecoder, OverlongSequencesAreDroppedToTheirFinalByte) {
    // ESC [ and 29 parameter bytes and the final fit in MaxSequence; one more does not.
    const std::string fits = std::string(CSI) + std::string(26, '0') + "1;5A";
    ASSERT_EQ(fits.size(), KeyDecoder::MaxSequence);
    EXPECT_EQ(Decode(fits), std::vector<PcKey>{Ext(0x8D)});
    const std::string overlong = std::string(CSI) + std::string(27, '0') + "1;5A";
    EXPECT_EQ(Decode(overlong + "b"), std::vector<PcKey>{Ch('b', 0x30)});
    // Far longer, with intermediates, and cut off by a control.
    EXPECT_EQ(Decode(std::string(CSI) + std::string(500, ';') + " !~b"),
              std::vector<PcKey>{Ch('b', 0x30)});
    EXPECT_EQ(Decode(std::string(CSI) + std::string(100, '1') + "\r"),
              std::vector<PcKey>{Ch(0x0D, 0x1C)});
    EXPECT_EQ(Decode(std::string(SS3) + std::string(100, '1') + "Pb"),
              std::vector<PcKey>{Ch('b', 0x30)});
    EXPECT_EQ(Decode(std::string(CSI) + std::string(100, '1')), std::vector<PcKey>{});
}

TEST(KeyDecoder, ExpireWaitsForRoom) {
    KeyDecoder d;
    for (int i = 0; i < 5; ++i) d.Feed('a');
    d.Feed(0x1B);
    d.Feed('b');   // Alt+B
    d.Feed(0x1B);  // pending
    ASSERT_FALSE(d.CanFeed());
    ASSERT_TRUE(d.Pending());
    d.Expire();
    EXPECT_TRUE(d.Pending()) << "no room: the Esc would be lost";
    std::vector<PcKey> keys;
    PcKey key;
    ASSERT_TRUE(d.Take(key));
    d.Expire();
    EXPECT_FALSE(d.Pending());
    TakeAll(d, keys);
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keys[4], Ext(0x30));
    EXPECT_EQ(keys[5], EscKey);
}

// Input as a terminal sends it for a session of typing: every kind of key, in one stream.
const std::string_view Session =
    "ab" CSI "A" SS3 "B" CSI "1;5C" CSI "5~" CSI
    "6;3~"
    "é\r" ESC "x" ESC ESC "q" CSI "?2026;2$y" CSI "[C" CSI "2^" CSI "a" SS3 "p" CSI "<0;3;4M" ESC
    "]11;rgb:1/2/3\a"
    "\x7f" ESC "\x7f" CSI "1;3P" CSI
    "24;80R"
    "½" CSI "Z" CSI
    "M !!"
    "\t" CSI "27u" CSI "97;5u" CSI "57414;3u" CSI "1;1:3A" CSI "57419u" ESC;

TEST(KeyDecoder, ASplitBetweenReadsDecidesNothing) {
    const std::vector<PcKey> whole = Decode(Session);
    ASSERT_EQ(whole.size(), 27u);
    for (std::size_t split = 0; split <= Session.size(); ++split) {
        SCOPED_TRACE(split);
        KeyDecoder d;
        std::vector<PcKey> keys;
        FeedAll(d, Session.substr(0, split), keys);
        // What the first read gave is final: a beginning of the whole.
        ASSERT_LE(keys.size(), whole.size());
        EXPECT_TRUE(std::equal(keys.begin(), keys.end(), whole.begin()));
        FeedAll(d, Session.substr(split), keys);
        d.Expire();
        TakeAll(d, keys);
        EXPECT_EQ(keys, whole);
    }
}

TEST(KeyDecoder, RandomInputGivesValidKeysWhateverTheSplit) {
    // Bytes that make sequences likely, and some that break them.
    const std::string alphabet =
        "\x1b\x1b\x1b[[[OOO;;;0123456789~~$^@ABCDHFPQRSZabcdMmRy?<>]\\P"
        "\x07\x03\r\x7f\x80\x9b\xc3\xa9\xe2\x96\x88\xff qzuu::E5";
    std::mt19937 random(2026);
    for (int round = 0; round < 3000; ++round) {
        std::string input(random() % 40, ' ');
        for (char& c : input) c = alphabet[random() % alphabet.size()];
        SCOPED_TRACE(Shown(input));
        const std::vector<PcKey> whole = Decode(input);
        for (const PcKey& key : whole) ASSERT_TRUE(ValidKey(key)) << testing::PrintToString(key);
        const std::size_t split = input.empty() ? 0 : random() % input.size();
        KeyDecoder d;
        std::vector<PcKey> keys;
        FeedAll(d, std::string_view(input).substr(0, split), keys);
        FeedAll(d, std::string_view(input).substr(split), keys);
        d.Expire();
        TakeAll(d, keys);
        ASSERT_EQ(keys, whole);
    }
}

TEST(KeyDecoder, ABurstOfHundredsOfKeysArrivesWholeAndInOrder) {
    // A host loop: feed while CanFeed, move keys into the BIOS queue while it has room,
    // and a program that reads a few keys between reads.
    struct Piece {
        std::string_view bytes;
        PcKey key;
    };
    const Piece pieces[] = {
        {CSI "B", Ext(0x50)},    {"x", Ch('x', 0x2D)},   {SS3 "P", Ext(0x3B)},
        {CSI "1;5D", Ext(0x73)}, {"é", Ch(0x82, 0)},     {ESC "a", Ext(0x1E)},
        {CSI "6~", Ext(0x51)},   {"\r", Ch(0x0D, 0x1C)}, {CSI "[B", Ext(0x3C)},
    };
    std::string input;
    std::vector<PcKey> expected;
    for (int i = 0; i < 600; ++i) {
        const Piece& p = pieces[(i * 7) % std::size(pieces)];
        input += p.bytes;
        expected.push_back(p.key);
    }
    KeyDecoder d;
    KeyQueue queue;
    std::vector<PcKey> read;
    std::size_t next = 0;
    for (int pass = 0; pass < 10000 && read.size() < expected.size(); ++pass) {
        while (next < input.size() && d.CanFeed()) d.Feed(static_cast<uint8_t>(input[next++]));
        PcKey key;
        while (!queue.Full() && d.Take(key)) queue.Push(key);
        for (int n = 0; n < 5 && !queue.Empty(); ++n) read.push_back(queue.Pop());
    }
    EXPECT_EQ(next, input.size());
    EXPECT_FALSE(d.Pending());
    PcKey key;
    EXPECT_FALSE(d.Take(key));
    EXPECT_EQ(read, expected);
}

}  // namespace
}  // namespace qm::terminal
