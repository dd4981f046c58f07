// The issue file format as the loaders read it: line ends, Ctrl-Z, the end of the file,
// the 70-character cut, bytes kept unchanged, and line ends across buffer fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reader/issue_file.h"
#include "reader_rig.h"

namespace qm::test {
namespace {

// Writes issue files with exact bytes, loads them through a ReaderRig and compares the LineStore
// with the lines expected. One table of cases feeds three tests, with whole reads, with reads cut
// short and through a composite load, so a case added there runs in all three. The skipping test
// has no such table of results and takes reading line by line as its reference. The remaining
// tests cover the 64 KiB fill boundary, the store's capacity and repeated loads. The rig's
// counters of opens, reads and open handles show how the file was used.
struct FormatCase {
    const char* name;
    std::string bytes;
    // Both ends are included, and lines are numbered from 1; a first of 0 still counts as one more
    // line.
    int16_t first, last;
    std::vector<std::string> lines;  // Lines 1.. as stored; the rest up to Count are empty
};

std::string Repeat(char c, std::size_t n) {
    return std::string(n, c);
}

// The Count a load of first..last leaves.
int16_t ExpectedCount(const FormatCase& c) {
    // A reversed range keeps nothing: 5 to 4 gives 0, not a negative count.
    const int kept = c.last >= c.first ? c.last - c.first + 1 : 0;
    return static_cast<int16_t>(kept < 25 ? 25 : kept);
}

std::vector<FormatCase> FormatCases() {
    std::string ctrlZAtLine50 = NumberedLines(49) + "\x1A" + NumberedLines(20);
    std::vector<std::string> lines40to49;
    for (int n = 40; n <= 49; ++n) lines40to49.push_back(LineName(n));
    std::vector<std::string> lines5to14;
    for (int n = 5; n <= 14; ++n) lines5to14.push_back(LineName(n));
    // Without a CR the LFs are ordinary characters, so these 100 bytes are one line and only its
    // first 70 are kept.
    const std::string noCr = "first\nsecond\nthird\n" + Repeat('w', 80) + "\n";
    // A CR ends the line, and an LF is swallowed only directly after one: "a\r\r\nb" reads as "a",
    // an empty line and "b". Some literals are split after \x1A because a following letter such as
    // c or d would be taken as part of the hex escape.
    return {
        {"CR LF ends a line", "one\r\ntwo\r\nthree\r\n", 1, 3, {"one", "two", "three"}},
        {"CR alone ends a line", "one\rtwo\rthree\r", 1, 3, {"one", "two", "three"}},
        {"LF alone is an ordinary character", "one\ntwo\nthree\n", 1, 2, {"one\ntwo\nthree\n", ""}},
        {"LF not right after a CR stays in the line", "a\r\n\nb\r\n", 1, 3, {"a", "\nb", ""}},
        {"LF at the very start", "\nab\r\ncd", 1, 2, {"\nab", "cd"}},
        {"CR CR LF is an empty line between", "a\r\r\nb", 1, 3, {"a", "", "b"}},
        {"CR LF CR LF keeps an empty line", "a\r\n\r\nb\r\n", 1, 3, {"a", "", "b"}},
        {"Ctrl-Z at the start of a line",
         "l1\r\nl2\r\n\x1Arest\r\nmore\r\n",
         1,
         5,
         {"l1", "l2", "", "", ""}},
        {"Ctrl-Z in the middle of a line",
         "ab\x1A"
         "cd\r\nef\r\n",
         1,
         3,
         {"ab", "", ""}},
        {"Ctrl-Z right after a CR", "ab\r\x1A\ncd\r\n", 1, 3, {"ab", "", ""}},
        {"Ctrl-Z as the first byte",
         "\x1A"
         "abc\r\n",
         1,
         2,
         {"", ""}},
        {"Ctrl-Z at the start of line 50, lines 40-60", ctrlZAtLine50, 40, 60, lines40to49},
        {"last line without a line end", "a\r\nlast", 1, 4, {"a", "last", "", ""}},
        {"empty file", "", 1, 3, {"", "", ""}},
        {"100-character line keeps 70, next line follows",
         Repeat('x', 100) + "\r\nnext\r\n",
         1,
         2,
         {Repeat('x', 70), "next"}},
        {"71-character line", Repeat('y', 71) + "\rz", 1, 2, {Repeat('y', 70), "z"}},
        {"skipped 200-character line is consumed whole",
         Repeat('s', 200) + "\r\nsecond\r\n",
         2,
         2,
         {"second"}},
        {"NUL, tab, ESC and high bytes are kept",
         std::string("a\0b\tc\x1B[2J\x07\x7F\x80\xB0\xFF", 13) + "\r\n",
         1,
         1,
         {std::string("a\0b\tc\x1B[2J\x07\x7F\x80\xB0\xFF", 13)}},
        {"range runs past the end of the file", "a\r\nb\r\n", 2, 5, {"b", "", "", ""}},
        {"first beyond the end of the file", "a\r\nb\r\nc\r\n", 10, 12, {"", "", ""}},
        {"last before first keeps nothing", "a\r\nb\r\n", 5, 4, {}},
        {"lines 5-14", NumberedLines(30), 5, 14, lines5to14},
        {"lines 1-1", NumberedLines(3), 1, 1, {LineName(1)}},
        {"first 0 keeps one line more", "a\r\nb\r\nc\r\n", 0, 1, {"a", "b"}},
        {"no carriage return at all is one line",
         noCr,
         1,
         10,
         {noCr.substr(0, 70), "", "", "", "", "", "", "", "", ""}},
    };
}

void ExpectStore(const reader::LineStore& store, const FormatCase& c) {
    // Fatal, since the loop below runs to Count. It leaves only this function; the calling test
    // goes on to its next statement.
    ASSERT_EQ(store.Count, ExpectedCount(c));
    for (int k = 1; k <= store.Count; ++k) {
        // Lines the case does not list must be empty, up to Count, so the padding is checked as
        // well as the text.
        const std::string want = k <= static_cast<int>(c.lines.size()) ? c.lines[k - 1] : "";
        EXPECT_EQ(std::string(store.Lines[k].view()), want) << "line " << k;
    }
}

class IssueFileFormat : public TempDirTest {};

TEST_F(IssueFileFormat, LoadLineRangeReadsEachCase) {
    for (const FormatCase& c : FormatCases()) {
        SCOPED_TRACE(c.name);
        WriteFile("QLM-03.TXT", c.bytes);
        // A new rig for each case, so lines left by the previous case cannot satisfy or spoil this
        // one.
        ReaderRig rig;
        reader::LoadLineRange(rig.console, rig.store, rig.file, c.first, c.last);
        ExpectStore(rig.store, c);
        // The load must close the file however it ended, also for an empty file or a range past
        // the end.
        EXPECT_EQ(rig.files.openHandles, 0);
    }
}

// Reads cut into pieces of a few bytes put every line end, CR LF pair and Ctrl-Z on a
// fill boundary somewhere; the lines must come out the same.
TEST_F(IssueFileFormat, LineEndsSplitAcrossFillsReadTheSame) {
    // With reads of 1 byte each CR is in a different fill from its LF, so the reader has to
    // remember across a refill that an LF is to be dropped.
    for (const std::size_t chunk : {1, 2, 3, 5, 7}) {
        for (const FormatCase& c : FormatCases()) {
            SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(chunk) + " bytes");
            WriteFile("QLM-03.TXT", c.bytes);
            ReaderRig rig;
            rig.files.chunk = chunk;
            reader::LoadLineRange(rig.console, rig.store, rig.file, c.first, c.last);
            ExpectStore(rig.store, c);
        }
    }
}

TEST_F(IssueFileFormat, LoadCompositeReadsTheSameAsOneSpan) {
    for (const FormatCase& c : FormatCases()) {
        SCOPED_TRACE(c.name);
        WriteFile("QLM-03.TXT", c.bytes);
        ReaderRig rig;
        const catalogue::CompositeSpan span{static_cast<int16_t>(c.first > 1 ? c.first - 1 : 0),
                                            c.first, c.last};
        reader::LoadComposite(rig.console, rig.store, rig.file, {"", {&span, 1}});
        ExpectStore(rig.store, c);
    }
}

// With the real 64 KiB fills: line 911's CR is the last byte of the first fill and its LF
// the first byte of the second. The LF must not start line 912.
TEST_F(IssueFileFormat, CrLfSplitByTheBufferBoundary) {
    std::string text = Repeat('h', 15) + "\r\n";
    for (int n = 2; n <= 1000; ++n) {
        std::string line = LineName(n);
        text += line + Repeat('.', 70 - line.size()) + "\r\n";
    }
    // Checks the text itself: if a line length changed, the pair would leave the boundary and the
    // test would pass without testing it.
    ASSERT_EQ(text[65535], '\r');
    ASSERT_EQ(text[65536], '\n');
    WriteFile("QLM-03.TXT", text);
    ReaderRig rig;
    reader::LoadLineRange(rig.console, rig.store, rig.file, 905, 930);
    ASSERT_EQ(rig.store.Count, 26);
    for (int k = 1; k <= 26; ++k) {
        const std::string line = LineName(904 + k);
        EXPECT_EQ(std::string(rig.store.Lines[k].view()), line + Repeat('.', 70 - line.size()))
            << "line " << k;
    }
    // Proves that the file did take more than one fill; a single larger read would never split the
    // pair.
    EXPECT_GE(rig.files.reads, 2);
}

// Bytes drawn from CR, LF, Ctrl-Z-free text and long runs, so that line ends of every
// kind fall inside and across the blocks and fills a skip goes through.
std::string MixedText(std::size_t size, unsigned seed) {
    std::string text;
    unsigned state = seed;
    // The state is advanced first and the value is then taken from its upper bits. A fixed seed
    // gives the same text in each run, so a failing skip count can be repeated.
    auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
    // The size is tested between pieces, so the text can run past it by up to 148 bytes: one byte
    // short, then a run of 149.
    while (text.size() < size) {
        switch (next() % 8) {
            case 0:
                text += "\r\n";
                break;
            case 1:
                text += '\r';
                break;
            case 2:
                text += '\n';
                break;
            case 3:
                // Up to 149 characters, so some lines pass the 70-character cut and the rest of
                // them has to be consumed.
                text += std::string(next() % 150, 'w');
                break;
            case 4:
                // A run of up to 69 CRs makes as many empty lines, packing many line ends into one
                // block.
                text += std::string(next() % 70, '\r');
                break;
            default:
                text += static_cast<char>('a' + next() % 26);
                break;
        }
    }
    return text;
}

// Skipping k lines must leave the file where k reads of a scratch line would.
TEST_F(IssueFileFormat, SkipLinesEndsWhereReadingTheLinesWould) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t chunk;
    };
    const std::string mixed = MixedText(3000, 7);
    const std::string big = MixedText(200000, 11);
    // A chunk of 0 leaves the reads at full size. In the Ctrl-Z case the text after the mark is
    // full of line ends that a skip must not count.
    const Case cases[] = {
        {"mixed text, whole fills", mixed, 0},
        {"mixed text, reads of 1 byte", mixed, 1},
        {"mixed text, reads of 3 bytes", mixed, 3},
        {"mixed text, reads of 64 bytes", mixed, 64},
        {"mixed text, reads of 100 bytes", mixed, 100},
        {"mixed text ending in Ctrl-Z", mixed.substr(0, 2000) + "\x1A" + mixed, 0},
        {"more than three 64 KiB fills", big, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("QLM-03.TXT", c.bytes);
        // The file read line by line, as the reference, on to a few lines past its end.
        ReaderRig rig;
        rig.files.chunk = c.chunk;
        // Each line end contains one CR, so this is at least the number of ended lines; counting
        // LFs would not do, as they can be plain characters.
        const auto lineEnds = std::count(c.bytes.begin(), c.bytes.end(), '\r');
        std::vector<std::string> lines;
        console::ShortString<reader::ScratchLineLength> line;
        ASSERT_EQ(rig.file.Open(), 0);
        for (auto n = 0; n < lineEnds + 4; ++n) {
            // Reading past the end is no error: it must still return 0, and gives an empty line.
            ASSERT_EQ(rig.file.ReadLine(line), 0);
            lines.emplace_back(line.view());
        }
        ASSERT_EQ(rig.file.Close(), 0);
        // Each skip starts again from the beginning of the file, so the small texts try each count
        // while the large one takes every 997th.
        const int step = c.bytes.size() > 10000 ? 997 : 1;
        // Leaves three reference lines after the skip to compare with.
        for (int k = 0; k + 3 <= static_cast<int>(lines.size()); k += step) {
            SCOPED_TRACE("skip " + std::to_string(k));
            ASSERT_EQ(rig.file.Open(), 0);
            ASSERT_EQ(rig.file.SkipLines(k), 0);
            // One line would prove little, because runs of CRs give many equal empty lines; three
            // in a row make a skip that is off by one much easier to notice.
            for (int i = 0; i < 3; ++i) {
                ASSERT_EQ(rig.file.ReadLine(line), 0);
                ASSERT_EQ(std::string(line.view()), lines[k + i]) << "line " << k + i + 1;
            }
            ASSERT_EQ(rig.file.Close(), 0);
        }
    }
}

TEST_F(IssueFileFormat, LongestArticleFillsTheStoreExactly) {
    WriteFile("QLM-02.TXT", NumberedLines(1300));
    ReaderRig rig("QLM-02.TXT");
    reader::LoadLineRange(rig.console, rig.store, rig.file, 576, 1240);
    ASSERT_EQ(rig.store.Count, 665);
    EXPECT_EQ(rig.store.Lines[1], LineName(576));
    EXPECT_EQ(rig.store.Lines[665], LineName(1240));
}

// Nothing in the catalogue is longer than the store; a longer run stops at its room.
TEST_F(IssueFileFormat, RunsLongerThanTheStoreStopAtItsCapacity) {
    WriteFile("QLM-03.TXT", NumberedLines(1500));
    const catalogue::CompositeSpan spans[] = {{0, 1, 400}, {10, 1, 400}, {5, 1, 5}};
    struct Case {
        const char* name;
        std::function<void(ReaderRig&)> load;
        // What the last slot must hold, which shows that the load stopped at the right line and
        // did not go on overwriting that slot.
        std::string line665;
    } cases[] = {
        {"line range of 700",
         [](ReaderRig& r) { reader::LoadLineRange(r.console, r.store, r.file, 1, 700); },
         LineName(665)},
        {"line range up to the largest line number",
         [](ReaderRig& r) { reader::LoadLineRange(r.console, r.store, r.file, 2, 32767); },
         LineName(666)},
        {"composite of 805",
         [&](ReaderRig& r) {
             reader::LoadComposite(r.console, r.store, r.file, {"", spans});
         },
         LineName(675)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderRig rig;
        // Lines are stored from 1, so slot 0 must come through unchanged; a write that wrapped
        // round or started too low would destroy this text.
        rig.store.Lines[0].Assign("guard");
        c.load(rig);
        EXPECT_EQ(rig.store.Count, 665);
        EXPECT_EQ(rig.store.Lines[665], c.line665);
        EXPECT_EQ(rig.store.Lines[0], "guard");
        EXPECT_EQ(rig.files.openHandles, 0);
    }
}

TEST_F(IssueFileFormat, EveryLoadStartsAgainAtLineOne) {
    WriteFile("QLM-03.TXT", NumberedLines(100));
    ReaderRig rig;
    // Fills slots 1 to 41, so the shorter load that follows has old text to clear.
    reader::LoadLineRange(rig.console, rig.store, rig.file, 60, 100);
    reader::LoadLineRange(rig.console, rig.store, rig.file, 3, 4);
    // Two lines are kept but 25 are counted, so slots 3 to 25 are visible to a reader of the store
    // and must have been emptied.
    EXPECT_EQ(rig.store.Count, 25);
    EXPECT_EQ(rig.store.Lines[1], LineName(3));
    EXPECT_EQ(rig.store.Lines[2], LineName(4));
    EXPECT_EQ(rig.store.Lines[3], "");  // not line 62 of the earlier load
    EXPECT_EQ(rig.files.opens, 2);
    EXPECT_EQ(rig.files.openHandles, 0);
}

}  // namespace
}  // namespace qm::test
