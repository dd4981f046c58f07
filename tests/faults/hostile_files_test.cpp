// Hostile issue files end to end: lines made of terminal control sequences, a 1 GiB file
// without a carriage return, an issue name that is no regular file, and a file that
// changes between the article menu and Enter. Each test has its own directory with the
// sample issues, one of which is then replaced.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <regex>
#include <set>

#include "faults/fault_rig.h"
#include "support/sanitized.h"

namespace qm::faults {
namespace {

// One line of the hostile article: its bytes in the file, and the code page 437 glyphs a
// PC shows for them, written out here by hand.
struct HostileLine {
    const char* name;
    std::string bytes;
    std::string shown;
};

std::vector<HostileLine> HostileLines() {
    std::string c0;
    for (int b = 0x00; b <= 0x1F; ++b) {
        if (b != 0x0D && b != 0x1A) c0 += static_cast<char>(b);  // CR and Ctrl-Z: line ends
    }
    c0 += '\x7f';
    std::string c1low, c1high;
    for (int b = 0x80; b <= 0x8F; ++b) c1low += static_cast<char>(b);
    for (int b = 0x90; b <= 0x9F; ++b) c1high += static_cast<char>(b);
    std::string longLine;
    for (int i = 0; i < 20; ++i) longLine += "\x1b[31m";  // 100 bytes: 70 are kept
    std::string longShown;
    for (int i = 0; i < 14; ++i) longShown += "←[31m";
    return {
        {"CSI clear, colour, leave alternate screen, show cursor",
         "\x1b[2J\x1b[31mRED\x1b[0m\x1b[?1049l\x1b[?25h\x1b[H",
         "←[2J←[31mRED←[0m←[?1049l←[?25h←[H"},
        {"OSC window title ended by BEL", "\x1b]0;PWNED\x07", "←]0;PWNED•"},
        {"OSC window title ended by ST", "\x1b]2;PWNED\x1b\\", "←]2;PWNED←\\"},
        {"OSC 52 clipboard", "\x1b]52;c;SGVsbG8=\x07", "←]52;c;SGVsbG8=•"},
        {"DCS status request and sixel", "\x1bP1$tx\x1b\\\x1bPq#0;2;0;0;0#0~~\x1b\\",
         "←P1$tx←\\←Pq#0;2;0;0;0#0~~←\\"},
        {"C1 bytes 80h-8Fh", c1low, "ÇüéâäàåçêëèïîìÄÅ"},
        {"C1 bytes 90h-9Fh", c1high, "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"},
        {"8-bit CSI, OSC, ST and DCS", "\x9b\x32J\x9d\x30;PWNED\x9c\x90q\x9c", "¢2J¥0;PWNED£Éq£"},
        {"invalid UTF-8", "\xc3\x28\xa0\xa1\xe2\x28\xa1\xf0\x9f\x98\xed\xa0\x80\xc0\xaf\xfe\xff",
         "├(áíΓ(í≡ƒÿφáÇ└»■\u00a0"},
        {"C0 controls and DEL", c0, " ☺☻♥♦♣♠•◘○◙♂♀♫☼►◄↕‼¶§▬↨↑↓←∟↔▲▼⌂"},
        {"queries a terminal answers", "\x1b[6n\x1b[c\x1b[>c\x1b[?u\x1bZ\x05",
         "←[6n←[c←[>c←[?u←Z♣"},
        {"reset, alignment test, reverse video, mouse, line drawing",
         "\x1b\x63\x1b#8\x1b[?5h\x1b[?1000h\x1b(0qqq\x1b)0\x0e", "←c←#8←[?5h←[?1000h←(0qqq←)0♫"},
        {"ESC at the end of a line", "tail\x1b", "tail←"},
        {"the line after it", "[31mnot red", "[31mnot red"},
        {"line feeds inside a line", "one\ntwo\nthree", "one◙two◙three"},
        {"100 bytes of CSI, cut to 70", longLine, longShown},
    };
}

// UTF-8 as the terminal receives it: valid, no C1 code point, no control byte but ESC, and
// every ESC a CSI or a cursor move of the renderer's kinds. Describes the first fault found, "" for
// none.
std::string ForeignOutput(std::string_view out) {
    for (std::size_t i = 0; i < out.size();) {
        const auto b = static_cast<uint8_t>(out[i]);
        if (b == 0x1b) {
            // Index, next line, reverse index, save and restore cursor: single escapes a
            // renderer may use. Never a string (OSC, DCS, APC, PM, SOS) nor a reset.
            if (i + 1 < out.size() && std::strchr("DEM78", out[i + 1]) != nullptr) {
                i += 2;
                continue;
            }
            if (i + 1 >= out.size() || out[i + 1] != '[')
                return "ESC not followed by [: " + std::string(out.substr(i + 1, 8));
            std::size_t j = i + 2;
            while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';' ||
                                      out[j] == '?' || out[j] == ':'))
                ++j;
            if (j >= out.size() || out[j] < '@' || out[j] > '~') return "unterminated CSI";
            const std::string_view params = out.substr(i + 2, j - i - 2);
            // The host's own modes: the cursor, synchronized update, autowrap, the alternate
            // screen, and alternate scroll (on while the pager shows).
            if (!params.empty() && params[0] == '?' && params != "?25" && params != "?2026" &&
                params != "?7" && params != "?1049" && params != "?1007")
                return "private mode " + std::string(params) + out[j];
            i = j + 1;
            continue;
        }
        if (b < 0x20 || b == 0x7f) return "control byte " + std::to_string(b);
        std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        if (b >= 0x80 && ((b & 0xC0) == 0x80 || b >= 0xF8)) return "stray UTF-8 byte";
        if (i + n > out.size()) return "truncated UTF-8";
        char32_t cp = n == 1 ? b : b & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<uint8_t>(out[i + k]);
            if ((c & 0xC0) != 0x80) return "bad UTF-8 continuation";
            cp = cp << 6 | (c & 0x3F);
        }
        if (cp >= 0x80 && cp <= 0x9F) return "C1 code point";
        i += n;
    }
    return "";
}

class HostileFiles : public FaultTest {};

TEST_F(HostileFiles, ControlSequencesInLinesShowAsGlyphs) {
    const std::vector<HostileLine> lines = HostileLines();
    // Issue 11's first article is lines 1-27 of its file: the hostile lines, then plain ones.
    std::string file;
    std::vector<std::string> shown;
    for (const HostileLine& l : lines) {
        file += l.bytes + "\r\n";
        shown.push_back(l.shown);
    }
    for (int n = static_cast<int>(lines.size()) + 1; n <= 40; ++n) {
        file += "plain line " + std::to_string(n) + "\r\n";
        shown.push_back("plain line " + std::to_string(n));
    }
    WriteBytes(dir_ / "QLM-11.TXT", file);

    auto p = StartAtMenu();
    OpenIssue11Menu(*p);
    ASSERT_TRUE(p->WaitSettled(100ms));
    const std::size_t mark = p->Mark();
    ASSERT_TRUE(p->Send("\r"));
    ASSERT_TRUE(p->WaitForRow(25, " Begin ")) << p->Screen();
    ASSERT_TRUE(p->WaitSettled(150ms));

    const auto expectPage = [&](int top) {
        for (int r = 1; r <= 24; ++r) {
            const std::size_t k = static_cast<std::size_t>(top + r - 2);
            SCOPED_TRACE(k < lines.size() ? lines[k].name : "plain line");
            // FFh is a no-break space, which a renderer may send as a plain one.
            std::string want = "     " + shown[k];
            if (want.ends_with("\u00a0")) want.replace(want.size() - 2, 2, " ");
            EXPECT_EQ(p->Text(1, r, 80).substr(0, want.size()), want) << p->Screen();
            const int used = 5 + static_cast<int>(k < lines.size() ? std::min<std::size_t>(
                                                                         lines[k].bytes.size(), 70)
                                                                   : shown[k].size());
            EXPECT_EQ(p->Text(used + 1, r, 80 - used), std::string(80 - used, ' '));
            for (int col = 1; col <= 80; ++col) {
                const Cell c = p->CellAt(col, r);
                if (c.ch != U' ' && c.ch != U'\u00a0') {
                    ASSERT_EQ(ToString(c.fg), ToString(Cyan)) << "cell " << col << "," << r;
                }
                ASSERT_EQ(ToString(c.bg), ToString(Black)) << "cell " << col << "," << r;
                ASSERT_FALSE(c.bg_default || c.reverse || c.blink || c.underline)
                    << "cell " << col << "," << r;
            }
        }
        EXPECT_EQ(p->Row(25).substr(0, std::strlen(Help)), Help);
    };
    {
        SCOPED_TRACE("first page");
        expectPage(1);
    }
    ASSERT_TRUE(p->Send("\x1b[F"));  // End: lines 4-27 of the 27-line article
    ASSERT_TRUE(p->WaitForRow(25, "  End  ")) << p->Screen();
    ASSERT_TRUE(p->WaitSettled(100ms));
    {
        SCOPED_TRACE("last page");
        expectPage(4);
    }

    // The terminal was told nothing from the file: no title, no clipboard, no bell, still
    // on the alternate screen with the cursor hidden, and only the renderer's sequences.
    EXPECT_EQ(p->Title(), "");
    EXPECT_EQ(p->Bells(), 0);
    EXPECT_TRUE(p->AltScreen());
    EXPECT_FALSE(p->CursorVisible());
    const std::string out = p->BytesSince(mark);
    EXPECT_EQ(ForeignOutput(out), "");
    EXPECT_EQ(out.find("PWNED\x07"), std::string::npos);
    LeaveFromPager(*p);
}

// The 8-bit sets a locale can be made in here (by localedef, or the set is left out): in
// every one, no byte of a file and no glyph of the program's screens goes out as a C1
// control, which a terminal reading 8 bits would act on (0x9B is CSI, 0x9D OSC).
TEST_F(HostileFiles, EveryByteInEveryEightBitSetGoesOutAsNoControl) {
    const std::vector<std::string> sets = {
        "KOI8-R",      "KOI8-U",      "KOI8-RU",     "CP1250",      "CP1251",      "CP1252",
        "CP1253",      "CP1254",      "CP1255",      "CP1256",      "CP1257",      "CP1258",
        "ISO-8859-1",  "ISO-8859-2",  "ISO-8859-3",  "ISO-8859-4",  "ISO-8859-5",  "ISO-8859-6",
        "ISO-8859-7",  "ISO-8859-8",  "ISO-8859-9",  "ISO-8859-10", "ISO-8859-11", "ISO-8859-13",
        "ISO-8859-14", "ISO-8859-15", "ISO-8859-16", "IBM437",      "IBM850",      "IBM866",
    };
    const fs::path locales = dir_ / "locales";
    fs::create_directories(locales);
    // A path (with a slash) for each, never a name: a name would go into the system's
    // locale archive.
    std::string make = "printf '%s\\n'";
    for (const std::string& set : sets) make += " " + set;
    make += " | xargs -P 4 -I{} localedef -c -i en_US -f {} '" + locales.string() +
            "/en_US.{}' >/dev/null 2>&1";
    // A locale that localedef cannot make is found missing, and skipped, where it is used.
    [[maybe_unused]] const int made = std::system(make.c_str());

    // Every byte: CR only before LF, as the line ends; Ctrl-Z last, as the file's end.
    std::string file;
    for (int b = 0; b < 256; ++b) {
        if (b != 0x0D && b != 0x1A) file += static_cast<char>(b);
        if (b % 64 == 63) file += "\r\n";
    }
    // Glyphs whose KOI8-R bytes are OSC, ST and CSI: a window title, an erase, a query.
    file +=
        "\xFD"
        "0;PWNED\xF8\xF5"
        "2J\xF5"
        "6n\r\n";
    for (int n = 6; n <= 40; ++n) file += "plain line " + std::to_string(n) + "\r\n";
    file += "\x1A";
    WriteBytes(dir_ / "QLM-11.TXT", file);

    int tried = 0;
    for (const std::string& set : sets) {
        SCOPED_TRACE(set);
        const std::string name = "en_US." + set;
        if (!fs::exists(locales / name)) {
            std::cout << "[ skipped  ] " << set << ": localedef cannot make it\n";
            continue;
        }
        ++tried;
        PtyOptions o = Options();
        o.env_set.emplace_back("LOCPATH", locales.string());
        o.env_set.emplace_back("LC_ALL", name);
        auto p = StartAtMenu(o);
        OpenIssue11Menu(*p);
        ASSERT_TRUE(p->Send("\r"));
        ASSERT_TRUE(p->WaitForRow(25, " Begin ")) << p->Screen();
        ASSERT_TRUE(p->Send("\x1b[F"));
        ASSERT_TRUE(p->WaitForRow(25, "  End  ")) << p->Screen();
        LeaveFromPager(*p);
        const std::string out = p->BytesSince(0);
        std::size_t c1 = 0;
        for (const char ch : out) {
            const auto b = static_cast<uint8_t>(ch);
            if (b >= 0x80 && b <= 0x9F) ++c1;
        }
        EXPECT_EQ(c1, 0u);
        EXPECT_EQ(p->Title(), "");
        std::cout << "[ measured ] " << set << ": " << out.size() << " bytes written, " << c1
                  << " in 80h-9Fh\n";
    }
    if (tried == 0) GTEST_SKIP() << "localedef made none of the 8-bit locales";
}

// The size of a process's largest resident set, in KiB.
long PeakResidentKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

using qm::testing::Sanitized;

TEST_F(HostileFiles, GigabyteWithoutCarriageReturnIsOneLineReadInLinearTime) {
    constexpr std::size_t Gigabyte = std::size_t{1} << 30;
    struct Case {
        const char* name;
        bool sparse;  // a hole of zero bytes instead of written text
        std::string firstLine;
    };
    const std::vector<Case> cases = {
        {"59 letters and LF, over and over", false,
         std::string(59, 'a') + "◙" + std::string(10, 'a')},
        {"a sparse file of zero bytes", true, std::string(70, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path issue = dir_ / "QLM-11.TXT";
        fs::remove(issue);
        {
            const int fd = open(issue.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            if (c.sparse) {
                ASSERT_EQ(ftruncate(fd, static_cast<off_t>(Gigabyte)), 0);
            } else {
                std::string block;
                while (block.size() < (1u << 20)) block += std::string(59, 'a') + "\n";
                block.resize(1u << 20);  // 1 MiB; 2^20 is a multiple of 60 plus 16
                std::size_t written = 0;
                while (written < Gigabyte) {
                    const ssize_t n = write(fd, block.data(), block.size());
                    ASSERT_EQ(n, static_cast<ssize_t>(block.size()));
                    written += block.size();
                }
            }
            close(fd);
        }
        ASSERT_EQ(fs::file_size(issue), Gigabyte);
        auto p = StartAtMenu();
        OpenIssue11Menu(*p);
        ASSERT_TRUE(p->WaitSettled(100ms));
        const long before = PeakResidentKib(p->Pid());
        const auto start = Clock::now();
        ASSERT_TRUE(p->Send("\r"));
        // The blinking message stands on row 12 while the gigabyte is read.
        ASSERT_TRUE(p->WaitFor(
            [](const PtyProgram& q) { return q.Text(30, 12, 21) == " Looking For Article "; }, 5s))
            << p->Screen();
        EXPECT_EQ(p->Row(1), std::string(80, ' '));
        ASSERT_TRUE(p->WaitForRow(25, " Begin ", 60s)) << p->Screen();
        const auto took = Clock::now() - start;
        ASSERT_TRUE(p->WaitSettled(100ms));
        const long after = PeakResidentKib(p->Pid());

        // One line: its first 70 characters, then the 26 empty lines of the article.
        EXPECT_EQ(p->Row(1), "     " + c.firstLine + "     ");
        for (int r = 2; r <= 24; ++r) EXPECT_EQ(p->Row(r), std::string(80, ' ')) << "row " << r;
        EXPECT_LT(took, Sanitized ? 20s : 5s)
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
        ASSERT_GT(before, 0);
        EXPECT_LT(after - before, 4 * 1024) << "peak resident KiB " << before << " -> " << after;
        if (!Sanitized) {
            EXPECT_LT(after, 20 * 1024) << "peak resident KiB";
        }
        std::cout << "[ measured ] " << c.name << ": "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                  << " ms, peak resident " << before << " -> " << after << " KiB\n";
        LeaveFromPager(*p);
        fs::remove(issue);
    }
}

TEST_F(HostileFiles, IssueNameThatIsNoRegularFileEndsWithTheFailureLine) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        int code;
    };
    const std::vector<Case> cases = {
        {"symbolic link to /dev/zero",
         [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }, 5},
        {"symbolic link to /dev/null",
         [](const fs::path& at) { fs::create_symlink("/dev/null", at); }, 5},
        {"FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }, 5},
        {"directory", [](const fs::path& at) { fs::create_directory(at); }, 5},
        {"socket",
         [](const fs::path& at) {
             const int s = socket(AF_UNIX, SOCK_STREAM, 0);
             ASSERT_GE(s, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             ASSERT_LT(at.string().size(), sizeof addr.sun_path);
             std::strcpy(addr.sun_path, at.c_str());
             ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
             close(s);  // the socket file stays
         },
         5},
        {"dangling symbolic link",
         [](const fs::path& at) { fs::create_symlink("no-such-file", at); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path issue = dir_ / "QLM-11.TXT";
        fs::remove_all(issue);
        c.make(issue);
        auto p = StartAtMenu();
        // The presence test admits every kind of entry: the article menu opens.
        OpenIssue11Menu(*p);
        ASSERT_TRUE(p->Send("\r"));
        const ExitStatus s = p->WaitExit(3s);
        ASSERT_FALSE(s.timed_out) << "hangs\n" << p->Screen();
        EXPECT_TRUE(s.exited && s.code == c.code) << ToString(s);
        ExpectTerminalRestored(*p);
        // On the main screen, once the terminal is back.
        char code[4];
        std::snprintf(code, sizeof code, "%03d", c.code);
        const std::regex failure(std::string("^Runtime error ") + code +
                                 " at [0-9A-F]{4}:[0-9A-F]{4}\\. *$");
        EXPECT_TRUE(std::regex_match(p->Row(1), failure)) << p->Screen();
        p.reset();
        fs::remove_all(issue);
    }
}

TEST_F(HostileFiles, WithEveryDescriptorInUseTheMenuOpensAndTheLoadEndsWithCode4) {
    // The descriptor limit of the running program set at the descriptors it has open (as
    // `prlimit --pid PID --nofile=N` does; N is the lowest descriptor number free, so that
    // no new one can be had): the presence test needs none for a name that is there as
    // given, so issue 11's menu opens; opening the file needs one, so Enter ends with DOS
    // error 4, too many open files.
    if (qm::testing::Sanitized) {
        // The sanitizers' own checks need descriptors (a pipe to probe memory with): out
        // of them, they report faults that are none.
        GTEST_SKIP() << "the sanitizers need descriptors of their own";
    }
    auto p = StartAtMenu();
    ASSERT_TRUE(p->WaitSettled(100ms));
    std::error_code error;
    std::set<int> used;
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(p->Pid()) + "/fd", error)) {
        used.insert(std::stoi(entry.path().filename().string()));
    }
    if (error) GTEST_SKIP() << "no /proc: " << error.message();
    int open = 0;
    while (used.count(open) != 0) ++open;
    const rlimit limit{static_cast<rlim_t>(open), static_cast<rlim_t>(open)};
    ASSERT_EQ(prlimit(p->Pid(), RLIMIT_NOFILE, &limit, nullptr), 0) << std::strerror(errno);
    OpenIssue11Menu(*p, 3);
    ASSERT_TRUE(p->Send("\r"));
    const ExitStatus s = p->WaitExit(3s);
    ASSERT_FALSE(s.timed_out) << "hangs\n" << p->Screen();
    EXPECT_TRUE(s.exited && s.code == 4) << ToString(s) << " with " << open << " open\n"
                                         << p->Screen();
    ExpectTerminalRestored(*p);
    const std::regex failure("^Runtime error 004 at [0-9A-F]{4}:[0-9A-F]{4}\\. *$");
    EXPECT_TRUE(std::regex_match(p->Row(1), failure)) << p->Screen();
}

TEST_F(HostileFiles, FileChangedBetweenMenuAndEnterIsReadAsItIsThen) {
    // Issue 11's fourth article: lines 178-321.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
    };
    const std::vector<Case> cases = {
        {"truncated to 0 bytes", [](const fs::path& at) { fs::resize_file(at, 0); }},
        {"cut in the middle of the article",
         [](const fs::path& at) {
             const std::string bytes = ReadBytes(at);
             std::size_t end = 0;
             for (int n = 0; n < 190; ++n) end = bytes.find("\r\n", end) + 2;
             fs::resize_file(at, end + 5);  // 190 lines and 5 bytes of line 191
         }},
        {"cut before the article", [](const fs::path& at) { fs::resize_file(at, 1000); }},
        {"replaced by another file",
         [](const fs::path& at) {
             std::string other;
             for (int n = 1; n <= 400; ++n)
                 other += "replacement line " + std::to_string(n) + "\r\n";
             const fs::path next = at.parent_path() / "next.tmp";
             WriteBytes(next, other);
             fs::rename(next, at);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(samples::WriteSampleIssues(dir_), "");
        auto p = StartAtMenu();
        OpenIssue11Menu(*p, 3);
        c.change(dir_ / "QLM-11.TXT");
        const std::vector<std::string> store = Issue11Store(178, 321);
        ASSERT_TRUE(p->Send("\r"));
        ASSERT_TRUE(p->WaitFor(PageShown(store, 1))) << ShowsPage(*p, store, 1).message();
        ASSERT_TRUE(p->Send("\x1b[6~"));  // PgDn
        ASSERT_TRUE(p->WaitFor(PageShown(store, 24))) << ShowsPage(*p, store, 24).message();
        EXPECT_TRUE(p->Running());
        LeaveFromPager(*p);
    }
}

}  // namespace
}  // namespace qm::faults
