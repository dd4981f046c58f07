// The terminal's report of the rendition it kept for a 24-bit background, read by the key
// decoder from the input and handed to the replies like any reply: a table of replies, well-formed
// and not, and the key typed after each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/readable_bytes.h"
#include "terminal/key_decoder.h"

namespace qm::terminal {
namespace {

struct Case {
    std::string bytes;
    bool reported;
    ColourDepth depth;
};

TEST(ColoursReply, ReadFromTheInputAndNeverAKey) {
    using enum ColourDepth;
    const std::vector<Case> cases = {
        {"\x1bP1$r0;48:2::170:85:0m\x1b\\", true, TrueColour},  // as xterm reports it
        {"\x1bP1$r0;48;2;170;85;0m\x1b\\", true, TrueColour},
        {"\x1bP1$r48:5:130m\x1b\\", true, Indexed256},
        {"\x1bP1$r0;48;5;130m\x1b\\", true, Indexed256},
        {"\x1bP1$r0;43m\x1b\\", true, Ansi16},  // the nearest of 8
        {"\x1bP1$r0m\x1b\\", true, Ansi16},
        {"\x1bP0$r\x1b\\", false, Ansi16},                    // refused
        {"\x1bP1$r0;48:2::170:85:0\x1b\\", false, Ansi16},    // no final m
        {"\x1bP1$r0;48:2::170:85:0xm\x1b\\", false, Ansi16},  // not a rendition
        {"\x1bP1$r0;48:2::170:85:0m\x07", false, Ansi16},     // BEL ends no DCS reply
        {"\x1bP1$r0;1;4;5;7;38:2::255:255:255;48:2::170:85:0m\x1b\\", false, Ansi16},  // too long
        {"\x1b]1$r0;48:2::170:85:0m\x1b\\", false, Ansi16},    // an OSC, not a DCS
        {"\x1bP1+r636f6c6f7273=323536\x1b\\", false, Ansi16},  // another kind of reply
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qm::testing::Readable(c.bytes));
        KeyDecoder decoder;
        for (const char b : c.bytes + "x") decoder.Feed(static_cast<uint8_t>(b));
        const uint32_t reports = decoder.Replies().Take();
        EXPECT_EQ((reports & reply::Colours) != 0, c.reported);
        EXPECT_EQ(decoder.Replies().Colours(), c.depth);
        // Only the key typed after the reply comes out.
        PcKey key;
        ASSERT_TRUE(decoder.Take(key));
        EXPECT_EQ(key.character, 'x');
        EXPECT_FALSE(decoder.Take(key));
    }
}

}  // namespace
}  // namespace qm::terminal
