// Typed characters in the locale's own set: double-byte sets (Shift JIS, Big5, GB18030)
// and 8-bit sets, decoded whole, with what code page 437 lacks dropped whole and the
// 8-bit controls still read as controls. The locales are made here by localedef; a set
// it cannot make is skipped.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/readable_bytes.h"
#include "support/temp_dir.h"
#include "terminal/key_decoder.h"

namespace qm::terminal {
namespace {

using platform::PcKey;
using namespace std::literals;

#define ESC "\x1b"
#define CSI ESC "["

constexpr PcKey Ch(uint8_t character, uint8_t scan) {
    return {character, scan};
}
constexpr PcKey Up{0, 0x48};
constexpr PcKey X{'x', 0x2D};

struct Case {
    std::string_view bytes;
    std::vector<PcKey> keys;
    uint32_t replies = 0;
};

struct LocaleCases {
    std::string_view source;   // localedef's input
    std::string_view charmap;  // and character map
    std::vector<Case> cases;
};

// Makes each locale under `dir` in one go (localedef takes seconds for a double-byte set).
void MakeLocales(const std::filesystem::path& dir, const std::vector<LocaleCases>& sets) {
    std::string make = "printf '%s\\n'";
    for (const LocaleCases& set : sets) {
        make += " " + std::string(set.source) + "." + std::string(set.charmap);
    }
    // A path (with a slash) for each, never a name: a name would go into the system's
    // locale archive.
    make +=
        " | xargs -P 4 -I{} sh -c 'localedef -c -i \"${1%%.*}\" -f \"${1#*.}\" \"$2/$1\"' _ {} '" +
        dir.string() + "' >/dev/null 2>&1";
    // A locale that localedef cannot make is found missing, and skipped, where it is used.
    [[maybe_unused]] const int made = std::system(make.c_str());
}

void ExpectDecodesInEach(const std::vector<LocaleCases>& sets) {
    const qm::testing::TempDir dir(false);
    MakeLocales(dir.path(), sets);
    setenv("LOCPATH", dir.path().c_str(), 1);
    int tried = 0;
    for (const LocaleCases& set : sets) {
        const std::string name = std::string(set.source) + "." + std::string(set.charmap);
        SCOPED_TRACE(name);
        // The whole process's locale (the test runs alone in its process): glibc's newlocale
        // keeps a copy of LOCPATH it never frees.
        if (std::setlocale(LC_CTYPE, name.c_str()) == nullptr) {
            std::printf("[ skipped  ] %s: localedef cannot make it\n", name.c_str());
            continue;
        }
        ++tried;
        for (const Case& c : set.cases) {
            SCOPED_TRACE(qm::testing::Readable(c.bytes));
            KeyDecoder d;
            d.DecodeInLocale(true);
            std::vector<PcKey> keys;
            PcKey key;
            for (const char b : c.bytes) {
                while (!d.CanFeed() && d.Take(key)) keys.push_back(key);
                d.Feed(static_cast<uint8_t>(b));
            }
            d.Expire();
            while (d.Take(key)) keys.push_back(key);
            EXPECT_EQ(keys, c.keys);
            EXPECT_EQ(d.Replies().Take(), c.replies);
            EXPECT_FALSE(d.Pending());
        }
        std::setlocale(LC_CTYPE, "C");
    }
    unsetenv("LOCPATH");
    if (tried == 0) GTEST_SKIP() << "localedef made none of the locales";
}

TEST(LocaleInput, DoubleByteSets) {
    const PcKey plusMinus = Ch(0xF1, 0);
    const PcKey degree = Ch(0xF8, 0);
    ExpectDecodesInEach({
        {"ja_JP",
         "SHIFT_JIS",
         {
             {"\x83\x41"sv, {}},  // katakana A, which no PC key types: not an A
             {"\x83\x41x"sv, {X}},
             {"\x81\x7d\x81\x8b"sv, {plusMinus, degree}},      // a trail byte in ASCII's range
             {"\xb1x"sv, {X}},                                 // a half-width katakana
             {"\x83" ESC "[A"sv, {Up}},                        // ESC cuts the character short
             {"\x9b?62;22c"sv, {}, reply::PrimaryAttributes},  // no character: 9Bh is CSI
             {"\x9b"
              "Ax"sv,
              {X}},           // but 9Bh A is a character
             {"\x83"sv, {}},  // cut off by silence
             {"ax"sv, {Ch('a', 0x1E), X}},
         }},
        {"zh_TW",
         "BIG5",
         {
             {"\xa4\x40x"sv, {X}},  // a Han character
             {"\xa1\xd3\xa2\x58"sv, {plusMinus, degree}},
             {"\x9b?62;22c"sv, {}, reply::PrimaryAttributes},
             {"\xa4\rx"sv, {Ch(0x0D, 0x1C), X}},  // a control ends the character
         }},
        {"zh_CN",
         "GB18030",
         {
             {"\x83\x41x"sv, {X}},
             {"\xa1\xc0\xa1\xe3\xa8\xa6"sv, {plusMinus, degree, Ch(0x82, 0)}},
             {"\x81\x30\x81\x30x"sv, {X}},  // U+0080, a C1 control written out: nothing
             {"\x9b?62;22c"sv, {}, reply::PrimaryAttributes},
         }},
    });
}

TEST(LocaleInput, EightBitSets) {
    ExpectDecodesInEach({
        {"en_US",
         "ISO-8859-1",
         {
             {"\xe9\xfc"sv, {Ch(0x82, 0), Ch(0x81, 0)}},  // é ü
             {"\x9b"
              "A"sv,
              {Up}},            // 80h-9Fh are the C1 controls of the set
             {"\xa4x"sv, {X}},  // ¤, which code page 437 lacks
         }},
        {"ru_RU",
         "KOI8-R",
         {
             {"\xc1\x9b"sv, {Ch(0xF5, 0)}},  // а (none in code page 437), ⌡: a glyph of the set
             {"\xb0x"sv, {Ch(0xC7, 0), X}},  // ╟
         }},
    });
}

}  // namespace
}  // namespace qm::terminal
