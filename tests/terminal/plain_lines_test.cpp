// Plain lines in the locale's set, and typed words read from it: UTF-8, an 8-bit set and
// ASCII, a pipe that takes more than one buffer, and a write that fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <thread>

#include "terminal/charset.h"
#include "terminal/plain_lines.h"

namespace qm::terminal {
namespace {

// Everything written to a pipe by `write`, read on another thread as it comes.
template <typename Write>
std::string Piped(Write write) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    std::string got;
    std::thread reader([&] {
        std::array<char, 4096> buffer{};
        ssize_t n = 0;
        while ((n = read(fds[0], buffer.data(), buffer.size())) > 0) got.append(buffer.data(), n);
    });
    write(fds[1]);
    close(fds[1]);
    reader.join();
    close(fds[0]);
    return got;
}

TEST(PlainLines, EachGlyphInTheSetAndNoControlByte) {
    constexpr char Bytes[] = "Caf\x82 \x1b[1m\x07 \xCD\xCD \x00\xFF end";
    const std::string line(Bytes, sizeof Bytes - 1);  // with its 00h
    struct Case {
        const char* codeset;
        std::string written;
    };
    const Case cases[] = {
        {"UTF-8", "Café ←[1m• ══  \u00A0 end\n"},
        {"ISO-8859-1", "Caf\xE9 <[1m* == \x20\xA0 end\n"},
        {"ANSI_X3.4-1968", "Cafe <[1m* == \x20\x20 end\n"},
    };
    for (const Case& c : cases) {
        const Charset set = CharsetFor(c.codeset);
        const std::string got = Piped([&](int fd) {
            PlainLines lines(fd, set);
            EXPECT_TRUE(lines.Line(std::string_view(line.data(), line.size())));
            EXPECT_TRUE(lines.Flush());
        });
        EXPECT_EQ(got, c.written) << c.codeset;
    }
}

TEST(PlainLines, ManyLinesArriveWholeAndAFailedWriteIsKept) {
    const Charset set = CharsetFor("UTF-8");
    const std::string got = Piped([&](int fd) {
        PlainLines lines(fd, set);
        for (int i = 0; i < 5000; ++i) EXPECT_TRUE(lines.Line("\xDB\xDB line"));
        EXPECT_TRUE(lines.Flush());
    });
    EXPECT_EQ(got.size(), 5000u * (6 + 5 + 1));

    const int full = open("/dev/full", O_WRONLY);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    PlainLines lines(full, set);
    EXPECT_TRUE(lines.Line("taken into the buffer"));
    EXPECT_FALSE(lines.Flush());
    EXPECT_EQ(lines.error(), ENOSPC);
    EXPECT_FALSE(lines.Line("after the failure"));
    close(full);
}

TEST(ArgumentsAsUtf8, WordsInTheLocalesSetBecomeOnePhraseInUtf8) {
    std::array<char, 64> out{};
    std::size_t length = 0;
    const char* latin1[] = {"caf\xE9", "cr\xE8me"};
    ASSERT_TRUE(ArgumentsAsUtf8(CharsetFor("ISO-8859-1"), latin1, out, length));
    EXPECT_EQ(std::string(out.data(), length), "café crème");

    const char* utf8[] = {"café", "crème"};
    ASSERT_TRUE(ArgumentsAsUtf8(CharsetFor("UTF-8"), utf8, out, length));
    EXPECT_EQ(std::string(out.data(), length), "café crème");

    // ¤ (A4h in ISO 8859-1) is no glyph of code page 437; nor do the words fit a small room.
    const char* currency[] = {"5\xA4"};
    EXPECT_FALSE(ArgumentsAsUtf8(CharsetFor("ISO-8859-1"), currency, out, length));
    EXPECT_EQ(length, 0u);
    std::array<char, 8> small{};
    EXPECT_FALSE(ArgumentsAsUtf8(CharsetFor("UTF-8"), utf8, small, length));
}

}  // namespace
}  // namespace qm::terminal
