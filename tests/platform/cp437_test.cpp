// Code page 437 as Unicode: the whole table in both directions, and the property that no
// code ever reaches the terminal as a control character.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::platform {
namespace {

// An encoder apart from the one under test, so the expected bytes do not come from the code being
// checked. It knows one to three bytes, enough for code points below U+10000: U+2302 gives E2 8C
// 82.
std::string Utf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

TEST(Cp437, EveryCodeFrom01hRoundTripsThroughUnicode) {
    // 00h is left out because it shows as a space, and a space goes back to 20h. The counter is an
    // int, as a uint8_t could never pass FFh and end the loop.
    for (int code = 0x01; code <= 0xFF; ++code) {
        SCOPED_TRACE(testing::Message() << std::hex << code);
        const char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(code));
        uint8_t back = 0;
        ASSERT_TRUE(UnicodeToCp437(cp, back));
        EXPECT_EQ(back, code);
        EXPECT_EQ(Cp437ToUtf8(static_cast<uint8_t>(code)), Utf8(cp));
    }
}

TEST(Cp437, NoCodeIsShownAsAControlCharacter) {
    for (int code = 0x00; code <= 0xFF; ++code) {
        SCOPED_TRACE(testing::Message() << std::hex << code);
        const char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(code));
        // Together these three checks shut out the C0 controls, DEL and the C1 controls, which a
        // terminal may act on instead of showing.
        EXPECT_GE(cp, U' ');
        EXPECT_NE(cp, U'\x7F');
        EXPECT_FALSE(cp >= 0x80 && cp <= 0x9F);
        EXPECT_FALSE(Cp437ToUtf8(static_cast<uint8_t>(code)).empty());
    }
}

TEST(Cp437, NulIsShownAsASpaceAndASpaceIs20h) {
    EXPECT_EQ(Cp437ToUtf8(0x00), " ");
    uint8_t code = 0;
    ASSERT_TRUE(UnicodeToCp437(U' ', code));
    EXPECT_EQ(code, 0x20);
}

TEST(Cp437, ChosenGlyphs) {
    struct Case {
        uint8_t code;
        char32_t cp;
        const char* utf8;
    };
    const Case cases[] = {
        {0x01, U'\u263A', "☺"},      {0x09, U'\u25CB', "○"}, {0x1B, U'\u2190', "←"},
        {0x41, U'A', "A"},           {0x7F, U'\u2302', "⌂"}, {0x80, U'\u00C7', "Ç"},
        {0xB0, U'\u2591', "░"},      {0xC9, U'\u2554', "╔"}, {0xDB, U'\u2588', "█"},
        {0xFF, U'\u00A0', "\u00A0"},
    };
    for (const Case& c : cases) {
        // A uint8_t would be streamed as a character, so it is made an int to print as a number.
        SCOPED_TRACE(testing::Message() << std::hex << int(c.code));
        EXPECT_EQ(Cp437ToUnicode(c.code), c.cp);
        EXPECT_EQ(Cp437ToUtf8(c.code), c.utf8);
    }
}

TEST(Cp437, CodePointsWithoutAGlyphAreRefused) {
    // U+0000 is refused although code 00h exists, and U+007F because code 7Fh is the house,
    // U+2302. U+1F600 does not fit 16 bits, so a lookup that cut it short would search for F600h.
    for (const char32_t cp : {U'\0', U'\u20AC', U'\u00C0', U'\U0001F600', U'\x7F'}) {
        SCOPED_TRACE(static_cast<uint32_t>(cp));
        uint8_t code = 0;
        EXPECT_FALSE(UnicodeToCp437(cp, code));
    }
}

}  // namespace
}  // namespace qm::platform
