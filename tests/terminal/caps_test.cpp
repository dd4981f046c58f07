// Colour depth from the environment and from compiled terminfo entries written here, in a
// directory of the test's own, so the machine's database plays no part.
#include "terminal/terminal_caps.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace qm::terminal {
namespace {

namespace fs = std::filesystem;

// The entry's number of colours (0 when it lists none), -1 when it is not well formed.
int TerminfoColoursFromEntry(std::span<const uint8_t> entry) {
    Terminfo info;
    return ParseTerminfo(entry, info) ? info.colours : -1;
}

// The same for the entry of `term` as the host finds it, -1 when none is found.
int TerminfoColours(const Environment& env, const char* term) {
    Terminfo info;
    return LoadTerminfo(env, term, info) ? info.colours : -1;
}

// The colour depth as the host decides it from the environment and TERM's entry.
ColourDepth DetectColourDepth(const Environment& env) {
    Terminfo entry;
    const bool found = LoadTerminfo(env, env.term, entry);
    return ColourDepthOf(env, found ? &entry : nullptr);
}

constexpr int Legacy = 0432;
constexpr int Extended = 01036;
constexpr int Absent = -1;

// A compiled terminfo entry: header, names, booleans (padded to an even offset), numbers
// of 16 bits (legacy) or 32 bits (extended), and a small string section.
std::string Entry(int magic, std::string_view names, int booleans,
                  const std::vector<int>& numbers) {
    std::string out;
    const auto word = [&](int v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8 & 0xFF);
    };
    const int strings = 2;
    const int table = 4;
    word(magic);
    word(static_cast<int>(names.size()) + 1);
    word(booleans);
    word(static_cast<int>(numbers.size()));
    word(strings);
    word(table);
    out += names;
    out += '\0';
    for (int i = 0; i < booleans; ++i) out += '\1';
    if (out.size() % 2 != 0) out += '\0';
    for (int n : numbers) {
        word(n);
        if (magic == Extended) word(n >> 16);
    }
    word(0);
    word(2);
    out += std::string("a\0b\0", 4);
    return out;
}

// Numbers up to "colors" (index 13) with that value, a few more after it.
std::vector<int> Numbers(int colours, int count = 15) {
    std::vector<int> numbers(count, Absent);
    numbers[0] = 80;  // cols
    if (count > 13) numbers[13] = colours;
    return numbers;
}

class Terminfo : public ::testing::Test {
  protected:
    Terminfo() : dir_(false) {
        fs::create_directories(dir_.path() / "home");
        terminfo_ = (dir_.path() / "db").string();
        home_ = (dir_.path() / "home").string();
        env_.terminfo = terminfo_.c_str();
        env_.home = home_.c_str();
    }
    // Writes an entry under `base` in the first-letter layout, or the hex one.
    void Install(const std::string& base, const std::string& term, const std::string& bytes,
                 bool hex = false) {
        char sub[3];
        std::snprintf(sub, sizeof sub, "%02x", static_cast<unsigned char>(term[0]));
        const fs::path dir = fs::path(base) / (hex ? std::string(sub) : term.substr(0, 1));
        fs::create_directories(dir);
        std::ofstream(dir / term, std::ios::binary) << bytes;
    }

    qm::testing::TempDir dir_;
    std::string terminfo_;
    std::string home_;
    Environment env_;
};

TEST_F(Terminfo, ColoursFromEntriesOfBothFormats) {
    struct Case {
        const char* what;
        std::string bytes;
        int colours;
    };
    const std::vector<Case> cases{
        {"legacy, 8 colours", Entry(Legacy, "qm-eight|test", 3, Numbers(8)), 8},
        {"legacy, 256 colours", Entry(Legacy, "qm-256|test", 38, Numbers(256)), 256},
        {"legacy, odd booleans pad", Entry(Legacy, "qm-odd", 4, Numbers(16)), 16},
        {"extended, 256 colours", Entry(Extended, "qm-ext", 2, Numbers(256)), 256},
        {"extended, 24-bit count", Entry(Extended, "qm-direct", 2, Numbers(0x1000000)), 0x1000000},
        {"colors absent", Entry(Legacy, "qm-none", 2, Numbers(Absent)), 0},
        {"colors cancelled", Entry(Legacy, "qm-cancel", 2, Numbers(-2)), 0},
        {"too few numbers", Entry(Legacy, "qm-short", 2, Numbers(8, 13)), 0},
        {"monochrome entry", Entry(Legacy, "qm-mono", 2, Numbers(2)), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> data(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(TerminfoColoursFromEntry(data), c.colours);
        Install(terminfo_, "qm-term", c.bytes);
        EXPECT_EQ(TerminfoColours(env_, "qm-term"), c.colours);
    }
}

TEST_F(Terminfo, MalformedEntriesAreRejected) {
    const std::string good = Entry(Legacy, "qm-good|test", 3, Numbers(8));
    std::string badMagic = good;
    badMagic[0] = 0x1B;
    std::string negative = good;
    negative[6] = '\xff';  // number count -1
    negative[7] = '\xff';
    std::string huge = good;
    huge[2] = '\xff';  // names 32767 bytes long
    huge[3] = '\x7f';
    for (const std::string& bytes : {badMagic, negative, huge, std::string()}) {
        const std::vector<uint8_t> data(bytes.begin(), bytes.end());
        EXPECT_EQ(TerminfoColoursFromEntry(data), -1);
    }
    // Every cut of a good entry is rejected; only the whole one is read.
    const std::vector<uint8_t> whole(good.begin(), good.end());
    for (std::size_t size = 0; size < whole.size(); ++size) {
        EXPECT_EQ(TerminfoColoursFromEntry(std::span(whole.data(), size)), -1) << size;
    }
    EXPECT_EQ(TerminfoColoursFromEntry(whole), 8);
    // Noise never crashes the reader (run under the sanitizers).
    std::mt19937 random(7);
    for (int n = 0; n < 2000; ++n) {
        std::vector<uint8_t> noise(random() % 64);
        for (auto& b : noise) b = static_cast<uint8_t>(random());
        if (noise.size() >= 2 && n % 2 == 0) noise[0] = 0x1A, noise[1] = 0x01;  // legacy magic
        const int colours = TerminfoColoursFromEntry(noise);
        EXPECT_GE(colours, -1);
    }
}

TEST_F(Terminfo, TruncatedFileIsNoEntry) {
    const std::string good = Entry(Legacy, "qm-cut", 3, Numbers(256));
    Install(terminfo_, "qm-cut", good.substr(0, 30));
    EXPECT_EQ(TerminfoColours(env_, "qm-cut"), -1);
}

TEST_F(Terminfo, SearchOrderAndLayouts) {
    const std::string dirs =
        (dir_.path() / "dirs1").string() + ":" + (dir_.path() / "dirs2").string();
    env_.terminfoDirs = dirs.c_str();
    Install(home_ + "/.terminfo", "qm-where", Entry(Legacy, "qm-where", 1, Numbers(16)));
    Install((dir_.path() / "dirs2").string(), "qm-where",
            Entry(Legacy, "qm-where", 1, Numbers(88)));
    EXPECT_EQ(TerminfoColours(env_, "qm-where"), 16) << "~/.terminfo before TERMINFO_DIRS";
    Install(terminfo_, "qm-where", Entry(Legacy, "qm-where", 1, Numbers(256)), true);
    EXPECT_EQ(TerminfoColours(env_, "qm-where"), 256) << "TERMINFO first, hex layout";

    Install((dir_.path() / "dirs2").string(), "qm-dirs", Entry(Legacy, "qm-dirs", 1, Numbers(8)));
    EXPECT_EQ(TerminfoColours(env_, "qm-dirs"), 8) << "second TERMINFO_DIRS element";
    EXPECT_EQ(TerminfoColours(env_, "qm-nowhere"), -1);
}

TEST_F(Terminfo, TermNamesThatAreNotNamesAreNotPaths) {
    // An entry reachable through "..", or through a slash, is never opened.
    Install(terminfo_, "qm-evil", Entry(Legacy, "qm-evil", 1, Numbers(256)));
    fs::create_directories(fs::path(terminfo_) / "x");
    for (const char* term : std::vector<const char*>{"../q/qm-evil", "x/../q/qm-evil", "/q/qm-evil",
                                                     "..", "", nullptr}) {
        SCOPED_TRACE(term == nullptr ? "(null)" : term);
        EXPECT_EQ(TerminfoColours(env_, term), -1);
    }
    // Nor is a FIFO read, which would block.
    const fs::path fifo = fs::path(terminfo_) / "q" / "qm-fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(TerminfoColours(env_, "qm-fifo"), -1);
}

TEST_F(Terminfo, ColourDepthFromTheEnvironment) {
    Install(terminfo_, "qm-256", Entry(Legacy, "qm-256", 1, Numbers(256)));
    Install(terminfo_, "qm-16", Entry(Extended, "qm-16", 1, Numbers(16)));
    Install(terminfo_, "qm-8", Entry(Legacy, "qm-8", 1, Numbers(8)));
    Install(terminfo_, "qm-mono", Entry(Legacy, "qm-mono", 1, Numbers(Absent)));
    Install(terminfo_, "qm-2", Entry(Legacy, "qm-2", 1, Numbers(2)));
    Install(terminfo_, "qm-notreally-256color", Entry(Legacy, "qm-x", 1, Numbers(8)));
    struct Case {
        const char* noColor;
        const char* colorTerm;
        const char* term;
        ColourDepth depth;
    };
    const std::vector<Case> cases{
        {"1", "truecolor", "qm-256", ColourDepth::None},
        {"", "truecolor", "qm-8", ColourDepth::TrueColour},
        {nullptr, "24bit", "qm-mono", ColourDepth::TrueColour},
        {nullptr, "yes", "qm-256", ColourDepth::Indexed256},
        {nullptr, nullptr, "qm-16", ColourDepth::Ansi16},
        {nullptr, nullptr, "qm-8", ColourDepth::Ansi16},
        {nullptr, nullptr, "qm-mono", ColourDepth::None},
        {nullptr, nullptr, "qm-2", ColourDepth::None},
        {nullptr, nullptr, "qm-notreally-256color", ColourDepth::Ansi16},  // the entry decides
        // No entry: the name decides.
        {nullptr, nullptr, "qm-missing-256color", ColourDepth::Indexed256},
        {nullptr, nullptr, "qm-missing", ColourDepth::Ansi16},
        {nullptr, nullptr, "dumb", ColourDepth::None},
        {nullptr, nullptr, "", ColourDepth::None},
        {nullptr, nullptr, nullptr, ColourDepth::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "NO_COLOR=" << (c.noColor ? c.noColor : "(unset)")
                     << " COLORTERM=" << (c.colorTerm ? c.colorTerm : "(unset)")
                     << " TERM=" << (c.term ? c.term : "(unset)"));
        Environment env = env_;
        env.noColor = c.noColor;
        env.colorTerm = c.colorTerm;
        env.term = c.term;
        EXPECT_EQ(DetectColourDepth(env), c.depth);
    }
}

TEST(EscDelay, NumberFromOneToAThousandElseFifty) {
    struct Case {
        const char* value;
        int ms;
    };
    const std::vector<Case> cases{
        {nullptr, 50},
        {"", 50},
        {"10", 10},
        {"1", 1},
        {"1000", 1000},
        {"1001", 50},
        {"0", 50},
        {"-5", 50},
        {"12ab", 50},
        {" 10", 50},
        {"99999999999999999999", 50},
    };
    for (const Case& c : cases) {
        Environment env;
        env.escDelay = c.value;
        EXPECT_EQ(EscDelayMs(env), c.ms) << (c.value ? c.value : "(unset)");
    }
}

}  // namespace
}  // namespace qm::terminal
