// Entries compiled by tic into a database of the test's own, read into the record through
// libtinfo (strings without padding, colours in both number formats, bce, the places
// libtinfo searches), and parameterised strings expanded as terminals read them.
#include "terminal/terminfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "terminfo_dir.h"

namespace qm::terminal {
namespace {

using test::TerminfoDir;

// An entry of the name `name` with `body` as its capabilities.
std::string Entry(const std::string& name, const std::string& body) {
    return name + "|an entry of the tests,\n\t" + body + "\n";
}

TEST(TerminfoEntry, StringsAreReadWithoutTheirPadding) {
    struct Case {
        const char* what;
        std::string source;  // cup as terminfo source writes it
        std::string read;
    };
    const std::vector<Case> cases{
        {"plain", "\\E[%i%p1%d;%p2%dH", "\x1b[%i%p1%d;%p2%dH"},
        {"padding at the end", "\\E[%i%p1%d;%p2%dH$<5>", "\x1b[%i%p1%d;%p2%dH"},
        {"proportional, mandatory padding", "\\E[H$<3*/>", "\x1b[H"},
        {"padding first and between", "$<2>\\E[H$<1.5>^O", "\x1b[H\x0f"},
        {"a dollar that is no padding", "a$b$<x>", "a$b$<x>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TerminfoDir db;
        db.Compile(Entry("qm-pad", "cup=" + c.source + ", colors#8,"));
        Terminfo info;
        ASSERT_TRUE(ReadTerminfo("qm-pad", info));
        EXPECT_EQ(info.Get(Cap::Cup), c.read);
        EXPECT_EQ(info.colours, 8);
    }
}

TEST(TerminfoEntry, ColoursBceAbsentAndCancelledCapabilities) {
    struct Case {
        const char* what;
        std::string body;
        int colours;
        bool bce;
    };
    const std::vector<Case> cases{
        {"8 colours", "colors#8, el=\\E[K,", 8, false},
        {"256 colours and bce", "colors#256, bce, el=\\E[K,", 256, true},
        // Above 32767: the extended number format.
        {"a 24-bit count", "colors#0x1000000, el=\\E[K,", 0x1000000, false},
        {"no colours", "el=\\E[K,", 0, false},
        {"colours cancelled from the entry used", "colors@, el=\\E[K, use=qm-base,", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TerminfoDir db;
        db.Compile(Entry("qm-base", "colors#256, bce, bold=\\E[1m,") + Entry("qm-t", c.body));
        Terminfo info;
        ASSERT_TRUE(ReadTerminfo("qm-t", info));
        EXPECT_EQ(info.colours, c.colours);
        EXPECT_EQ(info.backColourErase, c.bce);
        EXPECT_EQ(info.Get(Cap::El), "\x1b[K");
        EXPECT_FALSE(info.Has(Cap::Cup));
        EXPECT_FALSE(info.Has(Cap::Smcup));
    }
    // Every capability the host uses, by its name.
    const TerminfoDir db;
    std::string body;
    for (std::size_t c = 0; c < CapCount; ++c) {
        body += std::string(CapNames[c]) + "=<" + std::to_string(c) + ">, ";
    }
    db.Compile(Entry("qm-all", body));
    Terminfo info;
    ASSERT_TRUE(ReadTerminfo("qm-all", info));
    for (std::size_t c = 0; c < CapCount; ++c) {
        EXPECT_EQ(info.Get(static_cast<Cap>(c)), "<" + std::to_string(c) + ">") << CapNames[c];
    }
}

// TERMINFO first, then ~/.terminfo, then each TERMINFO_DIRS element, then the system's.
TEST(TerminfoEntry, FoundWhereLibtinfoLooks) {
    const TerminfoDir db;
    const std::string dirs = db.Other("dirs1") + ":" + db.Other("dirs2");
    setenv("TERMINFO_DIRS", dirs.c_str(), 1);
    db.Compile(Entry("qm-where", "colors#16,"), db.HomeDb());
    db.Compile(Entry("qm-where", "colors#88,"), db.Other("dirs2"));
    const auto colours = [](const char* term) {
        Terminfo info;
        return ReadTerminfo(term, info) ? info.colours : -1;
    };
    EXPECT_EQ(colours("qm-where"), 16) << "~/.terminfo before TERMINFO_DIRS";
    db.Compile(Entry("qm-where", "colors#256,"));
    EXPECT_EQ(colours("qm-where"), 256) << "TERMINFO first, read afresh";
    db.Compile(Entry("qm-dirs", "colors#8,"), db.Other("dirs2"));
    EXPECT_EQ(colours("qm-dirs"), 8) << "the second TERMINFO_DIRS element";
    EXPECT_EQ(colours("qm-nowhere"), -1);
    EXPECT_EQ(colours("xterm"), 8) << "the system's database after ours";
    // A name that is not a name is never made into a path.
    db.Compile(Entry("qm-evil", "colors#256,"));
    for (const char* term :
         std::vector<const char*>{"../q/qm-evil", "q/qm-evil", "/q/qm-evil", "..", "", nullptr}) {
        EXPECT_EQ(colours(term), -1) << (term != nullptr ? term : "(null)");
    }
    EXPECT_EQ(colours(std::string(300, 'x').c_str()), -1);
    // A file that is no compiled entry, and one cut short, are no entry.
    std::filesystem::create_directories(db.Main() + "/q");
    std::ofstream(db.Main() + "/q/qm-noise") << "not an entry at all";
    EXPECT_EQ(colours("qm-noise"), -1);
    db.Compile(Entry("qm-cut", "colors#256, el=\\E[K, cup=\\E[%i%p1%d;%p2%dH,"));
    std::filesystem::resize_file(db.Main() + "/q/qm-cut", 30);
    EXPECT_EQ(colours("qm-cut"), -1);
}

TEST(TerminfoEntry, XtermDefaultsCanDoEverything) {
    const Terminfo info = XtermDefaults();
    for (std::size_t c = 0; c < CapCount; ++c) {
        if (static_cast<Cap>(c) == Cap::Enacs) continue;  // xterm needs none
        EXPECT_TRUE(info.Has(static_cast<Cap>(c))) << CapNames[c];
    }
    EXPECT_TRUE(info.backColourErase);
}

std::string Expand(std::string_view cap, std::initializer_list<int> params, std::size_t room = 64) {
    std::array<char, 64> out{};
    const std::size_t size = ExpandCap(cap, params, out.data(), room);
    if (size > room) return "(refused)";
    return std::string(out.data(), size);
}

TEST(TerminfoParams, ExpansionsAsTerminalsReadThem) {
    struct Case {
        const char* what;
        std::string cap;
        int p1, p2;
        std::string expanded;
    };
    const std::string setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    const std::vector<Case> cases{
        {"cup", "\x1b[%i%p1%d;%p2%dH", 4, 9, "\x1b[5;10H"},
        {"the second parameter first", "\x1b[%p2%d;%p1%dr", 4, 9, "\x1b[9;4r"},
        {"characters offset by a space", "\x1b=%p1%' '%+%c%p2%' '%+%c", 2, 3, "\x1b=\"#"},
        {"colour below 8", setaf, 3, 0, "\x1b[33m"},
        {"bright colour", setaf, 12, 0, "\x1b[94m"},
        {"256 colours", setaf, 130, 0, "\x1b[38;5;130m"},
        {"zero-padded", "%p1%02d:%p2%03d", 5, 7, "05:007"},
        {"parameters beyond those given", "%p9%d", 1, 2, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Expand(c.cap, {c.p1, c.p2}), c.expanded);
    }
}

TEST(TerminfoParams, StringsThatCannotBeExpandedSafelyAreRefused) {
    // A string parameter would be read as a pointer from a number.
    for (const char* cap : {"%p1%s", "%p1%l%d", "\x1b]%p1%10s\a", "%p1%:-5s"}) {
        EXPECT_EQ(Expand(cap, {1, 2}), "(refused)") << cap;
    }
    EXPECT_EQ(Expand("100%% %p1%d", {7}), "100% 7") << "a literal % before an s is no string";
    EXPECT_EQ(Expand(std::string("\x1b[%p1%d\0H", 9), {1}), "(refused)") << "a NUL inside";
    EXPECT_EQ(Expand(std::string(300, 'x'), {1}), "(refused)") << "longer than any terminal's";
    // More than the room: reported, never written past.
    EXPECT_EQ(ExpandCap("\x1b[%i%p1%d;%p2%dH", {1000, 1000}, nullptr, 4), 5u);
    EXPECT_EQ(Expand("%p1%d", {-2147483647 - 1}), "-2147483648");
}

}  // namespace
}  // namespace qm::terminal
