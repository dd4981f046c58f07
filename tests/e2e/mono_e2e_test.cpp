// The monochrome display asked for: the real program runs on a monochrome adapter, and every
// cell shows as that display showed its attribute. The screens expected come from the
// same program run on the headless host's monochrome machine.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app_rig.h"
#include "e2e/program_fixture.h"
#include "headless/headless_host.h"
#include "platform/cp437.h"
#include "support/pty_harness.h"

namespace qm::e2e {
namespace {

using namespace std::chrono_literals;
using Page = std::array<uint8_t, platform::ScreenBytes>;

// The looks of the monochrome display: 00h shows nothing, 70h is reverse video, a blue
// foreground on black is underlined, everything else is normal; bit 3 makes any of them
// but reverse bright.
enum class Look { Hidden, Normal, Underline, Reverse };

Look MonoLook(uint8_t attr) {
    const int fg = attr & 0x07;
    const int bg = attr >> 4 & 0x07;
    if (fg == 0 && bg == 0) return Look::Hidden;
    if (fg == 0 && bg == 7) return Look::Reverse;
    if (fg == 1 && bg == 0) return Look::Underline;
    return Look::Normal;
}

bool Blank(uint8_t ch) {
    return ch == 0x00 || ch == 0x20 || ch == 0xFF;
}

struct Reference {
    Page title{};
    Page menu{};
};

// The title screen and the magazine menu as the monochrome machine's text memory holds them.
Reference HeadlessScreens() {
    Reference r;
    qm::testing::AppRig rig(platform::AdapterKind::Monochrome);
    auto copy = [](Page& to) {
        return [&to](platform::Machine& m) {
            const auto page = m.VisiblePage();
            std::copy(page.begin(), page.end(), to.begin());
        };
    };
    rig.script().Then(copy(r.title)).Type("x").Then(copy(r.menu));
    rig.Run();
    return r;
}

// Every cell of the terminal against the monochrome display's rendering of `page`; one
// line per cell that differs. Blinking cells are seen in either phase, so only their
// colours are compared.
std::vector<std::string> Differences(const PtyProgram& p, const Page& page) {
    std::vector<std::string> out;
    for (int row = 1; row <= platform::ScreenRows; ++row) {
        for (int col = 1; col <= platform::ScreenColumns; ++col) {
            const std::size_t i = static_cast<std::size_t>((row - 1) * 80 + (col - 1)) * 2;
            const uint8_t ch = page[i];
            const uint8_t attr = page[i + 1];
            const Cell cell = p.CellAt(col, row);
            std::string what;
            if (!cell.fg_default || !cell.bg_default) what += " has a colour;";
            if ((attr & 0x80) == 0) {
                const Look look = MonoLook(attr);
                const bool shown = look != Look::Hidden && !Blank(ch);
                const char32_t want = shown ? platform::Cp437ToUnicode(ch) : U' ';
                if (cell.ch != want) what += " wrong character;";
                if (cell.reverse != (look == Look::Reverse)) what += " reverse is wrong;";
                if (look != Look::Hidden && cell.underline != (look == Look::Underline)) {
                    what += " underline is wrong;";
                }
                const bool bright = (attr & 0x08) != 0 && look != Look::Reverse;
                if (shown && cell.bold != bright) what += bright ? " not bold;" : " bold;";
            }
            if (!what.empty()) {
                char where[64];
                std::snprintf(where, sizeof where, "%d,%d (%02Xh on %02Xh):", col, row, ch, attr);
                out.push_back(where + what);
            }
        }
    }
    return out;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size() && i < 20; ++i) out += lines[i] + "\n";
    if (lines.size() > 20) out += "... " + std::to_string(lines.size() - 20) + " more\n";
    return out;
}

class MonochromeTerminal : public ProgramTest {
  protected:
    MonochromeTerminal() : ProgramTest(QM_BINARY) {}
};

TEST_F(MonochromeTerminal, ShowsEachScreenAsTheMonochromeDisplayDid) {
    const Reference reference = HeadlessScreens();

    // The screens are worth comparing: they hold every look the display has but underline.
    for (const Page* page : {&reference.title, &reference.menu}) {
        int bright = 0, reverse = 0;
        for (std::size_t i = 1; i < page->size(); i += 2) {
            bright += ((*page)[i] & 0x08) != 0 && !Blank((*page)[i - 1]);
            reverse += MonoLook((*page)[i]) == Look::Reverse;
        }
        EXPECT_GT(bright, 0);
        if (page == &reference.title) {
            EXPECT_GT(reverse, 0);
        }
    }

    // Asked for on the command line, on a truecolour terminal and on one without colours
    // (NO_COLOR draws the colour screen without colour; it does not choose this display).
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
    };
    const std::vector<Case> cases = {
        {"--monochrome", {"--monochrome"}, {}},
        {"--monochrome and NO_COLOR", {"--monochrome"}, {{"NO_COLOR", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyOptions o = Options();
        o.term = "xterm-256color";
        o.args = c.args;
        o.env_set = c.env;
        o.capture_stderr = true;
        PtyProgram p(o);

        const auto matches = [](const Page& page) {
            return [&page](const PtyProgram& q) { return Differences(q, page).empty(); };
        };
        ASSERT_TRUE(p.WaitForText(Prompt)) << p.Screen();
        EXPECT_TRUE(p.WaitFor(matches(reference.title), 3s))
            << "title screen:\n"
            << Join(Differences(p, reference.title)) << p.Screen();

        ASSERT_TRUE(p.Send("x"));
        ASSERT_TRUE(p.WaitForText(MenuTitle)) << p.Screen();
        EXPECT_TRUE(p.WaitFor(matches(reference.menu), 3s))
            << "magazine menu:\n"
            << Join(Differences(p, reference.menu)) << p.Screen();
        // The menu's title, bright white on red, is bright text on the terminal's own
        // background; the frame, cyan, is normal text.
        EXPECT_EQ(p.Text(25, 1, 30), MenuTitle);
        EXPECT_TRUE(p.CellAt(26, 1).bold);
        EXPECT_TRUE(p.CellAt(26, 1).bg_default);
        EXPECT_FALSE(p.CellAt(1, 1).bold);
        EXPECT_EQ(p.CellAt(1, 1).ch, U'╔');

        ASSERT_TRUE(p.Send("\x1b"));
        const ExitStatus s = p.WaitExit();
        EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
        ExpectTerminalRestored(p);
        // Nothing but the hint that the folder holds no issue file.
        const std::string err = p.Stderr();
        EXPECT_EQ(err.rfind("quillmere: no issue file", 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    }
}

}  // namespace
}  // namespace qm::e2e
