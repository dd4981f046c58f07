// Random keys through the real program on a pseudo-terminal, read through libvterm: sent
// in batches, each batch ending on the screen the soak model expects (every character, and
// every colour where it settles); then the Esc chain and exit code 0. Keys that beep are
// kept rare, since each beep holds the program for 250 ms. A batch shows no screen until
// its last key has acted, except during a beep, while a final Esc waits to be decided and
// when it comes back to where it started, so the expected screen appearing means the
// batch is done; the exceptions wait until the program is quiet.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>

#include "e2e/program_fixture.h"
#include "platform/cp437.h"
#include "sample_issues.h"
#include "soak/soak_model.h"
#include "support/pc_palette.h"
#include "support/pty_harness.h"

namespace qm::soak {
namespace {

using namespace std::chrono_literals;
using e2e::PtyProgram;
using e2e::Rgb;

constexpr int PtySoakKeys = 10'000;
constexpr int BatchKeys = 7;  // fewer than the 15 the keyboard buffer holds: none is dropped

bool Blank(uint8_t c) {
    return c == 0x00 || c == 0x20 || c == 0xFF;
}

std::string ExpectedRow(const Screen& s, int row) {
    std::string out;
    for (int col = 1; col <= Cols; ++col) {
        const uint8_t c = s.chars[Screen::At(col, row)];
        out += Blank(c) ? std::string_view(" ") : platform::Cp437ToUtf8(c);
    }
    return out;
}

// The row with each no-break space (how FFh may show) as a plain space.
std::string NormalisedRow(const PtyProgram& p, int row) {
    const std::string got = p.Row(row);
    std::string out;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got.compare(i, 2, "\u00a0") == 0) {
            out += ' ';
            ++i;
        } else {
            out += got[i];
        }
    }
    return out;
}

bool ShowsText(const PtyProgram& p, const Screen& s, bool promptOnly) {
    if (promptOnly) return p.Text(27, 25, 26) == e2e::Prompt;
    for (int row = 1; row <= Rows; ++row) {
        if (NormalisedRow(p, row) != ExpectedRow(s, row)) return false;
    }
    return true;
}

// "" when every cell's colours are those of its attribute; a space shows only its
// background.
std::string ColourDifferences(const PtyProgram& p, const Screen& s) {
    for (int row = 1; row <= Rows; ++row) {
        for (int col = 1; col <= Cols; ++col) {
            const uint8_t attr = s.attrs[Screen::At(col, row)];
            const e2e::Cell cell = p.CellAt(col, row);
            const Rgb bg = e2e::PcPalette[(attr >> 4) & 7];
            const Rgb fg = e2e::PcPalette[attr & 15];
            const bool blank = Blank(s.chars[Screen::At(col, row)]);
            if (cell.bg != bg || (!blank && cell.fg != fg))
                return "cell " + std::to_string(col) + "," + std::to_string(row) + ": " +
                       e2e::ToString(cell.fg) + " on " + e2e::ToString(cell.bg) + ", expected " +
                       e2e::ToString(fg) + " on " + e2e::ToString(bg);
        }
    }
    return "";
}

std::string Mismatch(const PtyProgram& p, const Screen& s) {
    for (int row = 1; row <= Rows; ++row) {
        if (NormalisedRow(p, row) != ExpectedRow(s, row))
            return "row " + std::to_string(row) + " is\n[" + p.Row(row) + "]\nexpected\n[" +
                   ExpectedRow(s, row) + "]\nscreen:\n" + p.Screen();
    }
    return "";
}

class PtySoak : public e2e::ProgramTest {
  protected:
    PtySoak() : ProgramTest(QM_BINARY) {
        defaults_.env_set = {{"ESCDELAY", "10"}};  // a lone Esc is decided 10 ms after it came
    }
};

TEST_F(PtySoak, RandomKeysThroughTheRealProgram) {
    ASSERT_EQ(samples::WriteSampleIssues(dir_), "");

    const uint64_t seed = SoakSeed() ^ 0x7777;
    Model model(dir_);
    Random random{seed};
    PtyProgram p(Options());
    ASSERT_TRUE(p.WaitForText(e2e::Prompt)) << p.Screen();
    model.Restart();

    const auto start = std::chrono::steady_clock::now();
    int sent = 0, beeps = 0, batches = 0, loads = 0;
    std::array<int, 5> atLevel{};
    std::string recent;
    const Key* carried = nullptr;  // an Esc drawn inside a batch, sent as the next one
    while (sent < PtySoakKeys) {
        const Screen started = model.Expected();
        std::string bytes;
        recent.clear();
        bool beeped = false;
        for (int k = 0; k < BatchKeys && sent < PtySoakKeys; ++k) {
            const Key& key = carried != nullptr ? *carried : ChooseKey(random, model, false);
            carried = nullptr;
            // Keep beeping keys to about one in three hundred of those drawn.
            if (model.WouldBeep(key) && random.Below(300) != 0) {
                --k;
                continue;
            }
            // A lone Esc is only decided once 10 ms pass without input, and nothing may
            // follow it until then: it goes alone, after the keys before it have acted.
            if (key.character == 27 && k > 0) {
                carried = &key;
                break;
            }
            ++atLevel[static_cast<std::size_t>(model.level())];
            const Level before = model.level();
            const Effect effect = model.Apply(key);
            ASSERT_FALSE(effect.exit || effect.missingIssue != 0);
            beeped = beeped || effect.beep;
            beeps += effect.beep ? 1 : 0;
            loads += before == Level::Articles && model.level() == Level::Pager ? 1 : 0;
            bytes += key.bytes;
            recent += std::string(key.name) + "@" + LevelName(before) + " ";
            ++sent;
            if (key.character == 27) break;
        }
        ASSERT_TRUE(p.Send(bytes, 10s));
        ++batches;
        const Screen want = model.Expected();
        const bool promptOnly = model.level() == Level::Title;
        ASSERT_TRUE(
            p.WaitFor([&](const PtyProgram& q) { return ShowsText(q, want, promptOnly); }, 15s))
            << "after " << sent << " keys (" << model.Describe() << "), seed " << seed
            << "\nlast batch: " << recent << "\n"
            << Mismatch(p, want);
        // A batch that comes back to the screen it started from shows it before it is read:
        // let it be read, so that the next one finds room in the keyboard buffer.
        if (want.chars == started.chars) {
            ASSERT_TRUE(p.WaitSettled(30ms, 10s));
        }
        // A beep holds the program for 250 ms with the screen of that moment on view, which
        // may be the one expected at the end: wait until it is surely over.
        if (beeped) {
            ASSERT_TRUE(p.WaitSettled(350ms, 10s));
            ASSERT_TRUE(ShowsText(p, want, promptOnly)) << Mismatch(p, want);
        }
        ASSERT_TRUE(p.Running());
    }

    // The last screen, settled: every character and every colour.
    ASSERT_TRUE(p.WaitSettled(200ms, 10s));
    const Screen last = model.Expected();
    EXPECT_EQ(Mismatch(p, last), "");
    EXPECT_EQ(ColourDifferences(p, last), "");
    EXPECT_TRUE(p.AltScreen());
    EXPECT_FALSE(p.CursorVisible());
    EXPECT_EQ(p.Bells(), beeps);
    EXPECT_EQ(p.Title(), "");

    // Esc up to the end: one level each.
    while (model.level() != Level::Ended) {
        model.Apply(keys::Esc);
        ASSERT_TRUE(p.Send("\x1b"));
        if (model.level() == Level::Ended) break;
        const Screen want = model.Expected();
        ASSERT_TRUE(p.WaitFor([&](const PtyProgram& q) { return ShowsText(q, want, false); }))
            << Mismatch(p, want);
    }
    const e2e::ExitStatus s = p.WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << e2e::ToString(s);
    e2e::ExpectTerminalRestored(p);
    const auto took = std::chrono::steady_clock::now() - start;
    std::cout << "[ soak     ] seed " << seed << ": " << sent << " keys in " << batches
              << " batches, " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms; " << loads << " loads, " << beeps << " beeps; keys at the magazine menu "
              << atLevel[1] + atLevel[0] << ", article menu " << atLevel[2] << ", pager "
              << atLevel[3] << "\n";
}

}  // namespace
}  // namespace qm::soak
