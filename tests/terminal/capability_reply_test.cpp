// The terminal's answer to the number-of-colours query, read by the key decoder from the
// input like any reply: a table of replies, well-formed and not, and the keys around them.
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
    uint32_t colours;
};

TEST(ColoursReply, ReadFromTheInputAndNeverAKey) {
    const std::vector<Case> cases = {
        {"\x1bP1+r636f6c6f7273=323536\x1b\\", true, 256},
        {"\x1bP1+r636F6C6F7273=3136373737323136\x1b\\", true, 16777216},  // upper-case hex
        {"\x1bP1+r636f6c6f7273=38\x1b\\", true, 8},
        {"\x1bP0+r\x1b\\", false, 0},                   // not known to the terminal
        {"\x1bP1+r636f6c6f72=323536\x1b\\", false, 0},  // another capability
        {"\x1bP1+r636f6c6f7273=\x1b\\", false, 0},      // no value
        {"\x1bP1+r636f6c6f7273=3g\x1b\\", false, 0},    // not hex
        {"\x1bP1+r636f6c6f7273=3235\x1b\\", true, 25},
        {"\x1bP1+r636f6c6f7273=41\x1b\\", false, 0},     // "A" is no digit
        {"\x1bP1+r636f6c6f7273=32353\x1b\\", false, 0},  // half a digit
        {"\x1bP1+r636f6c6f7273=323536\x07", false, 0},   // BEL ends no DCS reply
        {"\x1bP1+r636f6c6f7273=32353632353632353632353632\x1b\\", false, 0},  // too long
        {"\x1b]1+r636f6c6f7273=323536\x1b\\", false, 0},                      // an OSC, not a DCS
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qm::testing::Readable(c.bytes));
        KeyDecoder decoder;
        for (const char b : c.bytes + "x") decoder.Feed(static_cast<uint8_t>(b));
        const uint32_t reports = decoder.TakeReports();
        EXPECT_EQ((reports & report::Colours) != 0, c.reported);
        EXPECT_EQ(decoder.ReportedColours(), c.colours);
        // Only the key typed after the reply comes out.
        PcKey key;
        ASSERT_TRUE(decoder.Take(key));
        EXPECT_EQ(key.character, 'x');
        EXPECT_FALSE(decoder.Take(key));
    }
}

}  // namespace
}  // namespace qm::terminal
