// Cursor shapes at start-up and shut-down, and the pointer-device probe.
#include "console/cursor.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "console_fixture.h"

namespace qm::console {
namespace {

using platform::AdapterKind;
using testing::ConsolePc;

// A start line below the end line leaves the cursor no scan lines to show, which is how one
// setting hides it on each of these adapters.
TEST(Cursor, HideSetsLines14To0WhichShowNoCursor) {
    for (const AdapterKind kind : {AdapterKind::Monochrome, AdapterKind::Cga, AdapterKind::Vga}) {
        SCOPED_TRACE(int(kind));
        ConsolePc pc(kind);
        HideCursor(pc.m());
        EXPECT_EQ(pc.m().cursor().startLine, 14);
        EXPECT_EQ(pc.m().cursor().endLine, 0);
        EXPECT_FALSE(pc.m().cursor().Visible());
    }
}

TEST(Cursor, RestoreGivesTheAdaptersStandardShapeWhateverWasThere) {
    struct Case {
        AdapterKind kind;
        uint8_t start, end;
    };
    const Case cases[] = {{AdapterKind::Monochrome, 12, 13},
                          {AdapterKind::Cga, 6, 7},
                          {AdapterKind::Ega, 6, 7},
                          {AdapterKind::Vga, 6, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        ConsolePc pc(c.kind);
        // A shape unlike any expected result, so a restore that put back an earlier shape instead
        // of the standard one would fail.
        SetCursorShape(pc.m(), 0, 15);  // the user's own block cursor
        HideCursor(pc.m());
        RestoreCursor(pc.m(), pc.writer());
        EXPECT_EQ(pc.m().cursor().startLine, c.start);
        EXPECT_EQ(pc.m().cursor().endLine, c.end);
        EXPECT_TRUE(pc.m().cursor().Visible());
    }
}

TEST(Cursor, RestoreGoesByTheDetectedSegment) {
    ConsolePc pc(AdapterKind::Vga);
    // The fixture has already detected a VGA; overwriting the segment makes the two disagree, so
    // 12-13 can come only from the segment and not from the adapter kind.
    pc.writer().VideoSegment = platform::MonoSegment;
    RestoreCursor(pc.m(), pc.writer());
    EXPECT_EQ(pc.m().cursor().startLine, 12);
    EXPECT_EQ(pc.m().cursor().endLine, 13);
}

TEST(PointerProbe, OnlyTheVectorsOffsetWordDecides) {
    struct Case {
        const char* name;
        bool install;
        uint16_t offset, segment;
        bool answers;
        bool result;
        uint32_t resets;
    };
    // The offset word has to be tested as a whole: 0x0100 and 0x0001 each have one zero byte and
    // still count as a driver, while offset 0 means none even with segment 0x1234 set and a driver
    // ready to answer.
    const Case cases[] = {
        {"no driver", false, 0, 0, false, false, 0},
        {"offset 0 with a segment", true, 0x0000, 0x1234, true, false, 0},
        {"driver that answers", true, 0x1234, 0xC800, true, true, 1},
        {"driver that answers 0", true, 0x1234, 0xC800, false, false, 1},
        {"offset with only its high byte set", true, 0x0100, 0x0000, true, true, 1},
        {"offset with only its low byte set", true, 0x0001, 0x0000, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsolePc pc;
        if (c.install) pc.m().InstallPointerDriver(c.offset, c.segment, c.answers);
        EXPECT_EQ(ProbePointerDevice(pc.m()), c.result);
        // The reset count tells a driver that was called and answered 0 (one reset) from one that
        // was never called (no resets), since both give false.
        EXPECT_EQ(pc.m().pointerResets, c.resets);
    }
}

}  // namespace
}  // namespace qm::console
