// The wait for the colour adapter's horizontal retrace before each cell store, counted in
// reads of the simulated status register at 3DAh.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console_fixture.h"

namespace qm::console {
namespace {

using platform::AdapterKind;
using platform::StatusRegister;
using testing::ConsolePc;

constexpr uint32_t Display = StatusRegister::DisplayReads;
constexpr uint32_t Retrace = StatusRegister::RetraceReads;
constexpr uint32_t Line = Display + Retrace;
constexpr uint32_t VerticalStart = Line * StatusRegister::VisibleLines;

// Reads the register until its next read is the `phase`-th of the frame.
void AdvanceTo(platform::Machine& m, uint32_t phase) {
    while (m.status.reads < phase) m.status.Read();
}

TEST(RetraceWait, ReadsBeforeOneCellDependOnWhereTheRasterIs) {
    struct Case {
        const char* name;
        uint32_t phase;  // raster position when the write starts
        uint64_t reads;  // status reads until the cell is stored
    };
    const Case cases[] = {
        {"start of a display period: until the retrace begins", 0, Display + 1},
        {"late in a display period", Display - 1, 2},
        // A retrace already under way is let pass; the next one is used.
        {"during a horizontal retrace", Display, Retrace + Display + 1},
        {"during the vertical retrace: at once", VerticalStart, 1},
        {"last read of the vertical retrace", VerticalStart + StatusRegister::VerticalReads - 1, 1},
        {"last horizontal retrace before the vertical one", VerticalStart - Retrace, Retrace + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsolePc pc(AdapterKind::Cga);
        ASSERT_EQ(pc.writer().RetraceWait, 1);
        AdvanceTo(pc.m(), c.phase);
        pc.writer().PutString(1, 1, 0x07, "A");
        EXPECT_EQ(pc.m().status.reads - c.phase, c.reads);
        EXPECT_EQ(pc.Char(1, 1), 'A');
    }
}

TEST(RetraceWait, OneCellPerHorizontalRetrace) {
    ConsolePc pc(AdapterKind::Cga);
    const std::string text(80, '#');
    pc.writer().PutString(1, 3, 0x07, text);
    // The first cell waits out the display period; each later one starts just after the
    // retrace the previous cell used and so waits for the following one.
    EXPECT_EQ(pc.m().status.reads, (Display + 1) + 79 * uint64_t{Line});
}

TEST(RetraceWait, DuringTheVerticalRetraceEveryCellIsStoredAtOnce) {
    ConsolePc pc(AdapterKind::Cga);
    AdvanceTo(pc.m(), VerticalStart);
    pc.writer().PutString(1, 1, 0x07, "ABCDE");
    EXPECT_EQ(pc.m().status.reads, VerticalStart + 5);
}

TEST(RetraceWait, EveryKindOfStoreWaits) {
    struct Case {
        const char* name;
        void (*write)(ScreenWriter&);
        uint64_t cells;
    };
    const Case cases[] = {
        {"PutString", [](ScreenWriter& w) { w.PutString(1, 1, 0x07, "abc"); }, 3},
        {"PutChars", [](ScreenWriter& w) { w.PutChars(1, 1, "abcd"); }, 4},
        {"PutAttributes", [](ScreenWriter& w) { w.PutAttributes(1, 1, 0x70, 5); }, 5},
        {"ClearRegion", [](ScreenWriter& w) { w.ClearRegion(1, 1, 3, 2, 0, 0); }, 6},
        {"DrawBox", [](ScreenWriter& w) { w.DrawBox(1, 1, 4, 3, 7, 0, 2); }, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsolePc pc(AdapterKind::Cga);
        c.write(pc.writer());
        EXPECT_EQ(pc.m().status.reads, (Display + 1) + (c.cells - 1) * Line);
    }
}

TEST(RetraceWait, InterruptsAreOnAgainAfterEveryCell) {
    ConsolePc cga(AdapterKind::Cga);
    cga.m().interruptsEnabled = false;
    cga.writer().PutString(1, 1, 0x07, "A");
    EXPECT_TRUE(cga.m().interruptsEnabled);
    cga.writer().PutAttributes(1, 1, 0x70, 2);
    EXPECT_TRUE(cga.m().interruptsEnabled);
    cga.writer().PutChars(1, 1, "Z");
    EXPECT_TRUE(cga.m().interruptsEnabled);

    // Without the wait the writer leaves the interrupt flag alone.
    ConsolePc vga(AdapterKind::Vga);
    vga.m().interruptsEnabled = false;
    vga.writer().PutString(1, 1, 0x07, "A");
    EXPECT_FALSE(vga.m().interruptsEnabled);
}

}  // namespace
}  // namespace qm::console
