// Compiled terminfo entries written here read into the record (strings, padding, broken
// offsets, bce), and the parameter language expanded as terminals read it.
#include "terminal/terminfo_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "terminal/terminfo_params.h"

namespace qm::terminal {
namespace {

constexpr int Legacy = 0432;
constexpr int Extended = 01036;
constexpr int Cancelled = -2;

// A compiled entry: strings by their index among the standard strings (an offset of
// Cancelled where the string is cancelled), booleans by index, numbers up to "colors".
struct Spec {
    std::map<int, std::string> strings;
    std::vector<int> cancelled;
    std::vector<int> booleans;
    int colours = 8;
    int stringCount = 160;
    int magic = Legacy;
};

std::vector<uint8_t> Compile(const Spec& spec) {
    std::string out;
    const auto word = [&](int v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8 & 0xFF);
    };
    const std::string names = "qm-test|a test entry";
    std::string table;
    std::vector<int> offsets(spec.stringCount, -1);
    for (const auto& [index, text] : spec.strings) {
        offsets[index] = static_cast<int>(table.size());
        table += text;
        table += '\0';
    }
    for (int index : spec.cancelled) offsets[index] = Cancelled;
    const int booleanCount = 37;
    word(spec.magic);
    word(static_cast<int>(names.size()) + 1);
    word(booleanCount);
    word(15);
    word(spec.stringCount);
    word(static_cast<int>(table.size()));
    out += names;
    out += '\0';
    for (int i = 0; i < booleanCount; ++i) {
        bool set = false;
        for (int b : spec.booleans) set = set || b == i;
        out += set ? '\1' : '\0';
    }
    if (out.size() % 2 != 0) out += '\0';
    for (int i = 0; i < 15; ++i) {
        const int n = i == 13 ? spec.colours : -1;
        word(n);
        if (spec.magic == Extended) word(n < 0 ? 0xFFFF : 0);
    }
    for (int offset : offsets) word(offset);
    out += table;
    return std::vector<uint8_t>(out.begin(), out.end());
}

constexpr int CupIndex = 10;
constexpr int ElIndex = 6;
constexpr int BoldIndex = 27;
constexpr int EchIndex = 37;
constexpr int SmcupIndex = 28;
constexpr int BceIndex = 28;

TEST(TerminfoEntry, StringsAreReadWithoutTheirPadding) {
    struct Case {
        const char* what;
        std::string raw;
        std::string read;
    };
    const std::vector<Case> cases{
        {"plain", "\x1b[%i%p1%d;%p2%dH", "\x1b[%i%p1%d;%p2%dH"},
        {"padding at the end", "\x1b[%i%p1%d;%p2%dH$<5>", "\x1b[%i%p1%d;%p2%dH"},
        {"proportional, mandatory padding", "\x1b[K$<3*/>", "\x1b[K"},
        {"padding first and between", "$<2>\x1b[1m$<1.5>\x0f", "\x1b[1m\x0f"},
        {"a dollar that is no padding", "a$b$<x>", "a$b$<x>"},
        {"padding never closed", "\x1b[7m$<5", "\x1b[7m$<5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int magic : {Legacy, Extended}) {
            Spec spec;
            spec.magic = magic;
            spec.strings[CupIndex] = c.raw;
            Terminfo info;
            ASSERT_TRUE(ParseTerminfo(Compile(spec), info));
            EXPECT_EQ(info.Get(Cap::Cup), c.read);
            EXPECT_EQ(info.colours, 8);
        }
    }
}

TEST(TerminfoEntry, AbsentCancelledAndBrokenStringsAreAbsent) {
    Spec spec;
    spec.strings[ElIndex] = "\x1b[K";
    spec.cancelled = {CupIndex};
    spec.stringCount = 30;  // fewer strings than ech's index
    spec.strings[SmcupIndex] = "\x1b[?1049h";
    std::vector<uint8_t> entry = Compile(spec);
    Terminfo info;
    ASSERT_TRUE(ParseTerminfo(entry, info));
    EXPECT_EQ(info.Get(Cap::El), "\x1b[K");
    EXPECT_FALSE(info.Has(Cap::Cup));   // cancelled
    EXPECT_FALSE(info.Has(Cap::Bold));  // absent
    EXPECT_FALSE(info.Has(Cap::Ech));   // beyond the entry's strings
    EXPECT_TRUE(info.Has(Cap::Smcup));
    // The last string's NUL cut off: it would run past the table, so it is absent; the
    // entry is still read.
    entry.back() = 'x';
    ASSERT_TRUE(ParseTerminfo(entry, info));
    EXPECT_FALSE(info.Has(Cap::Smcup));
    EXPECT_EQ(info.Get(Cap::El), "\x1b[K");
    // An offset past the table.
    Spec far;
    far.strings[ElIndex] = "\x1b[K";
    std::vector<uint8_t> bent = Compile(far);
    const std::size_t at = bent.size() - 4 - 2 * (far.stringCount - ElIndex);
    bent[at] = 0x70;
    ASSERT_TRUE(ParseTerminfo(bent, info));
    EXPECT_FALSE(info.Has(Cap::El));
}

TEST(TerminfoEntry, BackColourEraseAndCutEntries) {
    Spec spec;
    spec.strings[BoldIndex] = "\x1b[1m";
    Terminfo info;
    ASSERT_TRUE(ParseTerminfo(Compile(spec), info));
    EXPECT_FALSE(info.backColourErase);
    spec.booleans = {BceIndex};
    const std::vector<uint8_t> whole = Compile(spec);
    ASSERT_TRUE(ParseTerminfo(whole, info));
    EXPECT_TRUE(info.backColourErase);
    EXPECT_EQ(info.Get(Cap::Bold), "\x1b[1m");
    for (std::size_t size = 0; size < whole.size(); ++size) {
        EXPECT_FALSE(ParseTerminfo(std::span(whole.data(), size), info)) << size;
    }
    // Bytes changed at random are read or refused, never read past (the sanitizers watch).
    std::mt19937 random(11);
    for (int n = 0; n < 3000; ++n) {
        std::vector<uint8_t> bent = whole;
        for (int k = 0; k < 4; ++k) bent[2 + random() % (bent.size() - 2)] = random();
        if (ParseTerminfo(bent, info)) {
            for (std::size_t c = 0; c < CapCount; ++c) {
                EXPECT_LE(info.at[c] + info.size[c], info.used);
            }
        }
    }
}

TEST(TerminfoEntry, XtermDefaultsCanDoEverything) {
    const Terminfo info = XtermDefaults();
    for (std::size_t c = 0; c < CapCount; ++c) {
        if (static_cast<Cap>(c) == Cap::Enacs) continue;  // xterm needs none
        EXPECT_TRUE(info.Has(static_cast<Cap>(c))) << CapTable[c].name;
    }
    EXPECT_TRUE(info.backColourErase);
}

std::string Expand(std::string_view cap, std::initializer_list<int> params) {
    std::array<char, 64> out{};
    const std::size_t size = ExpandCap(cap, params, out.data(), out.size());
    if (size > out.size()) return "(too long)";
    return std::string(out.data(), size);
}

TEST(TerminfoParams, ExpansionsAsTerminalsReadThem) {
    struct Case {
        const char* what;
        std::string cap;
        std::vector<int> params;
        std::string expanded;
    };
    const std::string setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
    const std::vector<Case> cases{
        {"cup", "\x1b[%i%p1%d;%p2%dH", {4, 9}, "\x1b[5;10H"},
        {"characters offset by a space", "\x1b=%p1%' '%+%c%p2%' '%+%c", {2, 3}, "\x1b=\"#"},
        {"constant offset", "\x1bY%p1%{32}%+%c%p2%{32}%+%c", {0, 1}, "\x1bY !"},
        {"colour below 8", setaf, {3}, "\x1b[33m"},
        {"bright colour", setaf, {12}, "\x1b[94m"},
        {"256 colours", setaf, {130}, "\x1b[38;5;130m"},
        {"zero-padded", "%p1%02d:%p2%03d", {5, 7}, "05:007"},
        {"hexadecimal", "%p1%x%p1%X", {255}, "ffFF"},
        {"arithmetic", "%p1%{2}%*%d %p2%p1%-%d %p1%{3}%m%d", {10, 3}, "20 -7 1"},
        {"variables", "%p1%Pa%ga%ga%+%d%p2%PZ%gZ%d", {4, 6}, "86"},
        {"logic", "%p1%!%d%p1%p2%A%d%p1%p2%O%d%p1%~%d", {0, 5}, "101-1"},
        {"nested conditions", "%?%p1%t%?%p2%tA%eB%;%eC%;", {1, 0}, "B"},
        {"else-if chain", "%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {2}, "two"},
        {"percent", "100%%", {}, "100%"},
        {"division by zero", "%p1%{0}%/%d%p1%{0}%m%d", {7}, "00"},
        {"stack underflow", "%+%d%c", {}, std::string("0\0", 2)},
        {"parameters beyond those given", "%p9%d", {1}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<char, 64> out{};
        std::size_t size = 0;
        switch (c.params.size()) {
            case 0:
                size = ExpandCap(c.cap, {}, out.data(), out.size());
                break;
            case 1:
                size = ExpandCap(c.cap, {c.params[0]}, out.data(), out.size());
                break;
            default:
                size = ExpandCap(c.cap, {c.params[0], c.params[1]}, out.data(), out.size());
                break;
        }
        ASSERT_LE(size, out.size());
        EXPECT_EQ(std::string(out.data(), size), c.expanded);
    }
}

TEST(TerminfoParams, MalformedAndOversizedStrings) {
    // Cut short at every byte: whatever comes out stays in the buffer.
    const std::string full = "%?%p1%{8}%<%t%'x'%c%e%p1%02d%;\x1b[%i%p1%d;%p2%dH%{123";
    for (std::size_t size = 0; size <= full.size(); ++size) {
        std::array<char, 64> out{};
        EXPECT_LE(ExpandCap(std::string_view(full).substr(0, size), {3, 4}, out.data(), 64), 64u);
    }
    for (const char* odd : {"%", "%p", "%P", "%g", "%'", "%{", "%e%;%t", "%:-", "%.99999d", "%?"}) {
        EXPECT_NE(Expand(odd, {1, 2}), "(too long)") << odd;
    }
    // More than the room: reported, never written past.
    std::array<char, 8> small{};
    EXPECT_EQ(ExpandCap("\x1b[%i%p1%d;%p2%dH", {1000, 1000}, small.data(), 4), 5u);
    EXPECT_EQ(Expand("%p1%d", {-2147483647 - 1}), "-2147483648");
    EXPECT_EQ(Expand("%p1%{1}%-%d", {-2147483647 - 1}), "2147483647");  // wraps
}

}  // namespace
}  // namespace qm::terminal
