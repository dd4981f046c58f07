// The bytes the renderer spends, held to their measured figures: the road of one request
// and each pager key, on each terminal's own entry (the installed terminfo database) and
// colours. The screens are those of the real program on the headless machine; each frame
// is replayed into libvterm and a cursor model, and must show what text memory says.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>

#include "app/program.h"
#include "headless/headless_host.h"
#include "renderer_rig.h"
#include "sample_issues.h"
#include "support/pc_keys.h"
#include "support/temp_dir.h"

namespace qm::terminal {
namespace {

namespace keys = qm::testing::pc_keys;

struct Shot {
    const char* kind;  // the key that led to it, as the tables name it; "" not counted
    Page page;
    CursorState cursor;
};

struct Step {
    const char* kind;
    PcKey key;
};

// The screens the program shows, idle, after each step: the title screen first.
std::vector<Shot> Screens(const std::vector<Step>& steps) {
    qm::testing::TempDir dir;
    EXPECT_EQ(samples::WriteSampleIssues(dir.path()), "");
    std::vector<Shot> shots;
    headless::HeadlessPc pc;
    app::Program program(pc.machine);
    const auto take = [&](const char* kind) {
        return [&shots, kind](Machine& m) {
            Shot& shot = shots.emplace_back(Shot{kind, {}, m.cursor()});
            const auto cells = m.VisiblePage();
            std::copy(cells.begin(), cells.end(), shot.page.cells.begin());
        };
    };
    pc.host.Then(take(""));
    for (const Step& s : steps) pc.host.Key(s.key).Then(take(s.kind));
    try {
        app::Run(program);
    } catch (const platform::ProgramExit&) {
    } catch (const headless::ScriptEnd&) {
    }
    return shots;
}

// The road of docs/terminals.md: issue 11's article menu to its end and back, article 1
// moved by lines and a page, back to the magazine menu.
std::vector<Step> Road() {
    std::vector<Step> road{{"", keys::Space}, {"", qm::testing::PcKeyOf(platform::KeyName::K)}};
    for (int i = 0; i < 3; ++i) road.push_back({"", keys::Down});
    for (const PcKey key : {keys::End, keys::Home, keys::Enter, keys::Down, keys::Down, keys::PgDn,
                            keys::Up, keys::Esc, keys::Esc}) {
        road.push_back({"", key});
    }
    return road;
}

// Each pager key as the benchmark types it, on issue 2's article 7 (665 lines): the
// menu's bar down and back, Enter and Esc, End and Home in turn, whole pages down and
// up, and ten lines down and back from line 300.
std::vector<Step> PagerKeys() {
    std::vector<Step> s{{"", keys::Space}, {"", qm::testing::PcKeyOf(platform::KeyName::B)}};
    for (int i = 0; i < 12; ++i) s.push_back({"menu Down", keys::Down});
    for (int i = 0; i < 12; ++i) s.push_back({"menu Up", keys::Up});
    for (int i = 0; i < 6; ++i) s.push_back({"", keys::Down});
    for (int i = 0; i < 5; ++i) {
        s.push_back({"Enter", keys::Enter});
        s.push_back({"Esc", keys::Esc});
    }
    s.push_back({"", keys::Enter});
    for (int i = 0; i < 5; ++i) {
        s.push_back({"End", keys::End});
        s.push_back({"Home", keys::Home});
    }
    for (int i = 0; i < 26; ++i) s.push_back({"PgDn", keys::PgDn});
    for (int i = 0; i < 26; ++i) s.push_back({"PgUp", keys::PgUp});
    for (int i = 0; i < 13; ++i) s.push_back({"", keys::PgDn});
    for (int i = 0; i < 10; ++i) s.push_back({"Down", keys::Down});
    for (int i = 0; i < 10; ++i) s.push_back({"Up", keys::Up});
    return s;
}

// What the figures count, after the road: the bytes of all the keys of each kind.
const std::vector<std::string> Kinds{"Down", "Up",        "PgDn",    "PgUp",  "End",
                                     "Home", "menu Down", "menu Up", "Enter", "Esc"};
using Figures = std::array<long, 11>;  // the road, then each of Kinds

struct Case {
    const char* name;
    const char* term;  // nullptr: no entry, xterm's sequences
    Display display;
    bool linuxConsole;
    // libvterm 0.1.4 reads no colour in the colon form of xterm-direct's entry.
    bool screenRead;
};

// Renders the shots on the case's terminal, checking each screen; returns the bytes and,
// in `keys`, how many keys of each kind there were.
Figures Render(const Case& c, const std::vector<Shot>& road, const std::vector<Shot>& pager,
               std::array<int, 11>& keys) {
    Terminfo entry = XtermDefaults();
    if (c.term != nullptr && !ReadTerminfo(c.term, entry)) {
        ADD_FAILURE() << "no terminfo entry for " << c.term << " (Debian: ncurses-term)";
    }
    Figures f{};
    keys = {};
    for (const std::vector<Shot>* shots : {&road, &pager}) {
        Rig rig(c.display, ScreenColumns, ScreenRows, c.linuxConsole, entry);
        for (const Shot& shot : *shots) {
            const auto bytes =
                static_cast<long>(rig.Show(Make(shot.page, true, shot.cursor)).size());
            if (c.screenRead) ExpectShows(rig.term, c.display, shot.page, true);
            if (shots == &road) f[0] += bytes;
            const auto kind = std::find(Kinds.begin(), Kinds.end(), shot.kind);
            if (kind == Kinds.end()) continue;
            f[static_cast<std::size_t>(kind - Kinds.begin()) + 1] += bytes;
            ++keys[static_cast<std::size_t>(kind - Kinds.begin()) + 1];
        }
    }
    return f;
}

// The figures measured (docs/terminals.md): the road, then each of Kinds.
// clang-format off
const std::map<std::string, Figures> Measured{
    {"xterm (16 colours)", {9721, 477, 391, 30454, 30354, 5387, 5480, 1286, 1259, 6475, 11420}},
    {"xterm, 24-bit kept", {12343, 477, 391, 30499, 30378, 5599, 5700, 1982, 1947, 6730, 15645}},
    {"xterm-256color", {11003, 477, 391, 30475, 30365, 5492, 5585, 1622, 1590, 6610, 13475}},
    {"xterm-direct", {12162, 477, 391, 30494, 30380, 5582, 5675, 1934, 1929, 6665, 15470}},
    {"COLORTERM=truecolor", {12343, 477, 391, 30499, 30378, 5599, 5700, 1982, 1947, 6730, 15645}},
    {"screen", {14750, 851, 867, 40102, 40096, 6658, 6770, 1766, 1739, 8545, 13185}},
    {"tmux", {14750, 851, 867, 40102, 40096, 6658, 6770, 1766, 1739, 8545, 13185}},
    {"tmux-256color", {16032, 851, 867, 40123, 40107, 6763, 6875, 2102, 2070, 8680, 15240}},
    {"linux", {9735, 477, 392, 30532, 30413, 5407, 5500, 1286, 1259, 6475, 11420}},
    {"vt100", {12405, 501, 398, 30954, 31477, 5451, 5635, 1802, 1798, 6820, 14450}},
    {"vt220", {11396, 495, 398, 30528, 30411, 5366, 5460, 1637, 1625, 6490, 13640}},
    {"an unknown TERM", {9719, 487, 391, 30454, 30354, 5387, 5480, 1286, 1259, 6475, 11420}},
    {"NO_COLOR", {11385, 477, 391, 30450, 30352, 5346, 5440, 1637, 1625, 6490, 13640}},
    {"--monochrome", {8985, 477, 391, 30448, 30346, 5332, 5420, 938, 942, 6470, 10630}},
};
// clang-format on

TEST(OutputBytes, EachTerminalsRoadAndPagerKeysAtTheirMeasuredFigures) {
    const std::vector<Shot> road = Screens(Road());
    const std::vector<Shot> pager = Screens(PagerKeys());
    ASSERT_EQ(road.size(), Road().size() + 1);
    ASSERT_EQ(pager.size(), PagerKeys().size() + 1);
    // Each terminal's entry at the colours the host gives it.
    const std::vector<Case> cases{
        {"xterm (16 colours)", "xterm", Display::Ansi16, false, true},
        {"xterm, 24-bit kept", "xterm", Display::TrueColour, false, true},
        {"xterm-256color", "xterm-256color", Display::Indexed256, false, true},
        {"xterm-direct", "xterm-direct", Display::TrueColour, false, false},
        {"COLORTERM=truecolor", "xterm-256color", Display::TrueColour, false, true},
        {"screen", "screen", Display::Ansi16, false, true},
        {"tmux", "tmux", Display::Ansi16, false, true},
        {"tmux-256color", "tmux-256color", Display::Indexed256, false, true},
        {"linux", "linux", Display::Ansi16, true, true},
        {"vt100", "vt100", Display::Colourless, false, true},
        {"vt220", "vt220", Display::Colourless, false, true},
        {"an unknown TERM", nullptr, Display::Ansi16, false, true},
        {"NO_COLOR", "xterm-256color", Display::Colourless, false, true},
        {"--monochrome", "xterm-256color", Display::Monochrome, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<int, 11> keys;
        const Figures f = Render(c, road, pager, keys);
        std::cout << "[bytes] " << c.name << " | road " << f[0];
        for (std::size_t k = 1; k < f.size(); ++k) {
            std::cout << " | " << Kinds[k - 1] << " " << static_cast<double>(f[k]) / keys[k];
        }
        std::cout << " | figures {" << f[0];
        for (std::size_t k = 1; k < f.size(); ++k) std::cout << ", " << f[k];
        std::cout << "}\n";
        for (std::size_t k = 0; k < f.size(); ++k) {
            const double off =
                static_cast<double>(f[k] - Measured.at(c.name)[k]) / Measured.at(c.name)[k];
            EXPECT_LE(std::abs(off), 0.01) << (k == 0 ? "the road" : Kinds[k - 1]) << ": " << f[k]
                                           << " bytes, not " << Measured.at(c.name)[k];
        }
    }
}

}  // namespace
}  // namespace qm::terminal
