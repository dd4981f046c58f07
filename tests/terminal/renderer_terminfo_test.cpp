// The renderer on terminals whose entries list less than xterm's: every frame shows what
// text memory says, and no sequence the entry does not list is sent.
#include <set>

#include "renderer_rig.h"
#include "terminal/terminfo.h"

namespace qm::terminal {
namespace {

struct Profile {
    const char* name;
    std::vector<std::pair<Cap, std::string>> caps;
    bool bce;
};

// Entries shaped like those of real terminals, each short of something.
const std::vector<Profile>& Profiles() {
    static const std::vector<Profile> profiles{
        // Cursor moves by CUP and the relative moves only; a line feed as index; no ECH,
        // SU, SD, IL, DL, hidden cursor or bce; underline ended by a reset.
        {"vt100-like",
         {{Cap::Cup, "\x1b[%i%p1%d;%p2%dH"},
          {Cap::Csr, "\x1b[%i%p1%d;%p2%dr"},
          {Cap::Clear, "\x1b[H\x1b[J"},
          {Cap::El, "\x1b[K"},
          {Cap::Cuf, "\x1b[%p1%dC"},
          {Cap::Cub, "\x1b[%p1%dD"},
          {Cap::Ind, "\n"},
          {Cap::Ri, "\x1bM"},
          {Cap::Bold, "\x1b[1m"},
          {Cap::Rev, "\x1b[7m"},
          {Cap::Smul, "\x1b[4m"},
          {Cap::Rmul, "\x1b[m"},
          {Cap::Sgr0, "\x1b[m\x0f"}},
         false},
        // Columns, SU, SD, IL, DL and NEL, but no ECH and no bce.
        {"screen-like",
         {{Cap::Cup, "\x1b[%i%p1%d;%p2%dH"},
          {Cap::Csr, "\x1b[%i%p1%d;%p2%dr"},
          {Cap::Clear, "\x1b[H\x1b[J"},
          {Cap::El, "\x1b[K"},
          {Cap::Hpa, "\x1b[%i%p1%dG"},
          {Cap::Cuf, "\x1b[%p1%dC"},
          {Cap::Indn, "\x1b[%p1%dS"},
          {Cap::Rin, "\x1b[%p1%dT"},
          {Cap::Dl, "\x1b[%p1%dM"},
          {Cap::Il, "\x1b[%p1%dL"},
          {Cap::Nel,
           "\x1b"
           "E"},
          {Cap::Ind, "\n"},
          {Cap::Ri, "\x1bM"},
          {Cap::Civis, "\x1b[?25l"},
          {Cap::Cnorm, "\x1b[?25h"},
          {Cap::Bold, "\x1b[1m"},
          {Cap::Rev, "\x1b[7m"},
          {Cap::Smul, "\x1b[4m"},
          {Cap::Rmul, "\x1b[24m"},
          {Cap::Sgr0, "\x1b[m\x0f"}},
         false},
        // The Linux console's way: bce and ECH, lines deleted and inserted, no SU or SD,
        // NEL as CR LF.
        {"linux-like",
         {{Cap::Cup, "\x1b[%i%p1%d;%p2%dH"},
          {Cap::Csr, "\x1b[%i%p1%d;%p2%dr"},
          {Cap::Clear, "\x1b[H\x1b[J"},
          {Cap::El, "\x1b[K"},
          {Cap::Ech, "\x1b[%p1%dX"},
          {Cap::Hpa, "\x1b[%i%p1%dG"},
          {Cap::Dl, "\x1b[%p1%dM"},
          {Cap::Il, "\x1b[%p1%dL"},
          {Cap::Nel, "\r\n"},
          {Cap::Ind, "\n"},
          {Cap::Ri, "\x1bM"},
          {Cap::Civis, "\x1b[?25l"},
          {Cap::Cnorm, "\x1b[?25h"},
          {Cap::Bold, "\x1b[1m"},
          {Cap::Rev, "\x1b[7m"},
          {Cap::Sgr0, "\x1b[m\x0f"}},
         true},
        // Numbers in a form of the entry's own (zero-padded): expanded, not built.
        {"own forms",
         {{Cap::Cup, "\x1b[%i%p1%02d;%p2%02dH"},
          {Cap::Csr, "\x1b[%i%p1%02d;%p2%02dr"},
          {Cap::Clear, "\x1b[H\x1b[2J"},
          {Cap::Hpa, "\x1b[%i%p1%03dG"},
          {Cap::Ech, "\x1b[%p1%02dX"},
          {Cap::Indn, "\x1b[%p1%02dS"},
          {Cap::Rin, "\x1b[%p1%02dT"},
          {Cap::Bold, "\x1b[1m"},
          {Cap::Rev, "\x1b[7m"},
          {Cap::Sgr0, "\x1b[0m"}},
         true},
        // Strings that take a string parameter, which tiparm would read from a number:
        // never expanded, as if the entry had none of them.
        {"string parameters",
         {{Cap::Cup, "\x1b[%i%p1%d;%p2%dH"},
          {Cap::Csr, "\x1b[%p1%s;%p2%sr"},
          {Cap::Clear, "\x1b[H\x1b[2J"},
          {Cap::Hpa, "\x1b[%p1%sG"},
          {Cap::Cub, "\x1b[%p1%10sD"},
          {Cap::Ech, "\x1b[%p1%lX"},
          {Cap::Cuf, "\x1b[%p1%sC"},
          {Cap::Indn, "\x1b[%p1%dS"},
          {Cap::Rin, "\x1b[%p1%dT"},
          {Cap::Bold, "\x1b[1m"},
          {Cap::Rev, "\x1b[7m"},
          {Cap::Sgr0, "\x1b[0m"}},
         true},
        // Nothing but a cursor address: every frame by CUP and text.
        {"cursor address only", {{Cap::Cup, "\x1b[%i%p1%d;%p2%dH"}}, false},
    };
    return profiles;
}

Terminfo Caps(const Profile& profile) {
    Terminfo info;
    info.backColourErase = profile.bce;
    for (const auto& [cap, text] : profile.caps) info.Set(cap, text);
    return info;
}

using test::Listed;

// The frames a reading shows: the pager moving by lines and pages, the article menu's bar
// moving, a few cells anywhere, the cursor here and there.
std::vector<Frame> Reading(std::vector<Page>& pages) {
    pages.clear();
    for (int top : {1, 2, 3, 2, 25, 48, 25, 24}) pages.push_back(PagerPage(top));
    for (int selected : {1, 2, 3, 13, 12}) pages.push_back(MenuPage(selected));
    Page odd = MenuPage(12);
    odd.Put(0, 0, 'Q', 0x1F);
    odd.Put(79, 24, 'Z', 0x4E);
    odd.Write(30, 12, "blink", 0x8E);
    pages.push_back(odd);
    std::vector<Frame> frames;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const CursorState cursor =
            i % 3 == 0 ? CursorState{6, 7, static_cast<uint8_t>(i * 5), static_cast<uint8_t>(i)}
                       : CursorState{0x20, 0, 0, 0};
        frames.push_back(Make(pages[i], i % 2 == 0, cursor));
    }
    return frames;
}

TEST(RendererTerminfo, OnlyWhatTheEntryListsAndTheScreenAsTextMemorySays) {
    for (const Profile& profile : Profiles()) {
        const Terminfo caps = Caps(profile);
        const std::set<std::string> listed = Listed(caps);
        for (Display display : {Display::Colourless, Display::Ansi16, Display::TrueColour}) {
            for (const auto& size : std::vector<std::array<int, 2>>{{80, 25}, {100, 40}}) {
                SCOPED_TRACE(testing::Message() << profile.name << ", " << Name(display) << ", "
                                                << size[0] << "x" << size[1]);
                Rig rig(display, size[0], size[1], false, caps);
                std::vector<Page> pages;
                const std::vector<Frame> frames = Reading(pages);
                for (std::size_t i = 0; i < frames.size() && !HasFailure(); ++i) {
                    SCOPED_TRACE(testing::Message() << "frame " << i);
                    const std::string out = rig.Show(frames[i]);
                    // Without bold and reverse a terminal cannot tell those looks apart.
                    const bool looksShow = display != Display::Colourless ||
                                           (caps.Has(Cap::Bold) && caps.Has(Cap::Rev));
                    if (looksShow) ExpectShows(rig.term, display, pages[i], frames[i].blinkOn);
                    for (const std::string& name : test::Controls(out)) {
                        // Colours are SGR on every terminal that has them.
                        if (name == "CSI m" && display != Display::Colourless) continue;
                        EXPECT_TRUE(listed.count(name) != 0) << name << " is not in the entry";
                    }
                    if (display == Display::Colourless) {
                        EXPECT_EQ(ColourSent(out), "");
                    }
                }
            }
        }
    }
}

// Without bce an erase leaves the terminal's own background, which need not be black:
// in colour, blanks are then written, never erased.
TEST(RendererTerminfo, WithoutBackColourEraseColouredBlanksAreWritten) {
    for (const Profile& profile : Profiles()) {
        if (profile.bce) continue;
        SCOPED_TRACE(profile.name);
        Rig rig(Display::Ansi16, 100, 40, false, Caps(profile));
        std::vector<Page> pages;
        for (const Frame& frame : Reading(pages)) {
            const auto controls = test::Controls(rig.Show(frame));
            for (const char* erase : {"CSI K", "CSI J", "CSI X"}) {
                EXPECT_EQ(test::Count(controls, erase), 0) << erase;
            }
        }
        ExpectShows(rig.term, Display::Ansi16, pages.back(), false);  // the last frame blinks off
    }
}

// Moves of rows take a way the entry has: SU and SD, else DL and IL, else indexes (each
// beside an index for one line, where that is shorter), and a terminal without a scroll
// region repaints.
TEST(RendererTerminfo, RowsMoveTheWayTheEntryHas) {
    struct Case {
        const char* profile;
        std::vector<const char*> used;
    };
    const std::vector<Case> cases{
        {"vt100-like", {"ESC M"}},  // and line feeds for the moves up, checked below
        {"screen-like", {"CSI S", "CSI T"}}, {"linux-like", {"CSI M", "CSI L"}},
        {"own forms", {"CSI S", "CSI T"}},   {"cursor address only", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        const Profile* profile = nullptr;
        for (const Profile& p : Profiles()) {
            if (std::string_view(p.name) == c.profile) profile = &p;
        }
        ASSERT_NE(profile, nullptr);
        Rig rig(Display::TrueColour, 80, 25, false, Caps(*profile));
        std::vector<std::string> controls;
        std::string all;
        for (int top : {5, 6, 7, 6, 5, 8, 5}) {
            const std::string out = rig.Show(PagerPage(top));
            ExpectShows(rig.term, rig.depth, PagerPage(top), true);
            if (top != 5 || all.empty()) all += out;
        }
        controls = test::Controls(all);
        int scrolls = 0;
        for (const char* name : c.used) scrolls += test::Count(controls, name);
        if (!c.used.empty()) {
            EXPECT_GT(scrolls, 0) << "rows moved the entry's way";
        }
        if (c.used.empty()) {
            EXPECT_EQ(test::Count(controls, "CSI r"), 0);
        }
        if (std::string_view(c.profile) == "vt100-like") {
            EXPECT_NE(all.find('\n'), std::string::npos) << "a line feed to scroll up";
        }
    }
}

// The too-small notice on a terminal with no clear of its own: what was there is still
// wiped, by spaces.
TEST(RendererTerminfo, NoticeWipesTheScreenWithoutAClear) {
    for (const Profile& profile : Profiles()) {
        SCOPED_TRACE(profile.name);
        Rig rig(Display::Ansi16, 60, 20, false, Caps(profile));
        std::string junk;
        for (int r = 0; r < 20; ++r)
            junk += "\x1b[" + std::to_string(r + 1) + ";1H" + std::string(60, '#');
        rig.Scribble(junk);
        rig.Show(PagerPage(1));
        for (int r = 0; r < 20; ++r) {
            const std::string text = rig.term.Text(r);
            EXPECT_EQ(text.find('#'), std::string::npos) << "row " << r << ": " << text;
        }
        EXPECT_NE(rig.term.Text(9).find("needs a terminal of 80x25"), std::string::npos);
    }
}

}  // namespace
}  // namespace qm::terminal
