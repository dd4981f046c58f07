// quillmere --find and --print as the real program runs them: with no terminal at all (a new
// session, standard input from /dev/null, output to files, as under cron): grep's exit
// codes, the lines in the locale's set, never a control byte from a file, an article
// printed exactly, and an output that fails; and on a terminal, whose modes stay as they
// were and which gets no escape sequence.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/issue_catalogue.h"
#include "platform/cp437.h"
#include "support/file_lines.h"
#include "support/planted_issues.h"
#include "support/pty_harness.h"

// Spawns the quillmere binary on a directory of planted issue files and compares its exit code,
// standard output and standard error with what the catalogue and the planted lines lead to.
// RunProgram does one run and returns a Result; Utf8 and Utf8Lines turn CP437 file lines into the
// text expected from a UTF-8 run. Each test builds its own PlantedIssues, so one can delete a file
// without affecting the next. The terminal test uses PtyProgram instead, because RunProgram gives
// the child no terminal.
extern char** environ;

namespace qm::e2e {
namespace {

using testing::FileLineOf;
using testing::PlantedIssues;

struct Result {
    // Stays -1 when the spawn itself fails, which no expected exit code equals.
    int code = -1;
    std::string out;
    std::string err;
};

// The program in `dir` with `args`, in the locale `locale`, its own session and no
// terminal; standard output to `outPath` (a file of the run's own when empty).
Result RunProgram(const std::filesystem::path& dir, std::vector<std::string> args,
                  const std::string& locale = "C.UTF-8", const std::string& outPath = "") {
    const std::filesystem::path out =
        outPath.empty() ? dir / "out.txt" : std::filesystem::path(outPath);
    const std::filesystem::path err = dir / "err.txt";
    posix_spawn_file_actions_t actions;
    // The child carries these out in the order added: the files are opened before the change of
    // directory, so a relative path means the same file here and in the child.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A new session has no controlling terminal, so the child cannot reach the tester's through
    // /dev/tty either.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // Must come before the pointers are taken: a later insert could move the strings and leave
    // argv dangling.
    args.insert(args.begin(), QM_BINARY);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child's whole environment: nothing of the tester's own settings gets in, and LC_ALL
    // outranks the other locale variables.
    std::vector<std::string> env = {"LC_ALL=" + locale, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    Result result;
    if (posix_spawn(&pid, QM_BINARY, &actions, &attributes, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A death by signal becomes 128 plus its number, as in a shell: SIGSEGV (11) gives 139, so
        // a crash cannot pass for the 0, 1 or 2 the tests expect.
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // A caller's own path is not read back, and out stays empty: /dev/full would yield zero bytes
    // without end.
    if (outPath.empty()) result.out = testing::ReadBytes(out);
    result.err = testing::ReadBytes(err);
    return result;
}

std::string Utf8(std::string_view cp437) {
    std::string text;
    // The cast matters where char is signed: byte 0x82 must arrive as 130 (é), not as a negative
    // number.
    for (const char c : cp437) text += platform::Cp437ToUtf8(static_cast<uint8_t>(c));
    return text;
}

// The newline is added after the conversion, so it stays a real line end and is not taken for a
// CP437 character.
std::string Utf8Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += Utf8(line) + "\n";
    return text;
}

// Set before main and dereferenced unchecked, so the catalogue must hold an issue K. The two
// numbers below are computed from it and must stay after it.
const catalogue::Issue& K = *catalogue::IssueByLetter('K');
const std::size_t News = testing::ArticleNumber(K, "What's News");
const std::size_t Shorts = testing::ArticleNumber(K, "Selected Shorts");

// A line with every kind of byte a terminal must never get raw from a file.
const std::string Hostile = "Caf\x82 \x1b[31mred\x1b[0m \x07\x08\x0a\x7f\x9b\x1b]0;title\x07 end";

TEST(TextCommands, FindWritesTheKnownLineAtItsPlaceAndExitsAsGrep) {
    const PlantedIssues issues({{'K', FileLineOf(K, News, 12), "The quince marmalade of"},
                                {'K', FileLineOf(K, News, 13), "Ashby Puerorum, Caf\x82 owner"}});
    const std::string place = "k/" + std::to_string(News);
    const Result found = RunProgram(issues.path(), {"--find", "MARMALADE", "of", "ashby"});
    EXPECT_EQ(found.code, 0) << found.err;
    EXPECT_EQ(found.out, place + "/12: What's News: The quince marmalade of\n");
    EXPECT_EQ(found.err, "");
    // The argument is UTF-8 while the file holds é as the single byte 0x82, so this matches only
    // if both are brought to one character set.
    const Result accent = RunProgram(issues.path(), {"--find", "café owner"});
    EXPECT_EQ(accent.code, 0);
    EXPECT_EQ(accent.out, place + "/13: What's News: Ashby Puerorum, Café owner\n");

    const Result absent = RunProgram(issues.path(), {"--find", "marmalade of ashby parva"});
    EXPECT_EQ(absent.code, 1);
    EXPECT_EQ(absent.out, "");
    EXPECT_EQ(absent.err, "");

    const Result usage = RunProgram(issues.path(), {"--find"});
    EXPECT_EQ(usage.code, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_NE(usage.err.find("Usage:"), std::string::npos);

    // A missing issue is named on standard error; the others are still searched.
    std::filesystem::remove(issues.path() / "QLM-05.TXT");
    // With a file gone the code is still 0, because a match was found; the trouble shows on
    // standard error alone.
    const Result partial = RunProgram(issues.path(), {"--find", "quince", "marmalade"});
    EXPECT_EQ(partial.code, 0);
    EXPECT_EQ(partial.out, place + "/12: What's News: The quince marmalade of\n");
    EXPECT_NE(partial.err.find("QLM-05.TXT"), std::string::npos) << partial.err;
}

TEST(TextCommands, PrintWritesAPlainAndACompositeArticleExactly) {
    const PlantedIssues issues({});
    const std::vector<std::string>& file = issues.FileOf('K');
    const catalogue::LineRange range = K.Article(News).range;
    const Result plain = RunProgram(issues.path(), {"--print", "k/" + std::to_string(News)});
    EXPECT_EQ(plain.code, 0) << plain.err;
    // The range counts from 1 and includes its last line: first 10 and last 12 would take indices
    // 9, 10 and 11.
    EXPECT_EQ(plain.out, Utf8Lines(std::vector<std::string>(file.begin() + range.first - 1,
                                                            file.begin() + range.last)));
    const Result composite = RunProgram(issues.path(), {"--print", "K/" + std::to_string(Shorts)});
    EXPECT_EQ(composite.code, 0) << composite.err;
    EXPECT_EQ(composite.out, Utf8Lines(testing::CompositeFileLines(
                                 catalogue::CompositeFor(K, K.Article(Shorts)), file)));

    const Result nowhere = RunProgram(issues.path(), {"--print", "k/99"});
    EXPECT_EQ(nowhere.code, 2);
    EXPECT_EQ(nowhere.out, "");
    EXPECT_NE(nowhere.err.find("no article 99"), std::string::npos) << nowhere.err;
}

TEST(TextCommands, NoControlByteFromAFileReachesTheOutputInAnyLocale) {
    const PlantedIssues issues({{'K', FileLineOf(K, News, 5), Hostile}});
    const std::string line5 = "k/" + std::to_string(News) + "/5";
    for (const char* locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        const Result found = RunProgram(issues.path(), {"--find", "red"}, locale);
        const Result printed =
            RunProgram(issues.path(), {"--print", "k/" + std::to_string(News)}, locale);
        EXPECT_EQ(printed.code, 0);
        for (const std::string* out : {&found.out, &printed.out}) {
            for (const char c : *out) {
                const auto byte = static_cast<unsigned char>(c);
                // Bytes from 0x80 up pass only in C.UTF-8, where é is C3 A9. For "C", locale[1] is
                // the terminating null, so they fail.
                EXPECT_TRUE(byte == '\n' ||
                            (byte >= 0x20 && byte != 0x7F && (byte < 0x80 || locale[1] == '.')))
                    << "byte " << int(byte);
            }
        }
        EXPECT_NE(found.out.find(line5 + ": What's News: "), std::string::npos) << found.out;
    }
    // In UTF-8 each byte of the file is its glyph; in ASCII the glyph's nearest letter.
    EXPECT_NE(RunProgram(issues.path(), {"--find", "red"}).out.find(Utf8(Hostile)),
              std::string::npos);
    // Byte 0x82 (é) comes out as e, and 0x1B, whose CP437 glyph is a left arrow, as <.
    EXPECT_NE(RunProgram(issues.path(), {"--find", "red"}, "C").out.find("Cafe <[31mred"),
              std::string::npos);
}

TEST(TextCommands, OnATerminalTheLinesAreAllAndNoModeIsTouched) {
    const PlantedIssues issues({{'K', FileLineOf(K, News, 5), Hostile}});
    for (const char* command : {"--find", "--print"}) {
        SCOPED_TRACE(command);
        PtyOptions o;
        o.program = QM_BINARY;
        o.cwd = issues.path().string();
        // Comparing with a std::string compares the text; two plain char pointers would compare
        // addresses.
        o.args = {command, command == std::string("--find") ? "red" : "k/" + std::to_string(News)};
        PtyProgram p(o);
        const ExitStatus status = p.WaitExit();
        EXPECT_TRUE(status.exited && status.code == 0) << ToString(status);
        // Output may still sit in the pseudo-terminal when the program ends, so it is given time
        // to arrive before the bytes are examined.
        p.PumpFor(std::chrono::milliseconds(50));
        const std::string bytes = p.BytesSince(0);
        EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << "no escape sequence";
        // Without this, a run that wrote nothing would pass the escape check above.
        EXPECT_NE(bytes.find("red"), std::string::npos);
        const auto modes = p.ModesNow();
        ASSERT_TRUE(modes.has_value());
        EXPECT_EQ(p.ModesDiff(*modes), "");
    }
}

TEST(TextCommands, AnOutputThatCannotBeWrittenIsReportedWithAFailingCode) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const PlantedIssues issues({});
    const Result find = RunProgram(issues.path(), {"--find", "the"}, "C.UTF-8", "/dev/full");
    // The codes differ by command: for --find, 1 already means no match, so a failed write gives
    // 2, while --print gives 1.
    EXPECT_EQ(find.code, 2);
    EXPECT_NE(find.err.find("cannot write"), std::string::npos) << find.err;
    const Result print = RunProgram(issues.path(), {"--print", "k/4"}, "C.UTF-8", "/dev/full");
    EXPECT_EQ(print.code, 1);
    EXPECT_NE(print.err.find("cannot write"), std::string::npos) << print.err;
}

}  // namespace
}  // namespace qm::e2e
