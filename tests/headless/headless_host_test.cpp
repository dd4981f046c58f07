// The headless host: the script of keys and checks, typed-ahead keys, the virtual clock,
// the tone log and reading the screen back.
#include "headless/headless_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qm::headless {
namespace {

std::string Drain(Machine& m) {
    std::string got;
    while (!m.keyboard().Empty()) got += static_cast<char>(m.ReadKey().character);
    return got;
}

TEST(HeadlessHost, KeyStepsArriveOneAtATimeAsTheProgramPolls) {
    HeadlessPc pc;
    pc.host.Type("ab").Extended(0x48);
    pc.host.ServiceKeyboard(pc.machine, false);
    EXPECT_EQ(pc.machine.keyboard().Size(), 1u);
    EXPECT_EQ(pc.machine.ReadKey(), (PcKey{'a', 0}));
    pc.host.ServiceKeyboard(pc.machine, true);
    EXPECT_EQ(pc.machine.ReadKey(), (PcKey{'b', 0}));
    pc.host.ServiceKeyboard(pc.machine, false);
    EXPECT_EQ(pc.machine.ReadKey(), (PcKey{0, 0x48}));
    EXPECT_EQ(pc.host.polls, 3u);
    EXPECT_THROW(pc.host.ServiceKeyboard(pc.machine, false), ScriptEnd);
}

TEST(HeadlessHost, EmptyScriptEndsTheRunAtTheFirstPoll) {
    HeadlessPc pc;
    EXPECT_THROW(pc.host.ServiceKeyboard(pc.machine, true), ScriptEnd);
}

TEST(HeadlessHost, CheckRunsOnlyWhenThePollFindsTheQueueEmpty) {
    HeadlessPc pc;
    std::vector<std::string> seen;
    pc.host.Key('a')
        .Then([&](Machine& m) {
            seen.push_back("check, queue " + std::to_string(m.keyboard().Size()));
        })
        .Key('b');

    pc.host.ServiceKeyboard(pc.machine, false);
    EXPECT_TRUE(seen.empty()) << "the check belongs after 'a' is read";
    // The program has not read 'a' yet: polling again takes no step.
    pc.host.ServiceKeyboard(pc.machine, false);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(Drain(pc.machine), "a");

    // The first empty poll only marks the program idle: its loop may still be finishing
    // the screen. The check runs at the second.
    pc.host.ServiceKeyboard(pc.machine, false);
    EXPECT_TRUE(seen.empty());
    pc.host.ServiceKeyboard(pc.machine, false);
    EXPECT_EQ(seen, (std::vector<std::string>{"check, queue 0"}));
    EXPECT_EQ(Drain(pc.machine), "b");
}

TEST(HeadlessHost, AFailingCheckStopsTheRun) {
    struct Failed {};
    HeadlessPc pc;
    pc.host.Then([](Machine&) { throw Failed{}; }).Key('x');
    pc.host.ServiceKeyboard(pc.machine, false);
    EXPECT_THROW(pc.host.ServiceKeyboard(pc.machine, false), Failed);
    EXPECT_TRUE(pc.machine.keyboard().Empty());
}

TEST(HeadlessHost, TypeAheadIsQueuedAtTheNextHostCallOfAnyKind) {
    struct Case {
        const char* call;
        std::function<void(HeadlessPc&)> run;
    };
    const Case cases[] = {
        {"wait", [](HeadlessPc& pc) { pc.host.Wait(pc.machine, 10); }},
        {"tone", [](HeadlessPc& pc) { pc.host.Speaker(pc.machine, 800); }},
        {"present", [](HeadlessPc& pc) { pc.host.Present(pc.machine); }},
        {"poll", [](HeadlessPc& pc) { pc.host.ServiceKeyboard(pc.machine, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        HeadlessPc pc;
        pc.host.TypeAhead({{'x', 0}, {'y', 0}}).TypeAhead({{'z', 0}}).Key('k');
        c.run(pc);
        EXPECT_EQ(Drain(pc.machine), "xyz");
        pc.host.ServiceKeyboard(pc.machine, false);
        EXPECT_EQ(Drain(pc.machine), "k");
    }
}

TEST(HeadlessHost, BusyCallsTakeNeitherKeyStepsNorChecks) {
    HeadlessPc pc;
    bool checked = false;
    pc.host.Key('k').Then([&](Machine&) { checked = true; });
    pc.host.Wait(pc.machine, 100);
    pc.host.Speaker(pc.machine, 600);
    pc.host.Present(pc.machine);
    EXPECT_TRUE(pc.machine.keyboard().Empty());
    EXPECT_FALSE(checked);
}

TEST(HeadlessHost, TypeAheadBeyondTheQueuesRoomIsDropped) {
    HeadlessPc pc;
    // More keys typed ahead than the BIOS queue holds, in bursts of three, so that the
    // queue fills up in the middle of a burst: the host holds none back.
    std::string expected;
    for (int i = 0; i < 42; i += 3) {
        const auto c = static_cast<uint8_t>('0' + i);
        pc.host.TypeAhead(
            {{c, 0}, {static_cast<uint8_t>(c + 1), 0}, {static_cast<uint8_t>(c + 2), 0}});
        for (int j = 0; j < 3; ++j) expected += static_cast<char>(c + j);
    }
    pc.host.Key('!');
    pc.host.Wait(pc.machine, 1);
    EXPECT_TRUE(pc.machine.keyboard().Full());

    std::string got = Drain(pc.machine);
    pc.host.ServiceKeyboard(pc.machine, false);
    got += Drain(pc.machine);

    EXPECT_EQ(got, expected.substr(0, 15) + "!");
}

TEST(HeadlessHost, VirtualClockAndToneLog) {
    HeadlessPc pc;
    pc.host.Speaker(pc.machine, 800);
    pc.host.Wait(pc.machine, 150);
    pc.host.Speaker(pc.machine, 600);
    pc.host.Wait(pc.machine, 100);
    pc.host.Speaker(pc.machine, 0);
    EXPECT_EQ(pc.host.nowMs, 250u);
    EXPECT_EQ(pc.host.waits, (std::vector<uint32_t>{150, 100}));
    EXPECT_EQ(pc.host.tones, (std::vector<ToneEvent>{{0, 800}, {150, 600}, {250, 0}}));
}

TEST(HeadlessHost, WaitHookSeesTheWaitBeforeTheClockMoves) {
    HeadlessPc pc;
    std::vector<uint64_t> at;
    pc.host.onWait = [&](Machine&, uint32_t ms) { at.push_back(pc.host.nowMs * 10000 + ms); };
    pc.host.Wait(pc.machine, 3000);
    pc.host.Wait(pc.machine, 5);
    EXPECT_EQ(at, (std::vector<uint64_t>{0 * 10000 + 3000, 3000 * 10000 + 5}));
}

TEST(HeadlessHost, BreakIsQueuedAsAKey) {
    HeadlessPc pc;
    pc.host.Break();
    pc.host.ServiceKeyboard(pc.machine, false);
    ASSERT_FALSE(pc.machine.keyboard().Empty());
    EXPECT_TRUE(pc.machine.keyboard().Front().breakRequest);
}

// The turns of a long file operation: each is counted and queues typed-ahead keys; a break
// asked for during one ends the program there, and reaches a keyboard poll as a break key.
TEST(HeadlessHost, BusyTurnsQueueKeysAndEndOnABreak) {
    {
        HeadlessPc pc;
        pc.host.TypeAhead({{'a', 0}}).Key('z');
        pc.machine.Busy();
        pc.machine.Busy();
        EXPECT_EQ(pc.host.busyTurns, 2u);
        EXPECT_EQ(Drain(pc.machine), "a");  // the key step waits for a poll
    }
    {
        HeadlessPc pc;
        pc.host.TypeAhead({{'a', 0}, {'b', 0}}).BreakWhileBusy();
        try {
            pc.machine.Busy();
            ADD_FAILURE() << "the break did not end the program";
        } catch (const platform::ProgramExit& exit) {
            EXPECT_EQ(exit.code, 255);
        }
        EXPECT_EQ(pc.host.busyTurns, 1u);
        EXPECT_EQ(Drain(pc.machine), "ab");
    }
    {
        HeadlessPc pc;
        pc.host.BreakWhileBusy();
        EXPECT_TRUE(pc.machine.KeyWaiting());
        EXPECT_TRUE(pc.machine.ReadKey().breakRequest);
        EXPECT_EQ(pc.host.busyTurns, 0u);
    }
}

TEST(HeadlessHost, ScreenReadBack) {
    HeadlessPc pc(AdapterKind::Vga);
    Machine& m = pc.machine;
    const uint8_t cells[] = {0xC9, 0xCD, 0xBB, 'A', 0x00, 0xDB};
    for (int i = 0; i < 6; ++i) {
        m.Store16(platform::ColourSegment, static_cast<uint16_t>(160 * 2 + 2 * i),
                  static_cast<uint16_t>(0x1E00 | cells[i]));
    }
    EXPECT_EQ(CellChar(m, 1, 3), 0xC9);
    EXPECT_EQ(CellAttr(m, 1, 3), 0x1E);
    EXPECT_EQ(CellAttr(m, 7, 3), 0x07);
    EXPECT_EQ(RowText(m, 3), "╔═╗A █" + std::string(74, ' '));
    EXPECT_EQ(RowText(m, 25), std::string(80, ' '));
}

}  // namespace
}  // namespace qm::headless
