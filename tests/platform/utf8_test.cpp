// The UTF-8 decoder: whole characters, and what is refused, byte by byte and over strings.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::platform {
namespace {

// The code points a byte-by-byte run finds in `bytes`, a broken byte fed again as the
// key decoder does; a refused character is 0xFFFD.
std::u32string FeedAll(std::string_view bytes) {
    Utf8Decoder decoder;
    std::u32string out;
    for (std::size_t i = 0; i < bytes.size();) {
        switch (decoder.Feed(static_cast<uint8_t>(bytes[i]))) {
            case Utf8Decoder::Step::Done:
                out += decoder.value();
                ++i;
                break;
            case Utf8Decoder::Step::Partial:
                ++i;
                break;
            case Utf8Decoder::Step::Invalid:
                out += U'\uFFFD';
                ++i;
                break;
            case Utf8Decoder::Step::Broken:
                out += U'\uFFFD';
                break;
        }
    }
    if (decoder.Pending()) out += U'\uFFFD';
    return out;
}

TEST(Utf8, DecodesWholeCharactersAndRefusesTheRest) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u32string decoded;
    };
    const std::vector<Case> cases = {
        {"ASCII", "Az~", U"Az~"},
        {"two bytes", "\xC3\xA9", U"é"},
        {"three bytes", "\xE2\x95\x94\xE2\x96\x88", U"╔█"},
        {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
        {"the last code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        {"an overlong two-byte form", "\xC0\x80x", U"\uFFFD\uFFFDx"},
        {"an overlong three-byte form", "\xE0\x80\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"a surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"past 10FFFFh", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a stray continuation byte",
         "\x80"
         "a",
         U"\uFFFDa"},
        {"a character cut by ASCII",
         "\xE2\x95"
         "a",
         U"\uFFFDa"},
        {"a character cut by another", "\xC3\xC3\xA9", U"\uFFFDé"},
        {"cut at the end", "a\xE2\x95", U"a\uFFFD"},
        {"F5h-FFh", "\xF5\xFF", U"\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FeedAll(c.bytes), c.decoded);
        // Over a string: the same characters where every one is whole, and a refusal
        // wherever one is not.
        std::u32string whole;
        bool refused = false;
        for (std::size_t at = 0; at < c.bytes.size();) {
            char32_t cp = 0;
            if (NextCodePoint(c.bytes, at, cp)) {
                whole += cp;
            } else {
                refused = true;
            }
        }
        const bool broken = c.decoded.find(U'\uFFFD') != std::u32string::npos;
        EXPECT_EQ(refused, broken);
        if (!broken) {
            EXPECT_EQ(whole, c.decoded);
        }
    }
}

TEST(Utf8, SingleCodePointTakesExactlyOneCharacter) {
    EXPECT_EQ(SingleCodePoint("é"), U'é');
    EXPECT_EQ(SingleCodePoint("a"), U'a');
    EXPECT_EQ(SingleCodePoint(""), 0u);
    EXPECT_EQ(SingleCodePoint("ab"), 0u);
    EXPECT_EQ(SingleCodePoint("\xC3"), 0u);
    EXPECT_EQ(SingleCodePoint("Enter"), 0u);
}

}  // namespace
}  // namespace qm::platform
