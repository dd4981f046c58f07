// The real program on a pseudo-terminal with the sample issues in a directory of its own,
// and the pager screens it should show, built from the issue file's bytes by the file
// format's rules: 24 rows of five spaces and a line cut to 70 characters, then the help
// line and the indicator on row 25.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/program_fixture.h"
#include "platform/cp437.h"
#include "sample_issues.h"
#include "support/file_lines.h"
#include "support/pc_palette.h"
#include "support/pty_harness.h"

namespace qm::faults {

using namespace std::chrono_literals;
using e2e::AlternateScroll;
using e2e::Cell;
using e2e::ExitStatus;
using e2e::ExpectTerminalRestored;
using e2e::PtyOptions;
using e2e::PtyProgram;
using e2e::Rgb;
using e2e::ScrollBecomes;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using e2e::MenuTitle;
using e2e::Prompt;
inline constexpr const char* Help =
    " ↑-Up  ↓-Down  PgUp  PgDn  Home-Top  End-Bottom  Esc-Return to menu ";
inline constexpr const char* Issue11Header = " Quillmere #11 - Magazines ";

using e2e::Black;
using e2e::Cyan;

using testing::FileLines;
using testing::ReadBytes;

inline void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The article a plain range loads: file lines first..last cut to 70, padded to 25.
inline std::vector<std::string> RangeStore(const std::vector<std::string>& file, int first,
                                           int last) {
    std::vector<std::string> store;
    for (int n = first; n <= last && store.size() < 665; ++n) {
        const std::size_t i = static_cast<std::size_t>(n - 1);
        store.push_back(i < file.size() ? file[i].substr(0, 70) : std::string());
    }
    while (store.size() < 25) store.emplace_back();
    return store;
}

inline std::string Glyphs(std::string_view cp437) {
    std::string out;
    for (const char c : cp437) out += platform::Cp437ToUtf8(static_cast<uint8_t>(c));
    return out;
}

// Row r of the pager showing `store` from line `top` (both 1-based), 80 cells as UTF-8.
inline std::string PagerRow(const std::vector<std::string>& store, int top, int r) {
    if (r == 25) {
        const bool end = top + 23 == static_cast<int>(store.size());
        const char* indicator = top == 1 ? " Begin " : end ? "  End  " : " More  ";
        return std::string(Help) + "    " + indicator + " ";
    }
    const std::string& line = store[static_cast<std::size_t>(top + r - 2)];
    return "     " + Glyphs(line) + std::string(75 - line.size(), ' ');
}

inline ::testing::AssertionResult ShowsPage(const PtyProgram& p,
                                            const std::vector<std::string>& store, int top) {
    if (p.Cols() != 80 || p.Rows() != 25) return ::testing::AssertionFailure() << "not 80x25";
    for (int r = 1; r <= 25; ++r) {
        const std::string want = PagerRow(store, top, r);
        const std::string got = p.Row(r);
        if (got != want)
            return ::testing::AssertionFailure()
                   << "row " << r << " is\n[" << got << "]\nexpected\n[" << want << "]\nscreen:\n"
                   << p.Screen();
    }
    return ::testing::AssertionSuccess();
}

inline PtyProgram::Predicate PageShown(const std::vector<std::string>& store, int top) {
    return
        [&store, top](const PtyProgram& p) { return static_cast<bool>(ShowsPage(p, store, top)); };
}

inline bool MenuShown(const PtyProgram& p) {
    return p.Row(1).find(MenuTitle) != std::string::npos &&
           p.Row(7).find("<A> #1  - Premier Issue") != std::string::npos &&
           p.Row(17).find("<F> #6  - Computers & Robots") != std::string::npos &&
           p.Row(25).find(" <Esc> Return to DOS ") != std::string::npos;
}

class FaultTest : public e2e::ProgramTest {
  protected:
    FaultTest() : ProgramTest(QM_BINARY, MenuShown) { defaults_.env_set = {{"ESCDELAY", "10"}}; }

    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(samples::WriteSampleIssues(dir_), "");
    }

    // From the magazine menu: issue 11's article menu, `downs` articles down.
    static void OpenIssue11Menu(PtyProgram& p, int downs = 0) {
        ASSERT_TRUE(p.Send("k"));
        ASSERT_TRUE(p.WaitForRow(2, Issue11Header)) << p.Screen();
        std::string keys;
        for (int i = 0; i < downs; ++i) keys += "\x1b[B";
        ASSERT_TRUE(p.Send(keys));
        const std::string count = " Article Selection: " + std::to_string(downs + 1) + " of 22 ";
        ASSERT_TRUE(p.WaitForRow(4, count)) << p.Screen();
    }

    // The store of issue 11's article `first`..`last` as the current file holds it.
    std::vector<std::string> Issue11Store(int first, int last) const {
        return RangeStore(FileLines(ReadBytes(dir_ / "QLM-11.TXT")), first, last);
    }

    // Issue 11's article 4 (lines 178-321) in the pager, first page shown.
    std::vector<std::string> OpenArticle4(PtyProgram& p) {
        OpenIssue11Menu(p, 3);
        std::vector<std::string> store = Issue11Store(178, 321);
        EXPECT_TRUE(p.Send("\r"));
        EXPECT_TRUE(p.WaitFor(PageShown(store, 1))) << ShowsPage(p, store, 1).message();
        return store;
    }

    // Esc from the pager, the article menu and the magazine menu: exit code 0.
    static void LeaveFromPager(PtyProgram& p) {
        ASSERT_TRUE(p.Send("\x1b"));
        ASSERT_TRUE(p.WaitForRow(2, Issue11Header)) << p.Screen();
        ASSERT_TRUE(p.Send("\x1b"));
        ASSERT_TRUE(p.WaitFor(MenuShown)) << p.Screen();
        ASSERT_TRUE(p.Send("\x1b"));
        const ExitStatus s = p.WaitExit();
        EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
        ExpectTerminalRestored(p);
    }
};

}  // namespace qm::faults
