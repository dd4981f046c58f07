// The whole program on the headless host's monochrome machine: it draws in the
// monochrome adapter's memory, without retrace waits, in video mode 7.
#include <gtest/gtest.h>

#include "app/app_rig.h"
#include "headless/headless_host.h"

namespace qm::testing {
namespace {

TEST(MonochromeAdapter, ProgramDrawsInItsMemoryAndEndsWithItsCursor) {
    AppRig rig(platform::AdapterKind::Monochrome);
    bool checked = false;
    rig.script().Type("x").Then([&](platform::Machine& m) {
        EXPECT_EQ(rig.program.console.writer.VideoSegment, platform::MonoSegment);
        EXPECT_EQ(rig.program.console.writer.RetraceWait, 0);
        EXPECT_EQ(m.videoMode(), 7);
        EXPECT_EQ(m.status.reads, 0u) << "the colour adapter's status register is never read";
        // The menu is in B000h; the colour adapter's memory at B800h stays as it was.
        EXPECT_EQ(headless::RowText(m, 1).substr(0, 3), "╔");
        EXPECT_EQ(headless::CellChar(m, 31, 25), '<');  // "<Esc>"
        for (uint16_t offset = 0; offset < platform::ScreenBytes; ++offset) {
            ASSERT_EQ(m.Load8(platform::ColourSegment, offset), 0) << "at " << offset;
        }
        checked = true;
    });
    rig.script().Key(Esc);
    const RunResult result = rig.Run();
    ASSERT_TRUE(checked);
    ASSERT_TRUE(result.ended);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(rig.machine().cursor().startLine, 12);
    EXPECT_EQ(rig.machine().cursor().endLine, 13);
    EXPECT_TRUE(rig.machine().cursor().Visible());
    EXPECT_EQ(rig.program.console.writer.VideoSegment, platform::MonoSegment);
}

}  // namespace
}  // namespace qm::testing
