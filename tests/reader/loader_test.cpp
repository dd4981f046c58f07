// The loaders: composite spans, the loading message, and the failure report of a file
// operation that fails while an article is loaded.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "headless/headless_host.h"
#include "reader/loaders.h"
#include "reader_rig.h"

namespace qm::test {
namespace {

using catalogue::CompositeArticle;
using catalogue::CompositeSpan;

std::string Blank(std::size_t n) {
    return std::string(n, ' ');
}

// Row 12 with `text` centred as the loading message stands.
std::string MessageRow(std::string_view text) {
    // An even-length text has no exact middle, so half its length is taken off 40. The 21
    // characters of " Looking For Article " start at 40 - 10 = 30 and end at 50; the 34 of the
    // important stuff message start at 40 - 17 = 23 and end at 56.
    const std::size_t column = 40 - text.size() / 2;
    return Blank(column - 1) + std::string(text) + Blank(80 - (column - 1) - text.size());
}

class CompositeLoad : public TempDirTest {};

TEST_F(CompositeLoad, SpansCountFromWherePreviousSpansStopped) {
    WriteFile("QLM-03.TXT", NumberedLines(2300));
    struct Case {
        const char* name;
        std::vector<CompositeSpan> spans;
        std::vector<int> fileLines;  // the file lines expected in Lines 1..
    };
    // Both ends are included, and a `to` below `from` gives an empty list.
    auto run = [](int from, int to) {
        std::vector<int> v;
        for (int n = from; n <= to; ++n) v.push_back(n);
        return v;
    };
    auto join = [](std::vector<std::vector<int>> parts) {
        std::vector<int> v;
        for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    const Case cases[] = {
        {"first and last only count",
         {{16, 19, 28}, {33, 62, 69}},
         join({run(17, 26), run(60, 67)})},
        {"three spans up to line 2177",
         {{15, 16, 28}, {101, 130, 136}, {2037, 2174, 2177}},
         join({run(16, 28), run(130, 136), run(2174, 2177)})},
        {"a span that keeps nothing still skips",
         {{5, 1, 2}, {3, 9, 8}, {0, 1, 1}},
         join({run(6, 7), run(11, 11)})},
        {"a negative skip drops nothing", {{-4, 1, 2}}, run(1, 2)},
        {"no spans at all", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderRig rig;
        reader::LoadComposite(rig.console, rig.store, rig.file, {" Looking ", c.spans});
        // A composite is padded with empty lines up to 25, even when it has no spans.
        ASSERT_EQ(rig.store.Count, 25);  // none of these keeps more than 25
        for (int k = 1; k <= 25; ++k) {
            // Lines counts from 1 and the vector from 0. Past the kept lines the padding must be
            // empty, so nothing of the file may show there.
            const std::string want =
                k <= static_cast<int>(c.fileLines.size()) ? LineName(c.fileLines[k - 1]) : "";
            EXPECT_EQ(std::string(rig.store.Lines[k].view()), want) << "line " << k;
        }
        EXPECT_EQ(rig.files.openHandles, 0);
    }
}

class LoadingMessage : public TempDirTest {};

TEST_F(LoadingMessage, ShownOnACleanScreenWhenTheFileIsOpened) {
    WriteFile("QLM-03.TXT", NumberedLines(40));
    const CompositeSpan span{1, 1, 3};
    struct Case {
        const char* name;
        std::function<void(ReaderRig&)> load;
        std::string row12;
        // With 0 for both, no column from 1 to 80 falls inside the message, so the whole row is
        // expected to have attribute 0x00.
        int left, right;  // columns of the message; 0 for none
    } cases[] = {
        {"line range",
         [](ReaderRig& r) { reader::LoadLineRange(r.console, r.store, r.file, 2, 30); },
         MessageRow(" Looking For Article "), 30, 50},
        {"selected shorts",
         [&](ReaderRig& r) {
             // The span list is a pointer and a length of 1, so `span` has to outlive the call; it
             // is declared outside the table for that reason.
             reader::LoadComposite(r.console, r.store, r.file,
                                   {" Looking For Selected Shorts ", {&span, 1}});
         },
         MessageRow(" Looking For Selected Shorts "), 26, 54},
        {"important stuff",
         [&](ReaderRig& r) {
             reader::LoadComposite(r.console, r.store, r.file,
                                   {" Looking For Some Important Stuff ", {&span, 1}});
         },
         MessageRow(" Looking For Some Important Stuff "), 23, 56},
        {"composite without a message",
         [&](ReaderRig& r) {
             reader::LoadComposite(r.console, r.store, r.file, {"", {&span, 1}});
         },
         Blank(80), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderRig rig;
        // Something left by the screen before, which the loader's clear must remove.
        rig.console.writer.WriteAt(1, 1, 7, 1, "article menu");
        // Row 12 is filled from edge to edge because the message covers only its middle. Any '#'
        // left beside it, or in the case without a message, shows that the screen was not cleared
        // first.
        rig.console.writer.WriteAt(1, 12, 7, 1, std::string(80, '#'));
        std::vector<std::string> rows;
        std::vector<uint8_t> attrs;
        // The screen is copied at the moment of the open, since that is when the message must
        // already stand. A look after the load could not tell whether it was drawn before or after
        // the open.
        rig.files.onOpen = [&] {
            const platform::Machine& m = rig.pc.machine;
            for (int row = 1; row <= 25; ++row) rows.push_back(headless::RowText(m, row));
            for (int col = 1; col <= 80; ++col) attrs.push_back(headless::CellAttr(m, col, 12));
        };
        c.load(rig);
        // Also proves that the file was opened exactly once: no open leaves 0 rows and a second
        // would make 50. The loops below index both vectors and rely on this.
        ASSERT_EQ(rows.size(), 25u);
        for (int row = 1; row <= 25; ++row) {
            EXPECT_EQ(rows[row - 1], row == 12 ? c.row12 : Blank(80)) << "row " << row;
        }
        for (int col = 1; col <= 80; ++col) {
            const bool inMessage = col >= c.left && col <= c.right;
            // 0xCF is the text attribute for blinking (0x80) bright white (0x0F) on red (0x40).
            // The cleared cells are black on black, 0x00.
            EXPECT_EQ(attrs[col - 1], inMessage ? 0xCF : 0x00) << "column " << col;
        }
    }
}

// The host is asked to show the frame after the message is drawn and before the file is
// opened, so that the message is on the terminal during a long read.
TEST_F(LoadingMessage, FrameIsPresentedBeforeTheOpen) {
    WriteFile("QLM-03.TXT", NumberedLines(40));
    // Passes each call on to a HeadlessHost, and notes what row 12 holds whenever a frame is
    // presented. The row is read before the call is passed on, so the event shows the frame as it
    // was handed over.
    struct RecordingHost final : platform::Host {
        void ServiceKeyboard(platform::Machine& m, bool block) override {
            inner.ServiceKeyboard(m, block);
        }
        void Wait(platform::Machine& m, uint32_t ms) override { inner.Wait(m, ms); }
        void Speaker(platform::Machine& m, uint32_t hz) override { inner.Speaker(m, hz); }
        void Present(platform::Machine& m) override {
            events.push_back("present, row 12: " + headless::RowText(m, 12));
            inner.Present(m);
        }
        headless::HeadlessHost inner;
        std::vector<std::string> events;
    } host;
    platform::PosixFileSystem posix;
    FaultyFiles files(posix);
    // The open goes into the same list as the presented frames, which is what makes their order
    // comparable.
    files.onOpen = [&] { host.events.push_back("open"); };
    // The machine works through `host` and `files`, so both are declared before it and are
    // destroyed after it.
    platform::Machine machine(platform::AdapterKind::Vga, host, files);
    console::Console console(machine);
    console.writer.InitScreenWriter();
    reader::IssueFile file(machine);
    file.SetName("QLM-03.TXT");
    auto store = std::make_unique<reader::LineStore>();
    reader::LoadLineRange(console, *store, file, 1, 5);
    const std::vector<std::string> expected = {
        "present, row 12: " + MessageRow(" Looking For Article "), "open"};
    // Equality of the whole list also rules out a second frame, whether before the open or during
    // this short load of five lines.
    EXPECT_EQ(host.events, expected);
}

// The tests create, remove and open entries by bare name, partly through std::filesystem, so the
// fixture's directory has to be the current directory while they run.
class LoadFailure : public TempDirTest {};

TEST_F(LoadFailure, FileRemovedAfterThePresenceTest) {
    WriteFile("QLM-03.TXT", NumberedLines(40));
    ReaderRig rig;
    // A result of 0 means the entry was found. The file is removed only after this, so the failure
    // comes from the loader's own open and not from an earlier test for the file.
    ASSERT_EQ(rig.pc.files.FindFirst("QLM-03.TXT", platform::AnyEntry), 0);
    std::filesystem::remove("QLM-03.TXT");
    // The range 178 to 321 lies past the 40 lines written, but that plays no part: the open fails
    // with DOS code 2, file not found, before a line is counted.
    const platform::ProgramExit exit = ExpectProgramExit(
        [&] { reader::LoadLineRange(rig.console, rig.store, rig.file, 178, 321); });
    EXPECT_EQ(exit.code, 2);
    EXPECT_EQ(exit.report, "Runtime error 002 at 0A3F:00B2.\r\n");
    // The screen stays as the failure left it: cleared, with the message; cursor at 1,1.
    EXPECT_EQ(headless::RowText(rig.pc.machine, 12), MessageRow(" Looking For Article "));
    EXPECT_EQ(headless::CellAttr(rig.pc.machine, 30, 12), 0xCF);
    // The machine counts the cursor from 0, so column 0 and row 0 are the console's 1,1.
    EXPECT_EQ(rig.pc.machine.cursor().column, 0);
    EXPECT_EQ(rig.pc.machine.cursor().row, 0);
}

// Whatever exists under the name but is not a regular file gives code 5, and links are judged by
// their target. The dangling link therefore gives 2, as a missing file does. The FIFO has no
// writer, so a plain blocking open for reading would wait there instead of failing.
TEST_F(LoadFailure, EntriesThatAreNotRegularFilesAreDenied) {
    struct Case {
        const char* name;
        // Returns nothing because gtest's ASSERT_ macros can only be used in a function returning
        // void.
        std::function<void()> make;
        int code;
        const char* report;
    } cases[] = {
        {"directory", [] { std::filesystem::create_directory("QLM-03.TXT"); }, 5,
         "Runtime error 005 at 0A3F:00B2.\r\n"},
        {"FIFO", [] { ASSERT_EQ(mkfifo("QLM-03.TXT", 0644), 0); }, 5,
         "Runtime error 005 at 0A3F:00B2.\r\n"},
        {"symlink to /dev/zero", [] { std::filesystem::create_symlink("/dev/zero", "QLM-03.TXT"); },
         5, "Runtime error 005 at 0A3F:00B2.\r\n"},
        {"symlink to a directory",
         [] { std::filesystem::create_directory_symlink("/", "QLM-03.TXT"); }, 5,
         "Runtime error 005 at 0A3F:00B2.\r\n"},
        {"socket",
         [] {
             // Binding the socket is what creates the directory entry. The entry stays after the
             // descriptor is closed, so the loader finds a socket with nobody behind it.
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             ASSERT_GE(fd, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strcpy(address.sun_path, "QLM-03.TXT");
             ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             close(fd);
         },
         5, "Runtime error 005 at 0A3F:00B2.\r\n"},
        {"dangling symlink", [] { std::filesystem::create_symlink("gone.txt", "QLM-03.TXT"); }, 2,
         "Runtime error 002 at 0A3F:00B2.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the entry of the case before, of whatever kind. remove_all deletes a symbolic
        // link itself and does not follow it, so the link to "/" costs only the link.
        std::filesystem::remove_all("QLM-03.TXT");
        c.make();
        ReaderRig rig;
        const platform::ProgramExit exit = ExpectProgramExit(
            [&] { reader::LoadLineRange(rig.console, rig.store, rig.file, 1, 10); });
        EXPECT_EQ(exit.code, c.code);
        EXPECT_EQ(exit.report, c.report);
        EXPECT_EQ(rig.files.openHandles, 0);
    }
}

TEST_F(LoadFailure, FileWithoutReadPermission) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permissions";
    WriteFile("QLM-03.TXT", NumberedLines(40));
    ASSERT_EQ(chmod("QLM-03.TXT", 0), 0);
    ReaderRig rig;
    const platform::ProgramExit exit =
        ExpectProgramExit([&] { reader::LoadLineRange(rig.console, rig.store, rig.file, 1, 10); });
    EXPECT_EQ(exit.code, 5);
    EXPECT_EQ(exit.report, "Runtime error 005 at 0A3F:00B2.\r\n");
}

// The same error is reported at a different address by each loader: 00B2 for the open of a line
// range, 01C6 for that of a composite. The code is passed through as it came and printed with
// three digits.
TEST_F(LoadFailure, OpenFailureEndsEitherLoader) {
    WriteFile("QLM-03.TXT", NumberedLines(40));
    const CompositeSpan span{1, 1, 3};
    struct Case {
        const char* name;
        int error;
        bool composite;
        const char* report;
    } cases[] = {
        {"line range, access denied", platform::DosErrorFromErrno(EACCES, false), false,
         "Runtime error 005 at 0A3F:00B2.\r\n"},
        {"composite, access denied", platform::DosErrorFromErrno(EACCES, false), true,
         "Runtime error 005 at 0A3F:01C6.\r\n"},
        {"line range, drive not ready", 152, false, "Runtime error 152 at 0A3F:00B2.\r\n"},
        {"composite, too many open files", 4, true, "Runtime error 004 at 0A3F:01C6.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderRig rig;
        // The file on disk is good; the error is injected at the open, which allows codes such as
        // 152 that are hard to provoke with a real file.
        rig.files.openError = c.error;
        const platform::ProgramExit exit = ExpectProgramExit([&] {
            if (c.composite) {
                reader::LoadComposite(rig.console, rig.store, rig.file,
                                      {catalogue::ShortsMessage, {&span, 1}});
            } else {
                reader::LoadLineRange(rig.console, rig.store, rig.file, 1, 10);
            }
        });
        EXPECT_EQ(exit.code, c.error);
        EXPECT_EQ(exit.report, c.report);
        EXPECT_EQ(rig.files.reads, 0);
    }
}

// 1,000 lines of 72 bytes: the first 64 KiB fill ends 16 bytes into line 911, so the
// second read of the file happens while line 911 is read.
TEST_F(LoadFailure, ReadFailureIsReportedByTheLineDuringWhichItHappens) {
    std::string text;
    for (int n = 1; n <= 1000; ++n) {
        const std::string line = LineName(n);
        text += line + std::string(70 - line.size(), '-') + "\r\n";
    }
    WriteFile("QLM-03.TXT", text);
    WriteFile("QLM-04.TXT", NumberedLines(3));
    const CompositeSpan skipFails[] = {{900, 1, 5}, {100, 1, 2}};
    const CompositeSpan keepFails[] = {{905, 1, 10}};
    struct Case {
        const char* name;
        const char* fileName;
        std::function<void(ReaderRig&)> load;
        int failRead, error;
        const char* report;
        int16_t countAtFailure;
    } cases[] = {
        {"line range, while skipping", "QLM-03.TXT",
         [](ReaderRig& r) { reader::LoadLineRange(r.console, r.store, r.file, 1000, 1010); }, 2,
         154, "Runtime error 154 at 0A3F:00E1.\r\n", -1},  // before Count is reset
        {"line range, while keeping", "QLM-03.TXT",
         [](ReaderRig& r) { reader::LoadLineRange(r.console, r.store, r.file, 900, 950); }, 2, 154,
         "Runtime error 154 at 0A3F:0131.\r\n", 12},
        {"line range, the first read", "QLM-03.TXT",
         [](ReaderRig& r) { reader::LoadLineRange(r.console, r.store, r.file, 1, 5); }, 1, 152,
         "Runtime error 152 at 0A3F:0131.\r\n", 1},
        {"line range, the read that would find the end", "QLM-04.TXT",
         [](ReaderRig& r) { reader::LoadLineRange(r.console, r.store, r.file, 1, 5); }, 2, 162,
         "Runtime error 162 at 0A3F:0131.\r\n", 4},
        {"composite, while skipping", "QLM-03.TXT",
         [&](ReaderRig& r) {
             reader::LoadComposite(r.console, r.store, r.file, {"", skipFails});
         },
         2, 162, "Runtime error 162 at 0A3F:0215.\r\n", 5},
        {"composite, while keeping", "QLM-03.TXT",
         [&](ReaderRig& r) {
             reader::LoadComposite(r.console, r.store, r.file, {"", keepFails});
         },
         2, 154, "Runtime error 154 at 0A3F:0268.\r\n", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderRig rig(c.fileName);
        // A value no load produces, so that a Count not yet touched by the loader can be told from
        // one reset to 0.
        rig.store.Count = -1;
        rig.files.failRead = c.failRead;
        rig.files.readError = c.error;
        const platform::ProgramExit exit = ExpectProgramExit([&] { c.load(rig); });
        EXPECT_EQ(exit.code, c.error);
        EXPECT_EQ(exit.report, c.report);
        EXPECT_EQ(rig.store.Count, c.countAtFailure);
        EXPECT_EQ(rig.files.reads, c.failRead);  // nothing is read after the failure
    }
}

TEST_F(LoadFailure, CloseFailure) {
    WriteFile("QLM-03.TXT", NumberedLines(40));
    const CompositeSpan span{4, 1, 10};
    struct Case {
        const char* name;
        bool composite;
        const char* report;
        int16_t countAtFailure;  // a composite pads before it closes, a line range after
    } cases[] = {
        {"line range", false, "Runtime error 162 at 0A3F:0158.\r\n", 10},
        {"composite", true, "Runtime error 162 at 0A3F:02B0.\r\n", 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderRig rig;
        rig.files.closeError = 162;
        const platform::ProgramExit exit = ExpectProgramExit([&] {
            if (c.composite) {
                reader::LoadComposite(rig.console, rig.store, rig.file, {"", {&span, 1}});
            } else {
                reader::LoadLineRange(rig.console, rig.store, rig.file, 5, 14);
            }
        });
        EXPECT_EQ(exit.code, 162);
        EXPECT_EQ(exit.report, c.report);
        // The lines are already in the store when the close fails. The composite has been padded
        // to 25 by then, while the line range still has its bare 14 - 5 + 1 = 10.
        EXPECT_EQ(rig.store.Count, c.countAtFailure);
        EXPECT_EQ(rig.store.Lines[10], LineName(14));
        EXPECT_EQ(rig.files.closes, 1);  // not closed a second time by the file object
    }
}

// The file object gets a file system of its own, declared outside the block, so that the handle
// count can still be read after the object has been destroyed.
TEST_F(LoadFailure, FileLeftOpenByAFailureIsClosedWithTheFileObject) {
    WriteFile("QLM-03.TXT", NumberedLines(40));
    platform::PosixFileSystem posix;
    FaultyFiles files(posix);
    files.failRead = 1;
    files.readError = 154;
    {
        ReaderRig rig;
        reader::IssueFile file(rig.pc.machine, files);
        file.SetName("QLM-03.TXT");
        // The failure unwinds out of the loader with the file open; the handle stays with the file
        // object, which is reused for the loads that follow.
        ExpectProgramExit([&] { reader::LoadLineRange(rig.console, rig.store, file, 1, 5); });
        EXPECT_EQ(files.openHandles, 1);
        // A new load does not leak the handle the failure left.
        files.failRead = 0;
        reader::LoadLineRange(rig.console, rig.store, file, 1, 5);
        EXPECT_EQ(files.openHandles, 0);
        // The count of reads runs on over all loads of this file system, so the next read to fail
        // is named relative to it. The error is still 154 from above.
        files.failRead = files.reads + 1;
        ExpectProgramExit([&] { reader::LoadLineRange(rig.console, rig.store, file, 1, 5); });
        EXPECT_EQ(files.openHandles, 1);
    }
    EXPECT_EQ(files.openHandles, 0);
}

// A load reads on through many buffer fills; between them the host gets its turn, so that
// the loading message keeps blinking, typed keys are queued, and a break can end the load.
class LongLoad : public TempDirTest {
  protected:
    static constexpr int FileLines = 6000;  // "Line NNNN\r\n": 66,000 bytes
    static constexpr std::size_t Chunk = 1024;
};

TEST_F(LongLoad, EachFillAfterTheFirstGivesTheHostATurn) {
    WriteFile("QLM-03.TXT", NumberedLines(FileLines));
    const CompositeSpan spans[] = {{2000, 2001, 2010}, {3000, 5011, 5020}};
    struct Case {
        const char* name;
        std::size_t chunk;
        std::function<void(ReaderRig&)> load;
    } cases[] = {
        {"line range near the end, small reads", Chunk,
         [](ReaderRig& r) { reader::LoadLineRange(r.console, r.store, r.file, 5900, 5990); }},
        {"composite, small reads", Chunk,
         [&](ReaderRig& r) {
             reader::LoadComposite(r.console, r.store, r.file, {"", spans});
         }},
        {"line range, whole-buffer reads", 0,
         [](ReaderRig& r) { reader::LoadLineRange(r.console, r.store, r.file, 5900, 5990); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderRig rig;
        rig.files.chunk = c.chunk;
        c.load(rig);
        // With a single read the next check would compare 0 with 0 and prove nothing.
        ASSERT_GT(rig.files.reads, 1);
        // The turn comes before a refill and not before the first read, hence one fewer than the
        // reads.
        EXPECT_EQ(rig.pc.host.busyTurns, static_cast<uint64_t>(rig.files.reads - 1));
    }
}

TEST_F(LongLoad, KeysTypedDuringTheLoadStayQueued) {
    WriteFile("QLM-03.TXT", NumberedLines(FileLines));
    ReaderRig rig;
    rig.files.chunk = Chunk;
    // The last key is Esc, which must neither end the load nor be swallowed by it.
    const std::vector<platform::PcKey> typed = {{0, 0x50}, {0, 0x51}, {27, 0x01}};
    rig.pc.host.TypeAhead({typed[0], typed[1], typed[2]});
    reader::LoadLineRange(rig.console, rig.store, rig.file, 5900, 5990);
    // The range was loaded in full: 5990 - 5900 + 1 = 91 lines.
    EXPECT_EQ(rig.store.Count, 91);
    EXPECT_GT(rig.pc.host.busyTurns, 0u);
    std::vector<platform::PcKey> queued;
    while (!rig.pc.machine.keyboard().Empty()) queued.push_back(rig.pc.machine.ReadKey());
    EXPECT_EQ(queued, typed);
}

TEST_F(LongLoad, BreakDuringTheLoadEndsTheProgram) {
    WriteFile("QLM-03.TXT", NumberedLines(FileLines));
    const CompositeSpan span{5500, 5501, 5510};
    struct Case {
        const char* name;
        std::function<void(ReaderRig&)> load;
    } cases[] = {
        {"line range",
         [](ReaderRig& r) { reader::LoadLineRange(r.console, r.store, r.file, 5900, 5990); }},
        {"composite",
         [&](ReaderRig& r) {
             reader::LoadComposite(r.console, r.store, r.file, {"", {&span, 1}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderRig rig;
        rig.files.chunk = Chunk;
        rig.pc.host.TypeAhead({{0, 0x50}}).BreakWhileBusy();
        const platform::ProgramExit exit = ExpectProgramExit([&] { c.load(rig); });
        EXPECT_EQ(exit.code, 255);
        // An empty report tells a break from a runtime error, which always prints its line.
        EXPECT_EQ(exit.report, "");
        // It ended at the first turn, not after reading the whole file.
        EXPECT_EQ(rig.pc.host.busyTurns, 1u);
        EXPECT_EQ(rig.files.reads, 1);
    }
}

// The code is decimal, filled with zeros to three digits; segment and offset are four upper-case
// hexadecimal digits each, also filled with zeros, so 0x0ABC prints as 0ABC.
TEST(RuntimeError, ReportLine) {
    struct Case {
        int code;
        uint16_t segment, offset;
        const char* report;
    } cases[] = {
        {2, 0x0A3F, 0x00B2, "Runtime error 002 at 0A3F:00B2.\r\n"},
        {5, 0x0000, 0x0000, "Runtime error 005 at 0000:0000.\r\n"},
        {162, 0xBEEF, 0x0ABC, "Runtime error 162 at BEEF:0ABC.\r\n"},
        {255, 0xFFFF, 0xFFFF, "Runtime error 255 at FFFF:FFFF.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        const platform::ProgramExit exit =
            ExpectProgramExit([&] { reader::RuntimeError(c.code, c.segment, c.offset); });
        EXPECT_EQ(exit.code, c.code);
        EXPECT_EQ(exit.report, c.report);
    }
}

// The detail is the file name, a colon and the reason. Without a reason a text chosen by the code
// takes its place, such as "File not found" for 2. Without a file name the detail stays empty,
// even when a reason is given.
TEST(RuntimeError, DetailNamesTheFileAndTheReason) {
    struct Case {
        int code;
        std::string_view file, reason;
        std::string_view detail;
    } cases[] = {
        {5, "QLM-05.TXT", "Is a directory", "QLM-05.TXT: Is a directory"},
        {154, "QLM-02.TXT", "Input/output error", "QLM-02.TXT: Input/output error"},
        {2, "QLM-11.TXT", "", "QLM-11.TXT: File not found"},
        {162, "QLM-01.ASC", "", "QLM-01.ASC: General failure"},
        {5, "", "Is a directory", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.detail));
        const platform::ProgramExit exit = ExpectProgramExit(
            [&] { reader::RuntimeError(c.code, 0x0A3F, 0x00B2, c.file, c.reason); });
        // The codes in the table have either one digit or three, so the prefix is two zeros or
        // nothing. A two-digit code added to the table would need a single zero here.
        EXPECT_EQ(exit.report, "Runtime error " + std::string(c.code < 10 ? "00" : "") +
                                   std::to_string(c.code) + " at 0A3F:00B2.\r\n");
        EXPECT_EQ(exit.detail, c.detail);
    }
}

// A load that fails carries the issue file's name and the file system's reason.
TEST_F(LoadFailure, TheFailureCarriesTheFileAndItsReason) {
    // A directory is used because the real file system then supplies the reason, where the
    // injected errors above give only a code.
    std::filesystem::create_directory("QLM-03.TXT");
    ReaderRig rig;
    const platform::ProgramExit exit =
        ExpectProgramExit([&] { reader::LoadLineRange(rig.console, rig.store, rig.file, 1, 5); });
    EXPECT_EQ(exit.code, 5);
    EXPECT_EQ(exit.detail, "QLM-03.TXT: Is a directory");
}

}  // namespace
}  // namespace qm::test
