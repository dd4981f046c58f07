// The real program under each kind of terminal and setting users have: the colours it
// uses, the sequences it sends (only those the terminal's entry lists, besides the host's
// own questions), a terminal that cannot place its cursor refused. Each case prints what
// it saw, the figures behind docs/terminals.md.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e/program_fixture.h"
#include "support/pty_harness.h"
#include "support/terminal_controls.h"
#include "terminal/terminal_caps.h"
#include "terminal/terminfo.h"

namespace qm::e2e {
namespace {

using namespace std::chrono_literals;

using test::Controls;
using test::Listed;

// The host's own questions and their undoing, sent to every terminal: synchronized
// update asked (and ended), the keyboard protocol asked (and popped), primary attributes;
// and to one whose entry has 8 or 16 colours, the number of colours it keeps (a DCS) and
// its palette's colour 3 (an OSC).
const std::set<std::string> HostQuestions{"CSI ?p", "CSI ?u", "CSI <u", "CSI >u", "CSI c",
                                          "CSI ?l", "ESC P",  "ESC \\", "ESC ]"};

// The parameters of each SGR sequence in output, in order ("" for an empty one).
std::vector<std::vector<std::string>> SgrLists(std::string_view out) {
    std::vector<std::vector<std::string>> lists;
    for (std::size_t at = out.find("\x1b["); at != std::string_view::npos;
         at = out.find("\x1b[", at + 2)) {
        std::size_t end = at + 2;
        while (end < out.size() && (out[end] == ';' || (out[end] >= '0' && out[end] <= '9'))) {
            ++end;
        }
        if (end >= out.size() || out[end] != 'm') continue;
        std::string_view list = out.substr(at + 2, end - at - 2);
        std::vector<std::string>& params = lists.emplace_back();
        while (true) {
            const std::size_t semi = list.find(';');
            params.emplace_back(list.substr(0, semi));
            if (semi == std::string_view::npos) break;
            list.remove_prefix(semi + 1);
        }
    }
    return lists;
}

// How the colours were sent: "24-bit", "256", "16", or "none".
std::string ColoursUsed(std::string_view out) {
    if (out.find("38;2;") != std::string_view::npos) return "24-bit";
    // The form of xterm-direct's setaf: 38:2::r:g:b, and 30-37 for the first 8 numbers.
    if (out.find("38:2::") != std::string_view::npos) return "24-bit by setaf";
    if (out.find("38;5;") != std::string_view::npos) return "256";
    for (const std::vector<std::string>& list : SgrLists(out)) {
        for (const std::string& p : list) {
            if (p.size() == 2 && (p[0] == '3' || p[0] == '4' || p[0] == '9') && p[1] <= '7') {
                return "16";
            }
        }
    }
    return "none";
}

// The distinct SGR parameters in output, colours' own numbers left out.
std::string SgrParams(std::string_view out) {
    std::set<std::string> params;
    for (const std::vector<std::string>& list : SgrLists(out)) {
        for (std::size_t k = 0; k < list.size(); ++k) {
            const std::string& p = list[k];
            params.insert(p.empty() ? "0" : p);
            // 38;2;r;g;b and 38;5;n (and 48): the numbers after are the colour's own.
            if (p == "38" || p == "48") k += k + 1 < list.size() && list[k + 1] == "2" ? 4 : 2;
        }
    }
    std::string text;
    for (const std::string& p : params) text += (text.empty() ? "" : " ") + p;
    return text;
}

class Terminals : public ProgramTest {
  protected:
    Terminals() : ProgramTest(QM_BINARY) {}
};

// The road of one request, with the list scrolled to its end and back and the pager
// moved by lines and a page: every kind of frame the reader draws.
void Read(PtyProgram& p) {
    const auto waitFor = [&](std::string_view text) {
        EXPECT_TRUE(p.WaitForText(text)) << text << "\n" << p.Screen();
        p.WaitSettled(50ms);
    };
    ASSERT_TRUE(p.Send("k"));
    waitFor(" Article Selection: 1 of 22 ");
    ASSERT_TRUE(p.Send("\x1b[B\x1b[B\x1b[B"));
    waitFor(" Article Selection: 4 of 22 ");
    ASSERT_TRUE(p.Send("\x1b[F"));
    waitFor(" Article Selection: 22 of 22 ");
    ASSERT_TRUE(p.Send("\x1b[H"));
    waitFor(" Article Selection: 1 of 22 ");
    ASSERT_TRUE(p.Send("\r"));
    waitFor(" Begin ");
    ASSERT_TRUE(p.Send("\x1b[B"));
    waitFor(" More  ");
    ASSERT_TRUE(p.Send("\x1b[B\x1b[6~\x1b[A"));
    p.WaitSettled(100ms);
    ASSERT_TRUE(p.Send("\x1b"));
    waitFor(" Article Selection: 1 of 22 ");
    ASSERT_TRUE(p.Send("\x1b"));
    waitFor(MenuTitle);
}

struct Case {
    const char* name;
    const char* term;  // "" leaves TERM unset
    std::optional<std::string> colorterm;
    std::vector<std::pair<std::string, std::string>> env;
    const char* colours;
    bool altScreen;
};

TEST_F(Terminals, EachTermColoursAndSequences) {
    WriteSamples(QM_SAMPLES, dir_);
    const std::vector<Case> cases{
        // 8 colours in the entry; the emulator shows that it keeps a 24-bit colour.
        {"xterm", "xterm", std::nullopt, {}, "24-bit", true},
        // 256 in the entry: asked too, 24-bit colour preferred where it is kept.
        {"xterm-256color", "xterm-256color", std::nullopt, {}, "24-bit", true},
        {"xterm-direct", "xterm-direct", std::nullopt, {}, "24-bit by setaf", true},
        {"COLORTERM=truecolor", "xterm-256color", "truecolor", {}, "24-bit", true},
        // Asked on every TERM: the emulator here keeps 24-bit colour whatever TERM says.
        {"screen", "screen", std::nullopt, {}, "24-bit", true},
        {"tmux", "tmux", std::nullopt, {}, "24-bit", true},
        // Inside GNU screen and tmux themselves, which show no 24-bit colour: not asked.
        {"inside GNU screen", "screen", std::nullopt, {{"STY", "1.pts-0.host"}}, "16", true},
        {"inside tmux", "tmux", std::nullopt, {{"TMUX", "/tmp/tmux-0/default,1,0"}}, "16", true},
        {"tmux-256color", "tmux-256color", std::nullopt, {}, "24-bit", true},
        {"tmux-256color inside tmux",
         "tmux-256color",
         std::nullopt,
         {{"TMUX", "/tmp/tmux-0/default,1,0"}},
         "256",
         true},
        {"linux", "linux", std::nullopt, {}, "16", false},
        {"vt100", "vt100", std::nullopt, {}, "none", false},
        {"vt220", "vt220", std::nullopt, {}, "none", false},
        {"an unknown TERM", "qm-no-such-terminal", std::nullopt, {}, "24-bit", true},
        {"NO_COLOR", "xterm-256color", "truecolor", {{"NO_COLOR", "1"}}, "none", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyOptions o = Options();
        o.term = c.term;
        o.colorterm = c.colorterm;
        o.env_set = c.env;
        o.env_unset = {"STY", "TMUX"};
        o.capture_stderr = true;
        auto p = StartAtMenu(o);
        Read(*p);
        ASSERT_FALSE(HasFatalFailure());
        const std::string out = p->BytesSince(0);
        EXPECT_EQ(ColoursUsed(out), c.colours);
        EXPECT_EQ(p->AltScreen(), c.altScreen);

        terminal::Terminfo entry;
        const bool hasEntry = terminal::ReadTerminfo(c.term, entry);
        const std::set<std::string> listed = Listed(hasEntry ? entry : terminal::XtermDefaults());
        std::map<std::string, int> used;
        for (const std::string& name : Controls(out)) ++used[name];
        std::string usedText;
        for (const auto& [name, count] : used) {
            if (name != "CSI m" && listed.count(name) == 0 && HostQuestions.count(name) == 0) {
                ADD_FAILURE() << name << " is not in the entry of " << c.term;
            }
            usedText += (usedText.empty() ? "" : ", ") + name;
        }
        std::cout << "[terminal] " << c.name << " | TERM=" << c.term
                  << (hasEntry ? "" : " (no entry)") << " | colours " << ColoursUsed(out)
                  << " | alternate screen " << (p->AltScreen() ? "yes" : "no") << " | " << usedText
                  << " | SGR " << SgrParams(out) << " | " << out.size() << " bytes\n";
        ASSERT_TRUE(p->Send("\x1b"));
        const ExitStatus s = p->WaitExit();
        EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
        EXPECT_FALSE(p->AltScreen());
        EXPECT_TRUE(p->CursorVisible());
        EXPECT_EQ(p->Stderr(), "");
    }
}

// In a Latin-1 locale (made here with localedef, or the test is skipped) text goes out in
// Latin-1: frames in DEC line drawing, never a byte of UTF-8.
TEST_F(Terminals, Latin1LocaleGetsLatin1AndLineDrawing) {
    const std::filesystem::path locales = dir_ / "locales";
    std::filesystem::create_directories(locales);
    const std::string make = "localedef -i en_US -f ISO-8859-1 '" +
                             (locales / "en_US.ISO-8859-1").string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot make a Latin-1 locale";
    PtyOptions o = Options();
    o.term = "xterm-256color";
    o.env_set = {{"LOCPATH", locales.string()}, {"LC_ALL", "en_US.ISO-8859-1"}};
    o.capture_stderr = true;
    auto p = StartAtMenu(o);
    ASSERT_TRUE(p->WaitSettled(100ms));
    const std::string out = p->BytesSince(0);
    EXPECT_NE(out.find("\x1b(0"), std::string::npos) << "frames in DEC line drawing";
    EXPECT_EQ(out.find("\xe2\x95"), std::string::npos) << "a frame in UTF-8";
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        EXPECT_FALSE(b >= 0x80 && b < 0xA0) << "C1 byte at " << i;
    }
    std::cout << "[terminal] Latin-1 locale | TERM=xterm-256color LC_ALL=en_US.ISO-8859-1 | "
              << "colours " << ColoursUsed(out) << " | frames by ESC ( 0, no UTF-8\n";
    ASSERT_TRUE(p->Send("\x1b"));
    const ExitStatus s = p->WaitExit();
    EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
    const std::string all = p->BytesSince(0);
    EXPECT_NE(all.rfind("\x1b(B"), std::string::npos) << "line drawing left on the way out";
}

// A terminal that cannot place its cursor gets a clear word and exit code 1, and nothing
// is written to it.
TEST_F(Terminals, OneThatCannotPlaceItsCursorIsRefused) {
    for (const char* term : {"dumb"}) {
        SCOPED_TRACE(term);
        PtyOptions o = Options();
        o.term = term;
        o.capture_stderr = true;
        PtyProgram p(o);
        const ExitStatus s = p.WaitExit();
        EXPECT_TRUE(s.exited && s.code == 1) << ToString(s);
        EXPECT_NE(p.Stderr().find("cannot move its cursor"), std::string::npos) << p.Stderr();
        EXPECT_NE(p.Stderr().find(term), std::string::npos) << p.Stderr();
        EXPECT_EQ(p.BytesSince(0), "");
        std::cout << "[terminal] dumb | TERM=dumb | refused: " << p.Stderr();
    }
}

}  // namespace
}  // namespace qm::e2e
