// The pager: the move table over articles of 25, 100 and 665 lines, the indicator, the
// help line, the page layout, the beep of a key that cannot act, and keys it ignores.
#include "reader/pager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "headless/headless_host.h"
#include "platform/cp437.h"
#include "reader_rig.h"
#include "support/pc_keys.h"

namespace qm::test {
namespace {

using platform::PcKey;

namespace keys = testing::pc_keys;
constexpr PcKey UpKey = keys::Up, DownKey = keys::Down, PgUpKey = keys::PgUp, PgDnKey = keys::PgDn,
                HomeKey = keys::Home, EndKey = keys::End, EscKey = keys::Esc,
                EnterKey = keys::Enter, SpaceKey = keys::Space, F1Key = keys::F1,
                LetterKey = keys::Q;

// What the screen shows at one poll of the pager's loop.
struct Seen {
    int top;                // the store line on row 1, 0 when row 1 shows none
    std::string indicator;  // columns 73-79 of row 25
    uint8_t indicatorAttr;
    std::size_t tones;  // speaker changes so far
    uint64_t stores;    // text memory stores so far
};

class PagerRig {
  public:
    explicit PagerRig(int16_t count) {
        console.text.SetTextColor(0);
        console.text.SetTextBackground(0);
        console.writer.InitScreenWriter();
        for (int k = 1; k <= reader::LineStoreCapacity; ++k) store->Lines[k].Assign(LineName(k));
        store->Count = count;
    }
    // Queues a look at the screen for the next poll.
    void Look() {
        pc.host.Then([this](platform::Machine& m) {
            Seen s = Observe(m);
            s.tones = pc.host.tones.size();
            seen.push_back(s);
        });
    }
    // Each key, then a look at the screen once the pager has acted on it.
    void Press(std::initializer_list<PcKey> keys) {
        for (const PcKey& key : keys) {
            pc.host.Key(key);
            Look();
        }
    }
    // Runs the pager to the Esc that ends the script.
    void Run() {
        pc.host.Key(EscKey);
        reader::Pager(console, *store);
        EXPECT_EQ(console.LastKey, 27);
    }

    static Seen Observe(const platform::Machine& m) {
        std::string indicator;
        for (int col = 73; col <= 79; ++col)
            indicator += static_cast<char>(headless::CellChar(m, col, 25));
        const std::string row1 = headless::RowText(m, 1);
        const int top = row1.compare(0, 10, "     Line ") == 0 ? std::stoi(row1.substr(10, 4)) : 0;
        return {top, indicator, headless::CellAttr(m, 73, 25), 0, m.textStores()};
    }

    headless::HeadlessPc pc;
    console::Console console{pc.machine};
    std::unique_ptr<reader::LineStore> store = std::make_unique<reader::LineStore>();
    std::vector<Seen> seen;
};

struct Step {
    PcKey key;
    int top;    // row 1 after the key
    bool beep;  // the key could not act
};

struct MoveCase {
    const char* name;
    int16_t count;
    std::vector<Step> steps;
};

std::string IndicatorFor(int top, int count) {
    if (top == 1) return " Begin ";
    if (top + 23 == count) return "  End  ";
    return " More  ";
}
uint8_t IndicatorAttrFor(int top, int count) {
    if (top == 1) return 0x2F;
    if (top + 23 == count) return 0x4F;
    return 0x0E;
}

TEST(Pager, MovesBeepsAndIndicator) {
    const MoveCase cases[] = {
        {"25 lines",
         25,
         {{DownKey, 2, false},
          {DownKey, 2, true},
          {UpKey, 1, false},
          {PgDnKey, 2, false},
          {PgUpKey, 1, false},
          {EndKey, 2, false},
          {HomeKey, 1, false},
          {UpKey, 1, true},
          {HomeKey, 1, true},
          {PgUpKey, 1, true},
          {EndKey, 2, false},
          {EndKey, 2, true},
          {PgDnKey, 2, true}}},
        {"100 lines, by pages",
         100,
         {{PgDnKey, 24, false},
          {PgDnKey, 47, false},
          {PgDnKey, 70, false},
          {PgDnKey, 77, false},
          {PgDnKey, 77, true},
          {PgUpKey, 54, false},
          {PgUpKey, 31, false},
          {PgUpKey, 8, false},
          {PgUpKey, 1, false},
          {PgUpKey, 1, true}}},
        {"100 lines, by lines near the ends",
         100,
         {{EndKey, 77, false},
          {DownKey, 77, true},
          {UpKey, 76, false},
          {DownKey, 77, false},
          {HomeKey, 1, false},
          {DownKey, 2, false},
          {PgUpKey, 1, false}}},
        {"665 lines",
         665,
         {{EndKey, 642, false}, {HomeKey, 1, false}, {PgDnKey, 24, false}, {EndKey, 642, false}}},
        {"24 lines, one page",
         24,
         {{DownKey, 1, true}, {EndKey, 1, true}, {PgDnKey, 1, true}, {UpKey, 1, true}}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        PagerRig rig(c.count);
        rig.Look();
        for (const Step& step : c.steps) rig.Press({step.key});
        rig.Run();
        ASSERT_EQ(rig.seen.size(), c.steps.size() + 1);
        EXPECT_EQ(rig.seen[0].top, 1);
        EXPECT_EQ(rig.seen[0].indicator, " Begin ");
        std::size_t tones = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const Seen& seen = rig.seen[i + 1];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            EXPECT_EQ(seen.top, step.top);
            EXPECT_EQ(seen.indicator, IndicatorFor(step.top, c.count));
            EXPECT_EQ(seen.indicatorAttr, IndicatorAttrFor(step.top, c.count));
            if (step.beep) tones += 3;  // 800 Hz, 600 Hz, silence
            EXPECT_EQ(seen.tones, tones);
        }
        EXPECT_EQ(rig.pc.host.tones.size(), tones);
    }
}

// A key that cannot act beeps and draws nothing but the indicator of the next pass; keys
// the pager does not use do nothing at all.
TEST(Pager, KeysThatDoNotMoveRedrawNothing) {
    struct Case {
        const char* name;
        int16_t count;
        std::vector<PcKey> toLastPage;  // pressed before the key under test
        PcKey key;
        bool beep;
    } cases[] = {
        {"Up on the first page", 100, {}, UpKey, true},
        {"Home on the first page", 100, {}, HomeKey, true},
        {"Down on the last page", 100, {EndKey}, DownKey, true},
        {"End on the last page", 100, {EndKey}, EndKey, true},
        {"Enter", 100, {PgDnKey}, EnterKey, false},
        {"Space", 100, {PgDnKey}, SpaceKey, false},
        {"F1", 100, {PgDnKey}, F1Key, false},
        {"a letter", 100, {}, LetterKey, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PagerRig rig(c.count);
        for (const PcKey& key : c.toLastPage) rig.pc.host.Key(key);
        rig.Look();
        rig.Press({c.key});
        rig.Run();
        ASSERT_EQ(rig.seen.size(), 2u);
        const Seen& before = rig.seen[0];
        const Seen& after = rig.seen[1];
        EXPECT_EQ(after.top, before.top);
        EXPECT_EQ(after.indicator, before.indicator);
        EXPECT_EQ(after.tones - before.tones, c.beep ? 3u : 0u);
        // Only the indicator's seven cells (character and attribute) were stored again,
        // as on every pass: the two passes between the key and the idle check.
        EXPECT_EQ(after.stores - before.stores, 2 * 14u);
    }
}

TEST(Pager, BeepSoundsTwoTonesAndHoldsThePager) {
    PagerRig rig(100);
    rig.Press({UpKey, HomeKey});
    rig.Run();
    const std::vector<headless::ToneEvent> expected = {{0, 800},   {150, 600}, {250, 0},
                                                       {250, 800}, {400, 600}, {500, 0}};
    EXPECT_EQ(rig.pc.host.tones, expected);
    EXPECT_EQ(rig.pc.host.nowMs, 500u);
}

TEST(Pager, KeysTypedDuringABeepAreReadAfterIt) {
    PagerRig rig(100);
    rig.pc.host.Key(UpKey);
    rig.pc.host.TypeAhead({PgDnKey, PgDnKey});
    rig.Look();
    rig.Run();
    ASSERT_EQ(rig.seen.size(), 1u);
    EXPECT_EQ(rig.seen[0].top, 47);
    EXPECT_EQ(rig.pc.host.tones.size(), 3u);
}

TEST(Pager, FirstScreen) {
    PagerRig rig(100);
    rig.store->Lines[1].Assign(std::string(70, 'W'));
    rig.store->Lines[2].Assign(std::string("tab\there\x1B", 9));
    rig.store->Lines[3].Clear();
    std::vector<std::string> rows;
    std::vector<std::vector<uint8_t>> attrs;
    rig.pc.host.Then([&](platform::Machine& m) {
        for (int row = 1; row <= 25; ++row) {
            rows.push_back(headless::RowText(m, row));
            std::vector<uint8_t> a;
            for (int col = 1; col <= 80; ++col) a.push_back(headless::CellAttr(m, col, row));
            attrs.push_back(a);
        }
    });
    rig.Run();
    ASSERT_EQ(rows.size(), 25u);
    const std::string blank5(5, ' ');
    EXPECT_EQ(rows[0], blank5 + std::string(70, 'W') + blank5);
    EXPECT_EQ(rows[1], blank5 + "tab○here←" + std::string(66, ' '));
    EXPECT_EQ(rows[2], std::string(80, ' '));
    EXPECT_EQ(rows[3], blank5 + "Line 0004" + std::string(66, ' '));
    EXPECT_EQ(rows[23], blank5 + "Line 0024" + std::string(66, ' '));
    EXPECT_EQ(rows[24],
              " ↑-Up  ↓-Down  PgUp  PgDn  Home-Top  End-Bottom  Esc-Return to menu      Begin  ");
    for (int col = 1; col <= 80; ++col) {
        SCOPED_TRACE("column " + std::to_string(col));
        // Row 1: the margin and the line in cyan on black, the rest black.
        EXPECT_EQ(attrs[0][col - 1], col <= 75 ? 0x03 : 0x00);
        // Row 25: help white on brown, a black gap, the indicator white on green, black.
        const uint8_t helpRow = col <= 68 ? 0x6F : col <= 72 ? 0x00 : col <= 79 ? 0x2F : 0x00;
        EXPECT_EQ(attrs[24][col - 1], helpRow);
    }
    for (std::size_t i = 0; i < reader::PagerHelp.size(); ++i) {
        EXPECT_EQ(headless::CellChar(rig.pc.machine, static_cast<int>(i) + 1, 25),
                  static_cast<uint8_t>(reader::PagerHelp[i]));
    }
}

TEST(Pager, ClearsTheLoadingMessageAndLeavesTheLastPage) {
    PagerRig rig(100);
    rig.console.writer.WriteCentered(12, 143, 4, " Looking For Article ");
    rig.Press({EndKey});
    rig.Run();
    EXPECT_EQ(PagerRig::Observe(rig.pc.machine).top, 77);
    EXPECT_EQ(headless::RowText(rig.pc.machine, 24), "     Line 0100" + std::string(66, ' '));
}

// Never left by a loader; the pager must then show only Lines 1 to Count.
TEST(Pager, ArticleShorterThanAPageShowsNothingBeyondCount) {
    for (const int16_t count : {int16_t{10}, int16_t{0}, int16_t{-3}}) {
        SCOPED_TRACE("Count " + std::to_string(count));
        PagerRig rig(count);
        std::vector<std::string> rows;
        auto look = [&](platform::Machine& m) {
            rows.clear();
            for (int row = 1; row <= 24; ++row) rows.push_back(headless::RowText(m, row));
        };
        rig.pc.host.Key(EndKey).Key(PgDnKey).Key(DownKey).Then(look);
        rig.Run();
        ASSERT_EQ(rows.size(), 24u);
        for (int row = 1; row <= 24; ++row) {
            const std::string want = row <= count ? "     " + LineName(row) + std::string(66, ' ')
                                                  : std::string(80, ' ');
            EXPECT_EQ(rows[row - 1], want) << "row " << row;
        }
        EXPECT_EQ(rig.pc.host.tones.size(), 9u);  // three keys that cannot act
    }
}

TEST(MovePage, TableAtTheEdges) {
    using namespace console::keycode;
    struct Case {
        int16_t top, count;
        console::KeyCode key;
        reader::PageMove result;
        int16_t newTop;
    } cases[] = {
        {1, 25, Down, reader::PageMove::Moved, 2},
        {2, 25, Down, reader::PageMove::CannotAct, 2},
        {2, 25, PgUp, reader::PageMove::Moved, 1},
        {5, 100, PgUp, reader::PageMove::Moved, 1},
        {70, 100, PgDn, reader::PageMove::Moved, 77},
        {1, 665, End, reader::PageMove::Moved, 642},
        {642, 665, Home, reader::PageMove::Moved, 1},
        {1, 100, Esc, reader::PageMove::Ignored, 1},
        {3, 100, Enter, reader::PageMove::Ignored, 3},
        {1, 5, End, reader::PageMove::CannotAct, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("top " + std::to_string(c.top) + ", count " + std::to_string(c.count) +
                     ", key " + std::to_string(c.key));
        int16_t top = c.top;
        EXPECT_EQ(reader::MovePage(top, c.key, c.count), c.result);
        EXPECT_EQ(top, c.newTop);
    }
}

}  // namespace
}  // namespace qm::test
