// The reader of the terminal's replies, fed through the key decoder as the host feeds it:
// which sequences are replies to the host's queries, what they say, and that none of them
// ever becomes a key; a cursor position report only while one is due.
#include "terminal/terminal_replies.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/readable_bytes.h"
#include "terminal/key_decoder.h"

namespace qm::terminal {
namespace {

using platform::PcKey;

#define ESC "\x1b"
#define CSI ESC "["
#define SS3 ESC "O"

void FeedAll(KeyDecoder& d, std::string_view bytes, std::vector<PcKey>& keys) {
    for (const char b : bytes) {
        PcKey key;
        while (!d.CanFeed() && d.Take(key)) keys.push_back(key);
        d.Feed(static_cast<uint8_t>(b));
    }
    PcKey key;
    while (d.Take(key)) keys.push_back(key);
}

// The keys of `bytes` followed by silence.
std::vector<PcKey> Keys(KeyDecoder& d, std::string_view bytes) {
    std::vector<PcKey> keys;
    FeedAll(d, bytes, keys);
    d.Expire();
    PcKey key;
    while (d.Take(key)) keys.push_back(key);
    return keys;
}

constexpr PcKey ShiftF3{0, 0x56};
constexpr PcKey AltF3{0, 0x6A};
constexpr PcKey LetterX{'x', 0x2D};

TEST(TerminalReplies, RepliesToTheStartUpQueriesAreReadNotTyped) {
    struct Reply {
        std::string bytes;
        uint32_t reports;
    };
    const Reply replies[] = {
        {CSI "?2026;1$y", reply::SyncUpdate},
        {CSI "?2026;2$y", reply::SyncUpdate},
        {CSI "?2026;3$y", reply::SyncUpdate},
        {CSI "?2026;4$y", 0},  // permanently reset (VTE): never on
        {CSI "?2026;0$y", 0},  // not recognised
        {CSI "?2027;1$y", 0},
        {CSI "?2026;1y", 0},
        {CSI "?62;22c", reply::PrimaryAttributes},
        {CSI "?1;2c", reply::PrimaryAttributes},
        {CSI "?2026;2$y" CSI "?64;1;9c", reply::SyncUpdate | reply::PrimaryAttributes},
        {CSI ">1;10;0c", 0},                   // secondary attributes
        {CSI "?0u", reply::KeyboardProtocol},  // the keyboard protocol's flags
        {CSI "?1u", reply::KeyboardProtocol},
        {CSI "?31u", reply::KeyboardProtocol},
        {CSI "?0u" CSI "?62;22c", reply::KeyboardProtocol | reply::PrimaryAttributes},
        {CSI "?1;2u", 0},
        // Longer than any key: xterm's own, and one listing a hundred features.
        {CSI "?64;1;2;6;9;15;16;17;18;21;22;28c", reply::PrimaryAttributes},
        {CSI "?2026;0$y" CSI "?64;1;2;6;9;15;16;17;18;21;22;28c", reply::PrimaryAttributes},
        {CSI "?" + std::string(99, '1') + ";1c", reply::PrimaryAttributes},
        {CSI "?64;1;2;6;9;15;16;17;18;21;22;28$c", 0},
        {CSI "?64;1;2;6;9;15;16;17;18;21;22;28C", 0},
        {CSI ">64;1;2;6;9;15;16;17;18;21;22;28c", 0},
        {SS3 "?64;1;2;6;9;15;16;17;18;21;22;28c", 0},
        {CSI ">1u", 0},  // what the program sends, echoed back: no reply
    };
    for (const Reply& r : replies) {
        SCOPED_TRACE(qm::testing::Readable(r.bytes));
        KeyDecoder d;
        std::vector<PcKey> keys;
        FeedAll(d, r.bytes, keys);
        d.Expire();
        PcKey key;
        while (d.Take(key)) keys.push_back(key);
        EXPECT_TRUE(keys.empty());
        EXPECT_EQ(d.Replies().Take(), r.reports);
        EXPECT_EQ(d.Replies().Take(), 0u) << "taken once";
    }
}

TEST(TerminalReplies, ACursorReportOnlyWhileOneIsDue) {
    struct Case {
        std::string_view bytes;
        bool due;
        bool report;  // read as a cursor report
        CursorReport position;
        std::vector<PcKey> keys;
    };
    const Case cases[] = {
        {CSI "12;40R", true, true, {12, 40}, {}},
        {CSI "1;2R", true, true, {1, 2}, {}},  // not Shift+F3 while a report is due
        {CSI "1;3R", true, true, {1, 3}, {}},
        {CSI "?3;7;1R", true, true, {3, 7}, {}},  // DECXCPR, with the page
        {CSI "12;40R", false, false, {}, {}},     // not asked for: no key either
        {CSI "1;2R", false, false, {}, {ShiftF3}},
        {CSI "1;3R", false, false, {}, {AltF3}},
        {CSI "1;131R", false, false, {}, {AltF3}},  // kitty's Alt+F3 with Num Lock on
        {CSI "R", true, false, {}, {{0, 0x3D}}},    // F3 alone is no report
        {CSI "0;5R", true, false, {}, {}},          // row 0: no report, and no key
        {CSI "3;4$R", true, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qm::testing::Readable(c.bytes));
        KeyDecoder d;
        if (c.due) d.Replies().Expect(reply::CursorPosition);
        EXPECT_EQ(Keys(d, c.bytes), c.keys);
        const uint32_t got = d.Replies().Take();
        EXPECT_EQ((got & reply::CursorPosition) != 0, c.report);
        if (c.report) {
            EXPECT_EQ(d.Replies().Cursor().row, c.position.row);
            EXPECT_EQ(d.Replies().Cursor().column, c.position.column);
            EXPECT_EQ(d.Replies().Due(), 0u) << "no longer due once in";
        }
    }
}

TEST(TerminalReplies, OnceTheReportIsInShiftF3IsAKeyAgain) {
    KeyDecoder d;
    d.Replies().Expect(reply::CursorPosition);
    EXPECT_EQ(Keys(d, CSI "5;9R" CSI "1;2R"), std::vector<PcKey>{ShiftF3});
    EXPECT_EQ(d.Replies().Cursor().row, 5);
}

TEST(TerminalReplies, PrimaryAttributesEndWhatIsDue) {
    // The terminal answers in order: what has not come before DA1 will not come.
    KeyDecoder d;
    d.Replies().Expect(reply::CursorPosition | reply::KeyboardProtocol | reply::SyncUpdate |
                       reply::PrimaryAttributes);
    EXPECT_EQ(Keys(d, CSI "?0u"), std::vector<PcKey>{});
    EXPECT_EQ(d.Replies().Due(),
              reply::CursorPosition | reply::SyncUpdate | reply::PrimaryAttributes);
    EXPECT_EQ(Keys(d, CSI "?62;22c" CSI "1;2R"), std::vector<PcKey>{ShiftF3});
    EXPECT_EQ(d.Replies().Due(), 0u);
    EXPECT_EQ(d.Replies().Take(), reply::KeyboardProtocol | reply::PrimaryAttributes);
}

TEST(TerminalReplies, PaletteColours) {
    struct Case {
        std::string_view bytes;
        bool report;
        PaletteEntry entry;
    };
    const Case cases[] = {
        {ESC "]4;3;rgb:aaaa/5555/0000" ESC "\\", true, {3, 0xAAAA, 0x5555, 0x0000, 4}},
        {ESC "]4;3;rgb:cdcd/cdcd/0000\a", true, {3, 0xCDCD, 0xCDCD, 0, 4}},  // xterm's yellow
        {ESC "]4;3;rgb:c0/80/00\a", true, {3, 0xC0, 0x80, 0, 2}},
        {ESC "]4;11;rgb:F/F/0\a", true, {11, 0xF, 0xF, 0, 1}},
        {ESC "]4;255;rgb:0000/0000/0000\a", true, {255, 0, 0, 0, 4}},
        {ESC "]4;3;rgb:aaaa/5555\a", false, {}},          // a component short
        {ESC "]4;3;rgb:aaaa/55/0000\a", false, {}},       // components of different lengths
        {ESC "]4;3;rgb:aaaaa/55555/00000\a", false, {}},  // five digits
        {ESC "]4;3;rgb:aaga/5555/0000\a", false, {}},     // not hex
        {ESC "]4;256;rgb:0/0/0\a", false, {}},            // no such entry
        {ESC "]4;3;#aa5500\a", false, {}},                // another form
        {ESC "]4;;rgb:0/0/0\a", false, {}},
        {ESC "]10;rgb:ffff/ffff/ffff\a", false, {}},          // the foreground: not asked for
        {ESC "P4;3;rgb:aaaa/5555/0000" ESC "\\", false, {}},  // a DCS, not an OSC
        {ESC "]4;3;rgb:aaaa/5555/0000/0000/0000\a", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qm::testing::Readable(c.bytes));
        KeyDecoder d;
        EXPECT_EQ(Keys(d, std::string(c.bytes) + "x"), std::vector<PcKey>{LetterX});
        EXPECT_EQ((d.Replies().Take() & reply::PaletteColour) != 0, c.report);
        if (!c.report) continue;
        const PaletteEntry e = d.Replies().Palette();
        EXPECT_EQ(e.index, c.entry.index);
        EXPECT_EQ(e.red, c.entry.red);
        EXPECT_EQ(e.green, c.entry.green);
        EXPECT_EQ(e.blue, c.entry.blue);
        EXPECT_EQ(e.digits, c.entry.digits);
    }
}

}  // namespace
}  // namespace qm::terminal
