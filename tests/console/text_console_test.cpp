// The text console: preparing the screen, the current text attribute, clear screen, key
// test and key read with extended keys and the break key, tone, wait and program end.
#include "console/text_console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "console_fixture.h"

namespace qm::console {
namespace {

using headless::ScriptEnd;
using headless::ToneEvent;
using platform::AdapterKind;
using platform::ColourSegment;
using platform::MonoSegment;
using platform::ProgramExit;
using platform::Registers;
using testing::CellAt;
using testing::ConsolePc;

// Drives the text console on a simulated PC and compares what it leaves behind: video mode, cells,
// cursor, attribute, and the host's record of tones and waits. A test first puts the machine in a
// known state through BIOS calls or direct stores to video memory. Keys come either from the
// host's script, which advances when the console polls, or from the machine's own queue, which
// needs no poll, so the poll counter tells which source was used. The program's end is an
// exception, which ExitCodeOf turns into a number. The colour tests begin with StartWith, because
// Prepare takes its attribute from the screen.
void SetMode(platform::Machine& m, uint8_t mode) {
    Registers r{.ax = mode};
    m.Int10(r);
}

// The row goes in the high byte of DX and the column in the low one: (8, 4) gives 0408h. That is
// the cell CellAt calls (9, 5), since CellAt counts from 1.
void MoveCursor(platform::Machine& m, uint8_t col, uint8_t row) {  // 0-based, as the BIOS
    Registers r{.ax = 0x0200, .dx = static_cast<uint16_t>(row << 8 | col)};
    m.Int10(r);
}

// The exit code of the ProgramExit that `run` throws; -1 when it throws none.
int ExitCodeOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const ProgramExit& exit) {
        // Another exception type is not caught here; it passes on and fails the calling test.
        return exit.code;
    }
    return -1;
}

TEST(Prepare, GraphicsModesBecomeTextMode3AndTextModesStay) {
    struct Case {
        uint8_t mode;
        uint8_t after;
    };
    // The five graphics modes must all end in mode 3, whatever their resolution. Modes 0 to 3 are
    // text already and must keep their own number, even the 40-column ones.
    const Case cases[] = {{0x13, 3}, {0x04, 3}, {0x06, 3}, {0x0D, 3}, {0x12, 3},
                          {0x00, 0}, {0x01, 1}, {0x02, 2}, {0x03, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        ConsolePc pc(AdapterKind::Vga);
        SetMode(pc.m(), c.mode);
        // A marker that only a mode switch would clear.
        pc.m().Store16(ColourSegment, CellAt(10, 3), 0x2E58);
        pc.text().Prepare();
        EXPECT_EQ(pc.m().videoMode(), c.after);
        const bool switched = c.mode != c.after;
        // 0720h is a space in light grey, what a mode switch leaves. A marker that survives shows
        // that a text mode was not even set again to itself, which would also have cleared it.
        EXPECT_EQ(pc.m().Load16(ColourSegment, CellAt(10, 3)), switched ? 0x0720 : 0x2E58);
    }
}

TEST(Prepare, MonochromeMode7IsLeftAlone) {
    ConsolePc pc(AdapterKind::Monochrome);
    pc.m().Store16(MonoSegment, CellAt(10, 3), 0x0F58);
    pc.text().Prepare();
    EXPECT_EQ(pc.m().videoMode(), 7);
    EXPECT_EQ(pc.m().Load16(MonoSegment, CellAt(10, 3)), 0x0F58);
}

TEST(Prepare, TextAttributeIsTheCellUnderTheCursorWithoutBlink) {
    struct Case {
        AdapterKind kind;
        uint8_t attr, expected;
    };
    // The expected value is the attribute without bit 7: 9Eh gives 1Eh and F0h gives 70h, while
    // 4Fh has no blink to lose. Black on black, 00h, is taken as it is and not replaced by a
    // default.
    const Case cases[] = {{AdapterKind::Vga, 0x9E, 0x1E},
                          {AdapterKind::Cga, 0x4F, 0x4F},
                          {AdapterKind::Monochrome, 0xF0, 0x70},
                          {AdapterKind::Ega, 0x00, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        ConsolePc pc(c.kind);
        MoveCursor(pc.m(), 8, 4);
        // The segment comes from the writer because the monochrome adapter keeps its cells
        // elsewhere than the colour ones. The attribute is the high byte of the cell, the
        // character the low one.
        pc.m().Store16(pc.writer().VideoSegment, CellAt(9, 5),
                       static_cast<uint16_t>(c.attr << 8 | 'x'));
        pc.text().Prepare();
        EXPECT_EQ(pc.text().TextAttr(), c.expected);
    }
}

TEST(Prepare, AfterAModeSwitchTheAttributeIsThatOfTheClearedScreen) {
    ConsolePc pc(AdapterKind::Vga);
    SetMode(pc.m(), 0x13);
    // Read before the switch, this cell would give CFh without blink, 4Fh. The 07h expected below
    // therefore proves the order: switch the mode first, then read the attribute.
    pc.m().Store16(ColourSegment, 0, 0xCF41);
    pc.text().Prepare();
    EXPECT_EQ(pc.text().TextAttr(), 0x07);
}

TEST(ClearScreen, EveryCellASpaceInTheCurrentAttributeAndCursorHome) {
    for (const AdapterKind kind : {AdapterKind::Vga, AdapterKind::Monochrome}) {
        SCOPED_TRACE(int(kind));
        ConsolePc pc(kind);
        // Fill with a character and an attribute that differ from the result, so that a cell left
        // out shows up.
        pc.Fill('#', 0x4E);
        MoveCursor(pc.m(), 40, 12);
        // Yellow 14 on blue 1 makes 1Eh. Both halves are set, and a colour below 16 also removes
        // blink, so the result does not depend on the attribute the console started with.
        pc.text().SetTextColor(14);
        pc.text().SetTextBackground(1);
        pc.text().ClearScreen();
        for (int row = 1; row <= 25; ++row) {
            ASSERT_EQ(pc.Row(row), std::string(80, ' ')) << row;
            for (int col = 1; col <= 80; ++col)
                ASSERT_EQ(pc.Attr(col, row), 0x1E) << col << "," << row;
        }
        EXPECT_EQ(pc.m().cursor().column, 0);
        EXPECT_EQ(pc.m().cursor().row, 0);
    }
}

TEST(ClearScreen, BlackWhileRunningAndLightGreyAtTheEnd) {
    ConsolePc pc;
    pc.text().Prepare();
    pc.text().SetTextColor(0);
    pc.text().SetTextBackground(0);
    pc.text().ClearScreen();
    EXPECT_EQ(pc.Attr(1, 1), 0x00);
    EXPECT_EQ(pc.Attr(80, 25), 0x00);
    // The background stays 0 from before, so changing the foreground alone gives 07h for the
    // second clearing.
    pc.text().SetTextColor(7);
    pc.text().ClearScreen();
    EXPECT_EQ(pc.Attr(1, 1), 0x07);
    EXPECT_EQ(pc.Attr(80, 25), 0x07);
}

// Start from a known attribute: clear the screen in it and prepare again.
void StartWith(ConsolePc& pc, uint8_t attr) {
    // The store goes to the colour segment and to offset 0, the cell under the cursor once it is
    // home, so this needs a colour adapter. Prepare drops bit 7: a start of 8Fh would come back as
    // 0Fh.
    pc.m().Store16(ColourSegment, 0, static_cast<uint16_t>(attr << 8 | ' '));
    MoveCursor(pc.m(), 0, 0);
    pc.text().Prepare();
}

TEST(TextAttribute, SetTextColorKeepsTheBackground) {
    struct Case {
        uint8_t start, c, expected;
    };
    // The result is the old background, the low four bits of the colour, and blink when the colour
    // is 16 or more. From 47h, colour 17 gives 40h + 1 + 80h = C1h.
    const Case cases[] =
        {
            {0x47, 0, 0x40},   {0x47, 15, 0x4F},  {0x47, 16, 0xC0}, {0x47, 17, 0xC1},
            {0x47, 31, 0xCF},  {0x47, 255, 0xCF}, {0x70, 2, 0x72},  {0x00, 7, 0x07},
            {0x17, 143, 0x9F},  // blink from the value, not from bit 7: 143 is at least 16
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << int(c.start) << " color " << std::dec << int(c.c));
        ConsolePc pc;
        StartWith(pc, c.start);
        ASSERT_EQ(pc.text().TextAttr(), c.start);
        pc.text().SetTextColor(c.c);
        EXPECT_EQ(pc.text().TextAttr(), c.expected);
    }
}

TEST(TextAttribute, BlinkGoesWithTheNextColourBelow16) {
    ConsolePc pc;
    StartWith(pc, 0x47);
    // 20 is 16 + 4: red with blink, so 47h becomes C4h.
    pc.text().SetTextColor(20);
    EXPECT_EQ(pc.text().TextAttr(), 0xC4);
    pc.text().SetTextColor(2);
    EXPECT_EQ(pc.text().TextAttr(), 0x42);
}

TEST(TextAttribute, SetTextBackgroundKeepsForegroundAndBlink) {
    struct Case {
        uint8_t start, c, expected;
    };
    // The low three bits of the value count: 9 acts as 1, 8 as 0 and 255 as 7. Blink and
    // foreground stay, so 8Fh with background 7 becomes FFh.
    const Case cases[] = {
        {0x8F, 0, 0x8F}, {0x8F, 1, 0x9F},   {0x8F, 7, 0xFF}, {0x0F, 8, 0x0F},
        {0x0F, 9, 0x1F}, {0x0F, 255, 0x7F}, {0x7A, 0, 0x0A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << int(c.start) << " background " << std::dec << int(c.c));
        ConsolePc pc;
        // Bit 7 never survives Prepare: set the blink start through SetTextColor.
        StartWith(pc, c.start & 0x7F);
        // For a start of 8Fh, Prepare gives 0Fh and colour 16 + 15 = 31 adds the blink bit.
        if (c.start & 0x80) pc.text().SetTextColor(static_cast<uint8_t>(16 + (c.start & 0x0F)));
        ASSERT_EQ(pc.text().TextAttr(), c.start);
        pc.text().SetTextBackground(c.c);
        EXPECT_EQ(pc.text().TextAttr(), c.expected);
    }
}

TEST(Keys, ExtendedKeyGivesZeroThenItsScanCodeWithoutWaiting) {
    ConsolePc pc;
    pc.pc.host.Key('a').Extended(0x48).Key('b');
    TextConsole& t = pc.text();
    EXPECT_TRUE(t.KeyAvailable());
    EXPECT_EQ(t.ReadKeyChar(), 'a');
    EXPECT_TRUE(t.KeyAvailable());
    EXPECT_EQ(t.ReadKeyChar(), 0);

    // The console now holds the scan code itself, so from here to its reading the poll count must
    // stand still.
    const uint64_t polls = pc.pc.host.polls;
    EXPECT_TRUE(t.KeyAvailable()) << "the scan code is waiting";
    EXPECT_TRUE(t.KeyAvailable());
    EXPECT_EQ(t.ReadKeyChar(), 0x48);
    EXPECT_EQ(pc.pc.host.polls, polls) << "the scan code comes without asking the keyboard";

    EXPECT_EQ(t.ReadKeyChar(), 'b');
    // The script is used up, so this test for a key has to poll and gets ScriptEnd. A scan code
    // still held would have answered true instead.
    EXPECT_THROW(t.KeyAvailable(), ScriptEnd);
}

TEST(Keys, ScanCodeComesBeforeKeysAlreadyQueuedBehindIt) {
    ConsolePc pc;
    // Typed straight into the machine's queue, both keys are there before the first read. A scan
    // code put back at the end of that queue would come after 'x'.
    pc.m().TypeKey({0, 0x50});
    pc.m().TypeKey({'x', 0x2D});
    TextConsole& t = pc.text();
    EXPECT_EQ(t.ReadKeyChar(), 0);
    EXPECT_EQ(t.ReadKeyChar(), 0x50);
    EXPECT_EQ(t.ReadKeyChar(), 'x');
    EXPECT_EQ(pc.pc.host.polls, 0u);
}

TEST(Keys, ReadKeyCharWaitsUntilAKeyComes) {
    ConsolePc pc;
    bool idle = false;
    // This step of the script brings no key, so the read has to go on polling until the next one.
    pc.pc.host.Then([&](platform::Machine&) { idle = true; }).Key('q');
    EXPECT_EQ(pc.text().ReadKeyChar(), 'q');
    EXPECT_TRUE(idle);
}

TEST(Keys, KeyAvailableAsksTheHostOnlyWhenTheQueueIsEmpty) {
    ConsolePc pc;
    pc.m().TypeKey({'k', 0});
    pc.pc.host.Then([](platform::Machine&) { FAIL() << "polled with a key waiting"; });
    EXPECT_TRUE(pc.text().KeyAvailable());
    EXPECT_EQ(pc.pc.host.polls, 0u);
}

TEST(Break, EndsTheProgramWith255AtTheNextReadNotAtTheTest) {
    ConsolePc pc;
    // The break counts as a key that is waiting, and it takes its turn behind 'a'. 'z' is never
    // reached, because the read before it ends the program.
    pc.pc.host.Key('a').Break().Key('z');
    TextConsole& t = pc.text();
    EXPECT_TRUE(t.KeyAvailable());
    EXPECT_EQ(t.ReadKeyChar(), 'a');
    EXPECT_TRUE(t.KeyAvailable());
    EXPECT_TRUE(t.KeyAvailable()) << "testing for a key does not end the program";
    EXPECT_EQ(ExitCodeOf([&] { t.ReadKeyChar(); }), BreakExitCode);
    EXPECT_EQ(BreakExitCode, 255);
}

TEST(Break, WaitsBehindAPendingScanCode) {
    ConsolePc pc;
    pc.m().TypeKey({0, 0x4F});
    // The third field marks the break. It must not overtake the second half of the extended key
    // before it.
    pc.m().TypeKey({0, 0, true});
    TextConsole& t = pc.text();
    EXPECT_EQ(t.ReadKeyChar(), 0);
    EXPECT_EQ(t.ReadKeyChar(), 0x4F);
    EXPECT_EQ(ExitCodeOf([&] { t.ReadKeyChar(); }), 255);
}

TEST(Tone, FrequenciesOf18HzOrLessChangeNothing) {
    ConsolePc pc;
    TextConsole& t = pc.text();
    t.ToneOn(800);
    t.ToneOn(18);
    t.ToneOn(0);
    t.ToneOn(19);
    t.ToneOff();
    t.ToneOn(65535);
    // 18 and 0 leave no entry, so 800 keeps sounding until 19, the lowest frequency accepted. The
    // entry with frequency 0 comes from ToneOff, not from ToneOn(0).
    EXPECT_EQ(pc.pc.host.tones, (std::vector<ToneEvent>{{0, 800}, {0, 19}, {0, 0}, {0, 65535}}));
}

TEST(Wait, AdvancesTheClockAndZeroReturnsAtOnce) {
    ConsolePc pc;
    // The host hands over this key during a wait, so an empty keyboard after the zero wait shows
    // that the host was not called.
    pc.pc.host.TypeAhead({{'t', 0}});
    TextConsole& t = pc.text();
    t.WaitMilliseconds(0);
    EXPECT_TRUE(pc.pc.host.waits.empty());
    EXPECT_EQ(pc.pc.host.nowMs, 0u);
    EXPECT_TRUE(pc.m().keyboard().Empty()) << "no wait, so no call into the host";

    t.WaitMilliseconds(3000);
    // The longest wait 16 bits can hold; the clock must reach 68535 without wrapping.
    t.WaitMilliseconds(65535);
    EXPECT_EQ(pc.pc.host.waits, (std::vector<uint32_t>{3000, 65535}));
    EXPECT_EQ(pc.pc.host.nowMs, 3000u + 65535u);
    EXPECT_EQ(pc.m().keyboard().Size(), 1u) << "keys typed during the wait are kept";
}

TEST(EndProgram, ThrowsProgramExitWithItsCode) {
    for (const int code : {0, 2, 150, 255}) {
        ConsolePc pc;
        EXPECT_EQ(ExitCodeOf([&] { pc.text().EndProgram(code); }), code);
    }
}

}  // namespace
}  // namespace qm::console
