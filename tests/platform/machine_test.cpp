// The emulated PC: keyboard ring, status register raster, text memory bounds and the
// video service as each adapter kind answers it.
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "headless/headless_host.h"
#include "platform/dos_files.h"
#include "platform/host.h"

namespace qm::platform {
namespace {

using headless::CellAttr;
using headless::HeadlessPc;

// A plain character key: the second field stays 0, and the break flag keeps its default.
PcKey K(uint8_t c) {
    return PcKey{c, 0};
}

TEST(KeyQueue, KeepsOrderAcrossTheEndOfTheRing) {
    KeyQueue q;
    // Move the head most of the way round first, so the next fill wraps.
    for (std::size_t i = 0; i < KeyQueue::Capacity - 2; ++i) ASSERT_TRUE(q.Push(K(1)));
    // As many pops as pushes leave the queue empty but its head advanced. With room for 15 keys,
    // 13 have passed through, so the 15 pushed next must run over the end of the ring.
    for (std::size_t i = 0; i < KeyQueue::Capacity - 2; ++i) q.Pop();
    ASSERT_TRUE(q.Empty());

    for (std::size_t i = 0; i < KeyQueue::Capacity; ++i) {
        ASSERT_TRUE(q.Push(K(static_cast<uint8_t>('A' + i))));
    }
    EXPECT_TRUE(q.Full());
    EXPECT_EQ(q.Size(), KeyQueue::Capacity);
    for (std::size_t i = 0; i < KeyQueue::Capacity; ++i) {
        SCOPED_TRACE(i);
        // Front must show the key without taking it, or the Pop after it would return the next
        // letter.
        EXPECT_EQ(q.Front().character, 'A' + i);
        EXPECT_EQ(q.Pop().character, 'A' + i);
    }
    EXPECT_TRUE(q.Empty());
}

TEST(KeyQueue, FullQueueRefusesAndKeepsWhatItHolds) {
    KeyQueue q;
    for (std::size_t i = 0; i < KeyQueue::Capacity; ++i) q.Push(K(static_cast<uint8_t>(i)));
    // EEh is not among the values 0 to 14 already queued, so it would be noticed if it replaced
    // one of them.
    EXPECT_FALSE(q.Push(K(0xEE)));
    EXPECT_EQ(q.Size(), KeyQueue::Capacity);
    // The refused key overwrote nothing: first and last are still the original ones.
    EXPECT_EQ(q.Front().character, 0);
    // Pops all but one key, so that the next Pop returns the last one pushed.
    for (std::size_t i = 0; i + 1 < KeyQueue::Capacity; ++i) q.Pop();
    EXPECT_EQ(q.Pop().character, KeyQueue::Capacity - 1);
    // Room again after a pop.
    EXPECT_TRUE(q.Push(K(0xEE)));
    EXPECT_EQ(q.Pop().character, 0xEE);
}

TEST(KeyQueue, ClearEmptiesAndTheRingStillWorks) {
    KeyQueue q;
    q.Push(K('x'));
    q.Push(PcKey{0, 0x48});
    q.Clear();
    EXPECT_TRUE(q.Empty());
    // The break flag is written out because the comparison below covers the whole key, not just
    // its codes.
    q.Push(PcKey{0, 0x50, false});
    EXPECT_EQ(q.Pop(), (PcKey{0, 0x50, false}));
}

TEST(Machine, TypedKeysBeyondTheBuffersRoomAreDroppedButNotABreak) {
    HeadlessPc pc;
    Machine& m = pc.machine;
    // Of the twenty keys the first fifteen, a to o, are taken; p to t are refused.
    for (uint8_t c = 'a'; c < 'a' + 20; ++c) EXPECT_EQ(m.TypeKey(K(c)), c < 'a' + 15);
    EXPECT_TRUE(m.keyboard().Full());
    // A break typed into the full buffer waits and takes the first place that comes free,
    // behind the keys typed before it; a key typed after it is dropped meanwhile.
    EXPECT_FALSE(m.TypeKey(PcKey{0, 0, true}));
    // Taking 'a' frees one place and the waiting break fills it at once, which is why the buffer
    // is full again and 'z' finds no room.
    EXPECT_EQ(m.ReadKey(), K('a'));
    EXPECT_TRUE(m.keyboard().Full());
    EXPECT_FALSE(m.TypeKey(K('z')));
    std::string read;
    for (int i = 0; i < 14; ++i) read += static_cast<char>(m.ReadKey().character);
    EXPECT_EQ(read, "bcdefghijklmno");
    // The fourteen letters b to o are gone and the break alone is left, so it came in behind them.
    EXPECT_EQ(m.keyboard().Size(), 1u);
    EXPECT_TRUE(m.ReadKey().breakRequest);
    EXPECT_TRUE(m.keyboard().Empty());
    EXPECT_TRUE(m.TypeKey(K('z')));
}

// A host that presses what arrives as a terminal host does: a burst that came in at one
// poll, held where the machine says so and pressed again, key after key, at the next.
class BurstHost final : public Host {
  public:
    std::vector<PcKey> arriving;  // pressed at the next poll or wait, in one go
    // Keys the machine has not accepted yet, oldest first.
    std::vector<PcKey> held;
    // One entry for each call of PressKey, not for each key: a key that is held adds an entry
    // every time it is tried again.
    std::vector<KeyPress> fates;
    // Neither hook really waits. Both press what is there and return, so the block flag and the
    // time are ignored.
    void ServiceKeyboard(Machine& m, bool /*block*/) override { Press(m); }
    void Wait(Machine& m, uint32_t /*ms*/) override { Press(m); }
    void Speaker(Machine&, uint32_t) override {}
    void Present(Machine&) override {}

  private:
    void Press(Machine& m) {
        // New keys go behind the held ones, which keeps them in the order they were typed.
        held.insert(held.end(), arriving.begin(), arriving.end());
        arriving.clear();
        std::size_t i = 0;
        for (; i < held.size(); ++i) {
            const KeyPress fate = m.PressKey(held[i]);
            fates.push_back(fate);
            // The first held key ends the round, since pressing a later one would let it overtake.
            // Typed and dropped keys are both finished with.
            if (fate == KeyPress::Held) break;
        }
        // Removes the i keys dealt with and keeps the held one and all behind it. If none was
        // held, i equals the size and the list becomes empty.
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(i));
    }
};

// The machine is built from the host and the files, so both are declared before it: members are
// constructed in this order and destroyed in reverse.
struct BurstPc {
    BurstHost host;
    PosixFileSystem files;
    Machine machine{AdapterKind::Vga, host, files};
};

std::vector<PcKey> Letters(char first, int count) {
    std::vector<PcKey> keys;
    for (int i = 0; i < count; ++i) keys.push_back(K(static_cast<uint8_t>(first + i)));
    return keys;
}

TEST(Machine, ABurstThatComesWhileTheProgramWaitsReachesItWhole) {
    BurstPc pc;
    // 25 letters, A to Y, are ten more than the buffer holds, so they can only arrive whole if the
    // host is told to hold some back.
    pc.host.arriving = Letters('A', 25);
    std::string read;
    while (read.size() < 25) read += static_cast<char>(pc.machine.ReadKey().character);
    EXPECT_EQ(read, "ABCDEFGHIJKLMNOPQRSTUVWXY");
    // One at a time: the buffer never held more than the key the program took next.
    EXPECT_EQ(std::count(pc.host.fates.begin(), pc.host.fates.end(), KeyPress::Dropped), 0);
    EXPECT_TRUE(pc.host.held.empty());
}

TEST(Machine, KeysThatComeWhileTheProgramIsBusyFillTheBufferAndTheRestAreDropped) {
    BurstPc pc;
    pc.host.arriving = Letters('a', 20);
    pc.machine.Delay(100);  // a tone: the program takes no key meanwhile
    EXPECT_EQ(pc.machine.keyboard().Size(), KeyQueue::Capacity);
    // Twenty keys against fifteen places: a to o are typed and the last five are dropped, not
    // held, because no read is waiting for them.
    EXPECT_EQ(std::count(pc.host.fates.begin(), pc.host.fates.end(), KeyPress::Dropped), 5);
    std::string read;
    while (pc.machine.KeyWaiting()) read += static_cast<char>(pc.machine.ReadKey().character);
    EXPECT_EQ(read, "abcdefghijklmno");
}

TEST(Machine, KeysBehindAHeldBurstWaitBehindItEvenWhileTheProgramIsBusy) {
    BurstPc pc;
    pc.host.arriving = Letters('A', 20);
    // The read takes 'A' and leaves B to T, 19 keys, held in the host.
    EXPECT_EQ(pc.machine.ReadKey().character, 'A');
    // Busy with part of the burst still held: what comes now keeps its place behind it,
    // and a break goes ahead of them all.
    pc.host.arriving = Letters('a', 3);
    pc.machine.Delay(100);
    // While a burst is held the delay moves nothing into the buffer, although there is room; the
    // three new keys only join the queue in the host.
    EXPECT_TRUE(pc.machine.keyboard().Empty());
    // The break is pressed straight at the machine, past the host's held keys, and is accepted at
    // once.
    EXPECT_EQ(pc.machine.PressKey(PcKey{0, 0, true}), KeyPress::Typed);
    EXPECT_TRUE(pc.machine.ReadKey().breakRequest);
    std::string read;
    while (read.size() < 22) read += static_cast<char>(pc.machine.ReadKey().character);
    EXPECT_EQ(read, "BCDEFGHIJKLMNOPQRSTabc");
    // The burst done, the busy rule is back.
    pc.host.arriving = Letters('a', 16);
    // Sixteen keys are one more than the buffer takes, so the last press shows which rule holds:
    // Dropped now, where it was Held during the burst.
    pc.machine.Delay(100);
    EXPECT_EQ(pc.host.fates.back(), KeyPress::Dropped);
}

TEST(StatusRegister, OneFrameHasEveryLineRetraceThenTheVerticalRetrace) {
    using S = StatusRegister;
    // The raster moves on by reads, not by time: one scan line lasts a fixed number of reads of
    // the register, and so does the vertical retrace.
    constexpr uint32_t line = S::DisplayReads + S::RetraceReads;
    constexpr uint32_t frame = line * S::VisibleLines + S::VerticalReads;
    S status;
    uint32_t horizontal = 0, vertical = 0, display = 0;
    for (uint32_t i = 0; i < frame; ++i) {
        const uint8_t v = status.Read();
        SCOPED_TRACE(i);
        // Bit 3 is tested first because the vertical retrace sets bit 0 as well and would
        // otherwise be counted as a line's retrace.
        if (v & 0x08) {
            ASSERT_EQ(v & 0x01, 0x01) << "vertical retrace also sets bit 0";
            ASSERT_GE(i, line * S::VisibleLines);
            ++vertical;
        } else if (v & 0x01) {
            ++horizontal;
        } else {
            ++display;
        }
    }
    EXPECT_EQ(horizontal, S::RetraceReads * S::VisibleLines);
    EXPECT_EQ(vertical, S::VerticalReads);
    EXPECT_EQ(display, S::DisplayReads * S::VisibleLines);
    EXPECT_EQ(status.reads, frame);
    // The next frame starts with a display period again.
    EXPECT_EQ(status.Read(), 0x00);
}

struct Pc {
    explicit Pc(AdapterKind kind) : pc(kind) {}
    HeadlessPc pc;
    Machine& m() { return pc.machine; }
};

TEST(Machine, StatusPortAnswersOnlyOnColourAdapters) {
    for (const AdapterKind kind : {AdapterKind::Cga, AdapterKind::Ega, AdapterKind::Vga}) {
        Pc pc(kind);
        // The value does not matter here; the counter shows that the read reached the status
        // register.
        pc.m().In(StatusPort);
        EXPECT_EQ(pc.m().status.reads, 1u);
    }
    Pc mono(AdapterKind::Monochrome);
    EXPECT_EQ(mono.m().In(StatusPort), 0xFF);
    EXPECT_EQ(mono.m().status.reads, 0u);
    // 3BAh is the monochrome adapter's own status port, and it too answers FFh.
    EXPECT_EQ(mono.m().In(0x3BA), 0xFF);
}

TEST(Machine, StoresAreLittleEndianAndOnlyIntoBackedTextMemory) {
    Pc pc(AdapterKind::Vga);
    Machine& m = pc.m();
    // The low byte, 41h, is the character and goes to the even offset; the high byte, 1Eh, is the
    // attribute and follows it.
    m.Store16(ColourSegment, 0, 0x1E41);
    EXPECT_EQ(m.Load8(ColourSegment, 0), 0x41);
    EXPECT_EQ(m.Load8(ColourSegment, 1), 0x1E);
    EXPECT_EQ(m.Load16(ColourSegment, 0), 0x1E41);

    struct Case {
        uint16_t segment, offset;
        bool kept;
    };
    // The pairs sit on either side of each limit: 4000h bytes are backed in the colour segment and
    // 1000h in the monochrome one. Both segments are backed on the same VGA machine.
    const Case cases[] = {
        {ColourSegment, 0x3FFF, true},
        {ColourSegment, 0x4000, false},
        {ColourSegment, 0xFFFF, false},
        {MonoSegment, 0x0FFF, true},
        {MonoSegment, 0x1000, false},
        {0x0000, 0x00CC, false},  // the vector table is not writable
        {0xA000, 0x0000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.segment << ":" << c.offset);
        // The generation must rise with a store that is kept and stay as it is after one that is
        // not, so it can tell whether text memory was written.
        const uint64_t generation = m.textGeneration();
        const uint8_t before = m.Load8(c.segment, c.offset);
        m.Store8(c.segment, c.offset, 0x5A);
        EXPECT_EQ(m.Load8(c.segment, c.offset), c.kept ? 0x5A : before);
        EXPECT_EQ(m.textGeneration() > generation, c.kept);
    }
    // Memory that is not there reads as FFh.
    EXPECT_EQ(m.Load8(ColourSegment, 0x4000), 0xFF);
    EXPECT_EQ(m.Load8(0xA000, 0), 0xFF);
    // The pointer driver's vector reads as 0, not FFh, as long as no driver is installed.
    EXPECT_EQ(m.Load16(0, 0xCC), 0u);
}

TEST(Machine, WordStoreAtTheLastBackedByteKeepsOnlyItsLowHalf) {
    Pc pc(AdapterKind::Monochrome);
    // The low byte 41h lands on the last backed byte. The high byte 70h belongs at 1000h and is
    // lost; it does not wrap round to offset 0.
    pc.m().Store16(MonoSegment, 0x0FFF, 0x7041);
    EXPECT_EQ(pc.m().Load8(MonoSegment, 0x0FFF), 0x41);
    EXPECT_EQ(pc.m().Load8(MonoSegment, 0x1000), 0xFF);
}

TEST(Machine, VisiblePageFollowsTheVideoMode) {
    Pc mono(AdapterKind::Monochrome);
    // Each segment gets its own letter, so the first byte of the visible page tells which one is
    // shown.
    mono.m().Store8(MonoSegment, 0, 'M');
    mono.m().Store8(ColourSegment, 0, 'C');
    EXPECT_EQ(mono.m().videoMode(), 7);
    EXPECT_EQ(mono.m().VisiblePage()[0], 'M');

    Pc colour(AdapterKind::Cga);
    colour.m().Store8(MonoSegment, 0, 'M');
    colour.m().Store8(ColourSegment, 0, 'C');
    EXPECT_EQ(colour.m().videoMode(), 3);
    EXPECT_EQ(colour.m().VisiblePage()[0], 'C');
}

TEST(Machine, ModeSetStaysWithinWhatTheAdapterCanShow) {
    struct Case {
        AdapterKind kind;
        uint8_t asked, got;
    };
    // A monochrome adapter stays in mode 7 whatever is asked, and a CGA asked for mode 7 stays in
    // 3. Bit 7 is not part of the mode number, so 83h gives mode 3.
    const Case cases[] = {
        {AdapterKind::Monochrome, 0x03, 7}, {AdapterKind::Monochrome, 0x13, 7},
        {AdapterKind::Cga, 0x07, 3},        {AdapterKind::Vga, 0x13, 0x13},
        {AdapterKind::Ega, 0x01, 0x01},     {AdapterKind::Vga, 0x83, 0x03},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " mode " << int(c.asked));
        Pc pc(c.kind);
        Registers set{.ax = c.asked};
        pc.m().Int10(set);
        EXPECT_EQ(pc.m().videoMode(), c.got);
        // Function 0Fh returns the mode in AL and the number of columns in AH, so the mode is
        // checked through the service as well as in the machine.
        Registers get{.ax = 0x0F00};
        pc.m().Int10(get);
        EXPECT_EQ(get.Al(), c.got);
        EXPECT_EQ(get.Ah(), 80);
    }
}

TEST(Machine, ModeSetClearsThePageAndHomesTheCursor) {
    Pc pc(AdapterKind::Vga);
    // Offset 162 is cell 81, the second cell of the second row.
    pc.m().Store16(ColourSegment, 162, 0x4F58);
    Registers at{.ax = 0x0200, .dx = 0x0A05};
    pc.m().Int10(at);
    // Mode 3 is already set, and setting it again must still clear the page. The blank cell 0720h
    // is a space in light grey on black.
    Registers set{.ax = 0x0003};
    pc.m().Int10(set);
    EXPECT_EQ(pc.m().Load16(ColourSegment, 162), 0x0720);
    EXPECT_EQ(pc.m().cursor().row, 0);
    EXPECT_EQ(pc.m().cursor().column, 0);
}

// The three EGA/VGA probes, sent as the screen writer sends them.
struct Probe {
    const char* name;
    Registers in;
    // Tells from the registers that come back whether the adapter knew the call. The first two
    // probes look for the function number in AL; the third starts with CX at FFFFh and looks for a
    // change.
    bool (*answered)(const Registers& out);
};
const Probe Probes[] = {
    {"1Ch state buffer",
     {.ax = 0x1C00, .cx = 0x0007},
     [](const Registers& r) { return r.Al() == 0x1C; }},
    {"12h BL=32h", {.ax = 0x1200, .bx = 0x0032}, [](const Registers& r) { return r.Al() == 0x12; }},
    {"12h BL=10h",
     {.ax = 0x1200, .bx = 0x0010, .cx = 0xFFFF},
     [](const Registers& r) { return r.cx != 0xFFFF; }},
};

TEST(Machine, EachAdapterAnswersTheProbesItWouldAnswer) {
    struct Case {
        AdapterKind kind;
        bool answers[3];
    };
    // The answers stand in the order of Probes. All three mean a VGA and the last alone an EGA; a
    // CGA and a monochrome adapter answer none and cannot be told apart this way.
    const Case cases[] = {
        {AdapterKind::Monochrome, {false, false, false}},
        {AdapterKind::Cga, {false, false, false}},
        {AdapterKind::Ega, {false, false, true}},
        {AdapterKind::Vga, {true, true, true}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "adapter " << int(c.kind) << ", " << Probes[i].name);
            Pc pc(c.kind);
            // Works on a copy, because Int10 writes its answer into the registers it is given.
            Registers r = Probes[i].in;
            pc.m().Int10(r);
            EXPECT_EQ(Probes[i].answered(r), c.answers[i]);
        }
    }
}

TEST(Machine, CursorShapeAndPositionThroughTheVideoService) {
    Pc pc(AdapterKind::Vga);
    EXPECT_EQ(pc.m().cursor().startLine, 6);
    EXPECT_EQ(pc.m().cursor().endLine, 7);
    EXPECT_TRUE(pc.m().cursor().Visible());

    // CH is the start line and CL the end line: 14 and 0, a start below the end, which hides the
    // cursor.
    Registers shape{.ax = 0x0100, .cx = 0x0E00};
    pc.m().Int10(shape);
    EXPECT_EQ(pc.m().cursor().startLine, 14);
    EXPECT_EQ(pc.m().cursor().endLine, 0);
    EXPECT_FALSE(pc.m().cursor().Visible());

    Registers noCursor{.ax = 0x0100, .cx = 0x2607};
    pc.m().Int10(noCursor);
    EXPECT_FALSE(pc.m().cursor().Visible());

    Registers at{.ax = 0x0200, .dx = 0x1E63};  // row 30, column 99: clamped to the screen
    pc.m().Int10(at);
    Registers read{.ax = 0x0300};
    pc.m().Int10(read);
    // The shape is read back as it was set, with bit 5, the one that hides the cursor, still in
    // it. The position comes back as row 24, column 79.
    EXPECT_EQ(read.cx, 0x2607);
    EXPECT_EQ(read.dx, 0x184F);

    Pc mono(AdapterKind::Monochrome);
    EXPECT_EQ(mono.m().cursor().startLine, 12);
    EXPECT_EQ(mono.m().cursor().endLine, 13);
}

TEST(Machine, ReadsTheCellUnderTheCursor) {
    Pc pc(AdapterKind::Monochrome);
    pc.m().Store16(MonoSegment, (4 * 80 + 9) * 2, 0x8F41);
    Registers at{.ax = 0x0200, .dx = 0x0409};
    pc.m().Int10(at);
    // Function 08h returns the attribute in AH and the character in AL, so the answer equals the
    // word stored in the cell.
    Registers read{.ax = 0x0800};
    pc.m().Int10(read);
    EXPECT_EQ(read.ax, 0x8F41);
}

TEST(Machine, ScrollClearFillsTheWindowWithTheGivenAttribute) {
    Pc pc(AdapterKind::Vga);
    // AL = 0 clears the whole window and BH is the attribute. CX and DX hold the corners, 0-based
    // with the row in the high byte: rows 1 to 2, columns 2 to 3.
    Registers clear{.ax = 0x0600, .bx = 0x1F00, .cx = 0x0102, .dx = 0x0203};
    pc.m().Int10(clear);
    for (int row = 1; row <= 4; ++row) {
        for (int col = 1; col <= 5; ++col) {
            SCOPED_TRACE(testing::Message() << col << "," << row);
            // CellAttr counts from 1, so the window is rows 2 to 3 and columns 3 to 4 here. The
            // loops also visit the cells around it, which must keep 07h.
            const bool inside = row >= 2 && row <= 3 && col >= 3 && col <= 4;
            EXPECT_EQ(CellAttr(pc.m(), col, row), inside ? 0x1F : 0x07);
        }
    }
}

TEST(Machine, PointerDriverVectorAndReset) {
    Pc pc(AdapterKind::Vga);
    // Interrupt 33h has its vector at 33h * 4 = CCh, the offset first and the segment two bytes
    // later.
    EXPECT_EQ(pc.m().Load16(0, 0xCC), 0u);
    EXPECT_EQ(pc.m().Load16(0, 0xCE), 0u);
    pc.m().InstallPointerDriver(0x1234, 0xC800, true);
    EXPECT_EQ(pc.m().Load16(0, 0xCC), 0x1234);
    EXPECT_EQ(pc.m().Load16(0, 0xCE), 0xC800);
    Registers reset{.ax = 0};
    pc.m().Int33(reset);
    EXPECT_NE(reset.ax, 0);
    EXPECT_EQ(pc.m().pointerResets, 1u);

    // With the last argument false the vector is there but the reset answers 0, which means no
    // driver. The call is still counted, and installing again does not restart the count.
    pc.m().InstallPointerDriver(0x1234, 0xC800, false);
    Registers again{.ax = 0};
    pc.m().Int33(again);
    EXPECT_EQ(again.ax, 0);
    EXPECT_EQ(pc.m().pointerResets, 2u);
}

}  // namespace
}  // namespace qm::platform
