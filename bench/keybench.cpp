// keybench: what a key costs on the terminal, for the reader and for less beside it.
//
// Both programs run on a pseudo-terminal of 80x25 (TERM=xterm-256color), driven by the
// tests' pty harness, and page the same article: issue 2's article 7, its lines as the
// catalogue places them in the sample issue file. For each kind of key the benchmark writes
// the key's bytes to the master side and reads the answer, each read time-stamped when poll
// reports it (steady clock, CLOCK_MONOTONIC): the time to the first byte, the time to the
// last byte of the answer (the settled screen; the quiet period that shows the answer is
// over is not counted), and the bytes written, split into text, colour changes, cursor
// moves and the rest. The harness's libvterm screen must then show what the key should
// show. Besides: the time from start to the first complete frame, the CPU used in 5 s of
// idling at each level, the peak resident memory, and Esc once more on a terminal that
// answers the keyboard enhancement query as kitty does (Esc then comes as CSI 27 u).
//
//   keybench --program PATH --samples DIR [--less PATH] [--reps N] [--starts N] [--quiet-ms Q]
//            [--idle-s S] [--markdown FILE] [--only idle] [--dump]
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/issue_catalogue.h"
#include "keybench_figures.h"
#include "keybench_report.h"
#include "platform/cp437.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"
#include "support/file_lines.h"
#include "support/pty_harness.h"

namespace qm::bench {
namespace {

using e2e::Clock;
using e2e::OutputChunk;
using e2e::PtyOptions;
using e2e::PtyProgram;
using std::chrono::milliseconds;

constexpr int IssueNumber = 2;
constexpr int ArticleIndex = 7;
constexpr int PageStep = 23;
constexpr int MiddleTop = 300;  // where line moves are measured: room either way
constexpr int LineBlock = 10;   // Down this many times, then Up as many

using Ns = int64_t;

Ns Since(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
}

constexpr Ns Ms(double ms) {
    return static_cast<Ns>(ms * 1e6);
}

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

// ---------------------------------------------------------------------------------------
// The article as the pager shows it, and as a text file for less.

struct Article {
    std::string title;
    int issueArticles = 0;                // how many the issue's article menu lists
    std::vector<std::string> lines;       // UTF-8, cut at 70 characters, without the indent
    std::vector<std::size_t> glyphBytes;  // UTF-8 bytes of each line, trailing blanks left out
};

// The article's lines of the sample issue file in `samples`, each kept to its first 70
// characters, as the loader keeps an article's line.
Article ReadArticle(const std::string& samples) {
    const catalogue::Issue& issue = catalogue::IssueByNumber(IssueNumber);
    const catalogue::ArticleEntry& entry = issue.Article(ArticleIndex);
    if (entry.kind != catalogue::ArticleKind::PlainRange) Fail("the article is not a plain range");
    const std::string path = samples + "/" + std::string(issue.fileName);
    const std::vector<std::string> file = testing::ReadFileLines(path);
    if (static_cast<int>(file.size()) < entry.range.last) {
        Fail(path + " is shorter than the article it should hold");
    }
    Article article;
    article.title = entry.title;
    article.issueArticles = static_cast<int>(issue.ArticleCount());
    for (int number = entry.range.first; number <= entry.range.last; ++number) {
        std::string utf8;
        for (const char ch : file[static_cast<std::size_t>(number - 1)].substr(0, 70))
            utf8 += platform::Cp437ToUtf8(static_cast<uint8_t>(ch));
        while (!utf8.empty() && utf8.back() == ' ') utf8.pop_back();
        article.glyphBytes.push_back(utf8.size());
        article.lines.push_back(utf8);
    }
    return article;
}

std::string PagerRow(const Article& a, int line) {
    return a.lines[static_cast<std::size_t>(line - 1)].empty()
               ? std::string()
               : "     " + a.lines[static_cast<std::size_t>(line - 1)];
}

// ---------------------------------------------------------------------------------------
// The screen as the harness's terminal shows it, rows from 0.

std::string Row(const PtyProgram& p, int row) {
    std::string text = p.Row(row + 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}
bool RowHas(const PtyProgram& p, int row, std::string_view text) {
    return Row(p, row).find(text) != std::string::npos;
}
std::string Dump(const PtyProgram& p) {
    std::string all;
    for (int r = 0; r < p.Rows(); ++r) all += "|" + Row(p, r) + "\n";
    return all;
}

// ---------------------------------------------------------------------------------------
// The program's own figures from /proc.

struct CpuTime {
    double ticksSeconds = 0;  // utime + stime of /proc/<pid>/stat
    double runSeconds = -1;   // /proc/<pid>/schedstat, in ns there; -1 when missing
};

CpuTime Cpu(pid_t pid) {
    CpuTime cpu;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        std::vector<std::string> f;
        while (fields >> field) f.push_back(field);
        // After the command: state is field 3, utime 14 and stime 15 of the whole line.
        if (f.size() > 12) {
            const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
            cpu.ticksSeconds = (std::stod(f[11]) + std::stod(f[12])) / hz;
        }
    }
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    double runNs = 0;
    if (sched >> runNs) cpu.runSeconds = runNs / 1e9;
    return cpu;
}

// VmHWM of /proc/<pid>/status, in KiB.
long PeakRssKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// The exit code, 128 + the signal, or -1 when the program did not end in `timeout`.
int WaitExit(PtyProgram& p, milliseconds timeout) {
    const e2e::ExitStatus s = p.WaitExit(timeout);
    return s.exited ? s.code : s.signaled ? 128 + s.signal : -1;
}

// ---------------------------------------------------------------------------------------
// Driving a program through its keys.

// The output that answered a key: its bytes and reads.
struct Answer {
    std::string bytes;
    std::vector<OutputChunk> chunks;
};

class Driver {
  public:
    Driver(PtyProgram& p, const Options& options) : p_(p), options_(options) {}

    // Reads until `firstTimeout` has passed without a byte, or, once bytes have come, until
    // none has for `quiet`. True when anything came.
    bool Collect(Ns quiet, Ns firstTimeout) {
        const std::size_t mark = p_.Mark();
        Clock::time_point deadline = Clock::now() + std::chrono::nanoseconds(firstTimeout);
        for (;;) {
            const Ns left = Since(Clock::now(), deadline);
            if (left <= 0) break;
            if (!p_.PumpFor(milliseconds((left + 999'999) / 1'000'000))) break;
            deadline = p_.Chunks().back().at + std::chrono::nanoseconds(quiet);
        }
        return p_.Mark() > mark;
    }

    // Types a key and measures its answer; `expect` checks the settled screen.
    void Key(Series& series, std::string_view bytes, const std::function<bool()>& expect,
             NewText newText = {}) {
        const CpuTime cpuBefore = Cpu(p_.Pid());
        const std::size_t mark = p_.Mark();
        const Clock::time_point sent = Clock::now();
        if (!p_.Send(bytes)) Fail("write to the terminal failed");
        Collect(Ms(options_.quietMs), Ms(2000));
        const CpuTime cpuAfter = Cpu(p_.Pid());
        if (!expect()) {
            // Part of the answer may have come after the quiet period: wait for it, and
            // count it in, so that a split answer shows in the figures.
            if (Collect(Ms(options_.quietMs), Ms(500))) ++series.late;
            if (!expect()) {
                if (series.mismatches++ == 0 && options_.dump) {
                    std::fprintf(stderr, "unexpected screen:\n%s", Dump(p_).c_str());
                }
            }
        }
        const Answer answer{p_.BytesSince(mark), p_.ChunksSince(mark)};
        if (answer.chunks.empty()) Fail("no answer to a key:\n" + Dump(p_));
        if (answer.bytes.find('\a') != std::string::npos) ++series.bells;
        series.first.push_back(static_cast<double>(Since(sent, answer.chunks.front().at)) / 1e6);
        series.settled.push_back(static_cast<double>(Since(sent, answer.chunks.back().at)) / 1e6);
        series.bytes.push_back(static_cast<double>(answer.bytes.size()));
        if (cpuBefore.runSeconds >= 0) {
            series.cpuUs.push_back((cpuAfter.runSeconds - cpuBefore.runSeconds) * 1e6);
        }
        if (!std::isnan(newText.bytes)) {
            series.newText.push_back(newText.bytes);
            series.newLines.push_back(newText.lines);
        }
        series.parts.Add(Classify(answer.bytes));
        if (series.sample.empty()) series.sample = answer.bytes;
    }

    // Types keys whose answers are not measured, and waits until `expect` holds.
    void Go(std::string_view bytes, const std::function<bool()>& expect, const char* what) {
        if (!p_.Send(bytes)) Fail("write to the terminal failed");
        const Clock::time_point end = Clock::now() + milliseconds(3000);
        do {
            Collect(Ms(options_.quietMs), Ms(200));
            if (expect()) return;
        } while (Clock::now() < end);
        Fail(std::string("the screen never showed ") + what + ":\n" + Dump(p_));
    }

    // Start to the first read after which `complete` holds, in ms.
    double FirstFrame(const std::function<bool()>& complete, const char* what) {
        const Clock::time_point end = Clock::now() + milliseconds(5000);
        while (Clock::now() < end) {
            // Each read is shown before the next: the frame is complete at the read that
            // completes it.
            if (p_.PumpFor(milliseconds(200)) && complete()) {
                const OutputChunk last = p_.Chunks().back();
                return static_cast<double>(Since(p_.Started(), last.at)) / 1e6;
            }
        }
        Fail(std::string("no complete first frame (") + what + "):\n" + Dump(p_));
    }

    Idle IdleFor(double seconds) {
        Idle idle;
        const CpuTime before = Cpu(p_.Pid());
        const Clock::time_point start = Clock::now();
        const std::size_t mark = p_.Mark();
        const Clock::time_point end =
            start + std::chrono::nanoseconds(static_cast<Ns>(seconds * 1e9));
        for (Clock::time_point now = start; now < end && p_.Running(); now = Clock::now())
            p_.PumpFor(milliseconds((Since(now, end) + 999'999) / 1'000'000));
        idle.bytes = p_.Mark() - mark;
        const double wall = static_cast<double>(Since(start, Clock::now())) / 1e9;
        const CpuTime after = Cpu(p_.Pid());
        idle.ticksPercent = 100 * (after.ticksSeconds - before.ticksSeconds) / wall;
        idle.cpuPercent = before.runSeconds >= 0
                              ? 100 * (after.runSeconds - before.runSeconds) / wall
                              : idle.ticksPercent;
        return idle;
    }

  private:
    PtyProgram& p_;
    const Options& options_;
};

// A terminal as the benchmark wants it: 80x25, 256 colours, UTF-8, none of the user's
// settings.
PtyOptions Terminal(std::string program, std::vector<std::string> args, std::string cwd) {
    PtyOptions o;
    o.program = std::move(program);
    o.args = std::move(args);
    o.cwd = std::move(cwd);
    o.cols = 80;
    o.rows = 25;
    o.term = "xterm-256color";
    o.colorterm = std::nullopt;
    o.env_set = {{"LC_ALL", "C.UTF-8"}, {"LANG", "C.UTF-8"}};
    o.env_unset = {"TMUX", "STY"};
    return o;
}

// The keys of an xterm in its normal cursor-key mode (the reader does not ask for the
// application mode).
constexpr std::string_view KeyUp = "\x1b[A";
constexpr std::string_view KeyDown = "\x1b[B";
constexpr std::string_view KeyPgUp = "\x1b[5~";
constexpr std::string_view KeyPgDn = "\x1b[6~";
constexpr std::string_view KeyHome = "\x1b[H";
constexpr std::string_view KeyEnd = "\x1b[F";
constexpr std::string_view KeyEnter = "\r";
constexpr std::string_view KeyEsc = "\x1b";
// Esc as a terminal sends it once the program has asked to disambiguate escape codes.
constexpr std::string_view KeyEscReported = "\x1b[27u";

// The lines a move brings in: of the page from `top` after a move from `from`.
NewText NewLines(const Article& a, int from, int top) {
    NewText text{0, 0};
    for (int line = top; line < top + 24; ++line) {
        if (line >= from && line < from + 24) continue;  // already on the screen
        const std::size_t bytes = a.glyphBytes[static_cast<std::size_t>(line - 1)];
        text.bytes += static_cast<double>(bytes);
        text.lines += bytes != 0 ? 1 : 0;
    }
    return text;
}

using ScreenCheck = std::function<bool(const PtyProgram&)>;

// Starts the program o.starts times, each on a fresh terminal, and ends it once its first
// frame is complete; the times from start to that frame, in ms.
std::vector<double> FirstFrames(const Options& o, const PtyOptions& terminal,
                                const ScreenCheck& complete) {
    std::vector<double> times;
    for (int i = 0; i < o.starts; ++i) {
        PtyProgram p(terminal);
        Driver d(p, o);
        times.push_back(d.FirstFrame([&] { return complete(p); }, "a first frame"));
    }
    return times;
}

Results RunReader(const Options& o, const Article& a) {
    Results r;
    const int count = static_cast<int>(a.lines.size());
    const ScreenCheck title = [](const PtyProgram& s) {
        return RowHas(s, 1, "Q u i l l m e r e") && RowHas(s, 9, "Programming") &&
               RowHas(s, 24, "Press any key when ready");
    };
    const PtyOptions terminal = Terminal(o.program, {}, o.samples);
    r.firstFrameMs = FirstFrames(o, terminal, title);
    PtyProgram p(terminal);
    Driver d(p, o);
    r.firstFrameMs.push_back(d.FirstFrame([&] { return title(p); }, "the title screen"));
    // The title screen's cursor blinks: the host redraws it about twice a second.
    if (!o.idleOnly) r.idle["title screen"] = d.IdleFor(o.idleSeconds);
    const auto magazineMenu = [&] {
        return RowHas(p, 0, "Quillmere Magazine Selection") && RowHas(p, 24, "Return to DOS");
    };
    d.Go(" ", magazineMenu, "the magazine menu");
    r.idle["magazine menu"] = d.IdleFor(o.idleSeconds);

    const auto articleMenu = [&](int selected) {
        return [&p, &a, selected] {
            return RowHas(p, 3,
                          "Article Selection: " + std::to_string(selected) + " of " +
                              std::to_string(a.issueArticles)) &&
                   RowHas(p, 23, "Magazine Selection Menu");
        };
    };
    if (o.idleOnly) {
        p.Send(KeyEsc);
        r.exitCode = WaitExit(p, milliseconds(2000));
        return r;
    }
    d.Go("b", articleMenu(1), "issue 2's article menu");
    r.idle["article menu"] = d.IdleFor(o.idleSeconds);

    // The bar moves within the window: rows 1 to 13, down and back.
    int selected = 1;
    Series& menuDown = r.keys["menu Down"];
    Series& menuUp = r.keys["menu Up"];
    while (menuDown.n() < static_cast<std::size_t>(o.reps)) {
        for (int i = 0; i < 12; ++i) d.Key(menuDown, KeyDown, articleMenu(++selected));
        for (int i = 0; i < 12; ++i) d.Key(menuUp, KeyUp, articleMenu(--selected));
    }
    while (selected < ArticleIndex) d.Go(KeyDown, articleMenu(++selected), "the bar's move");

    int top = 1;
    const auto page = [&] {
        return [&p, &a, &top, count] {
            const char* indicator = top == 1 ? "Begin" : top + 23 == count ? "End" : "More";
            return Row(p, 0) == PagerRow(a, top) && Row(p, 23) == PagerRow(a, top + 23) &&
                   RowHas(p, 24, "Esc-Return to menu") && RowHas(p, 24, indicator);
        };
    };
    Series& enter = r.keys["Enter (menu to pager)"];
    Series& esc = r.keys["Esc (pager to menu)"];
    for (int i = 0; i < o.reps; ++i) {
        top = 1;
        d.Key(enter, KeyEnter, page());
        d.Key(esc, KeyEsc, articleMenu(ArticleIndex));
    }
    d.Go(KeyEnter, page(), "the article");

    Series& end = r.keys["End"];
    Series& home = r.keys["Home"];
    for (int i = 0; i < o.reps; ++i) {
        top = count - 23;
        d.Key(end, KeyEnd, page());
        top = 1;
        d.Key(home, KeyHome, page());
    }

    // Whole pages only: 1 to 599 and back.
    const int pages = (count - 24) / PageStep;
    Series& pgDn = r.keys["PgDn"];
    Series& pgUp = r.keys["PgUp"];
    while (pgDn.n() < static_cast<std::size_t>(o.reps)) {
        for (int i = 0; i < pages && pgDn.n() < static_cast<std::size_t>(o.reps); ++i) {
            top += PageStep;
            d.Key(pgDn, KeyPgDn, page(), NewLines(a, top - PageStep, top));
        }
        while (top > 1) {
            top -= PageStep;
            d.Key(pgUp, KeyPgUp, page());
        }
    }

    while (top < MiddleTop) {
        top += PageStep;
        d.Go(KeyPgDn, page(), "a page further");
    }
    Series& down = r.keys["Down"];
    Series& up = r.keys["Up"];
    while (down.n() < static_cast<std::size_t>(o.reps)) {
        for (int i = 0; i < LineBlock; ++i) {
            ++top;
            d.Key(down, KeyDown, page(), NewLines(a, top - 1, top));
        }
        for (int i = 0; i < LineBlock; ++i) {
            --top;
            d.Key(up, KeyUp, page());
        }
    }
    r.idle["pager"] = d.IdleFor(o.idleSeconds);
    r.peakRssKib = PeakRssKib(p.Pid());

    d.Go(KeyEsc, articleMenu(ArticleIndex), "the article menu");
    d.Go(KeyEsc, magazineMenu, "the magazine menu");
    p.Send(KeyEsc);
    r.exitCode = WaitExit(p, milliseconds(2000));
    return r;
}

// Esc from the pager once more, on a terminal that answers the keyboard enhancement query
// as kitty does: once the reader has asked to disambiguate escape codes, Esc comes as
// CSI 27 u and need not wait to be told from the start of a sequence.
void RunEscReported(const Options& o, const Article& a, Results& r) {
    PtyOptions terminal = Terminal(o.program, {}, o.samples);
    terminal.keyboard_protocol = true;
    PtyProgram p(terminal);
    Driver d(p, o);
    const auto magazineMenu = [&] {
        return RowHas(p, 0, "Quillmere Magazine Selection") && RowHas(p, 24, "Return to DOS");
    };
    const auto articleMenu = [&] {
        return RowHas(p, 3,
                      "Article Selection: " + std::to_string(ArticleIndex) + " of " +
                          std::to_string(a.issueArticles)) &&
               RowHas(p, 23, "Magazine Selection Menu");
    };
    const auto firstPage = [&] {
        return Row(p, 0) == PagerRow(a, 1) && Row(p, 23) == PagerRow(a, 24) &&
               RowHas(p, 24, "Begin");
    };
    d.Go(" ", magazineMenu, "the magazine menu");
    d.Go(
        "b", [&] { return RowHas(p, 23, "Magazine Selection Menu"); }, "issue 2's article menu");
    for (int selected = 1; selected < ArticleIndex; ++selected) {
        d.Go(
            KeyDown,
            [&] {
                return RowHas(p, 3, "Article Selection: " + std::to_string(selected + 1) + " of");
            },
            "the bar's move");
    }
    r.keyboardFlags = p.KeyboardFlags();
    // Without the flag turned on, Esc is sent as a terminal without the protocol sends it.
    const std::string_view esc = (r.keyboardFlags & 1) != 0 ? KeyEscReported : KeyEsc;
    Series& series = r.keys["Esc (pager to menu), keyboard protocol"];
    for (int i = 0; i < o.reps; ++i) {
        d.Go(KeyEnter, firstPage, "the article");
        d.Key(series, esc, articleMenu);
    }
    d.Go(esc, magazineMenu, "the magazine menu");
    p.Send(esc);
    r.escReportedExit = WaitExit(p, milliseconds(2000));
    r.keyboardFlagsAfter = p.KeyboardFlags();
}

// less on the same lines, with a page of 23 lines as the reader's.
Results RunLess(const Options& o, const Article& a, const std::string& file) {
    Results r;
    const int count = static_cast<int>(a.lines.size());
    PtyOptions terminal = Terminal(o.less, {"-z23", file}, "");
    terminal.env_set.emplace_back("LESSHISTFILE", "-");
    for (const char* name :
         {"LESS", "LESSOPEN", "LESSCLOSE", "LESSCHARSET", "LESSKEY", "MORE", "LESS_TERMCAP_mb",
          "LESS_TERMCAP_md", "LESS_TERMCAP_me", "LESS_TERMCAP_so", "LESS_TERMCAP_se",
          "LESS_TERMCAP_us", "LESS_TERMCAP_ue"})
        terminal.env_unset.emplace_back(name);
    const ScreenCheck firstPage = [&a](const PtyProgram& s) {
        return Row(s, 0) == PagerRow(a, 1) && Row(s, 23) == PagerRow(a, 24) && !Row(s, 24).empty();
    };
    r.firstFrameMs = FirstFrames(o, terminal, firstPage);
    PtyProgram p(terminal);
    Driver d(p, o);

    int top = 1;
    const auto page = [&] {
        return [&p, &a, &top] {
            return Row(p, 0) == PagerRow(a, top) && Row(p, 23) == PagerRow(a, top + 23) &&
                   !Row(p, 24).empty();
        };
    };
    r.firstFrameMs.push_back(d.FirstFrame(page(), "less's first page"));
    if (o.idleOnly) {
        r.idle["file"] = d.IdleFor(o.idleSeconds);
        p.Send("q");
        r.exitCode = WaitExit(p, milliseconds(2000));
        return r;
    }

    Series& end = r.keys["End"];
    Series& home = r.keys["Home"];
    for (int i = 0; i < o.reps; ++i) {
        top = count - 23;
        d.Key(end, "G", page());
        top = 1;
        d.Key(home, "g", page());
    }
    const int pages = (count - 24) / PageStep;
    Series& pgDn = r.keys["PgDn"];
    Series& pgUp = r.keys["PgUp"];
    while (pgDn.n() < static_cast<std::size_t>(o.reps)) {
        for (int i = 0; i < pages && pgDn.n() < static_cast<std::size_t>(o.reps); ++i) {
            top += PageStep;
            d.Key(pgDn, " ", page(), NewLines(a, top - PageStep, top));
        }
        while (top > 1) {
            top -= PageStep;
            d.Key(pgUp, "b", page());
        }
    }
    while (top < MiddleTop) {
        top += PageStep;
        d.Go(" ", page(), "a page further");
    }
    Series& down = r.keys["Down"];
    Series& up = r.keys["Up"];
    while (down.n() < static_cast<std::size_t>(o.reps)) {
        for (int i = 0; i < LineBlock; ++i) {
            ++top;
            d.Key(down, "j", page(), NewLines(a, top - 1, top));
        }
        for (int i = 0; i < LineBlock; ++i) {
            --top;
            d.Key(up, "k", page());
        }
    }
    r.idle["file"] = d.IdleFor(o.idleSeconds);
    r.peakRssKib = PeakRssKib(p.Pid());
    p.Send("q");
    r.exitCode = WaitExit(p, milliseconds(2000));
    return r;
}

std::string WriteLessFile(const Article& a) {
    char path[] = "/tmp/qm-keybench-XXXXXX";
    const platform::UniqueFd fd(mkstemp(path));
    if (!fd) Fail("cannot create a temporary file");
    std::string text;
    for (int line = 1; line <= static_cast<int>(a.lines.size()); ++line) {
        text += PagerRow(a, line) + "\n";
    }
    if (!platform::WriteAll(fd.get(), text)) Fail("cannot write the file for less");
    return path;
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail(std::string(arg) + " needs a value");
            return argv[++i];
        };
        if (arg == "--program") {
            o.program = value();
        } else if (arg == "--samples") {
            o.samples = value();
        } else if (arg == "--less") {
            o.less = value();
        } else if (arg == "--reps") {
            o.reps = std::max(1, std::stoi(value()));
        } else if (arg == "--starts") {
            o.starts = std::max(0, std::stoi(value()));
        } else if (arg == "--quiet-ms") {
            o.quietMs = std::stod(value());
        } else if (arg == "--idle-s") {
            o.idleSeconds = std::stod(value());
        } else if (arg == "--markdown") {
            o.markdown = value();
        } else if (arg == "--only") {
            if (value() != "idle") Fail("--only takes: idle");
            o.idleOnly = true;
        } else if (arg == "--dump") {
            o.dump = true;
        } else {
            Fail("unknown argument " + std::string(arg));
        }
    }
    if (o.program.empty() || o.samples.empty()) {
        Fail(
            "usage: keybench --program PATH --samples DIR [--less PATH] [--reps N] "
            "[--starts N] [--quiet-ms Q] [--idle-s S] [--markdown FILE] [--only idle] [--dump]");
    }
    char resolved[PATH_MAX];
    if (!realpath(o.program.c_str(), resolved)) Fail("no program at " + o.program);
    o.program = resolved;
    return o;
}

}  // namespace
}  // namespace qm::bench

int main(int argc, char** argv) {
    using namespace qm::bench;
    try {
        signal(SIGPIPE, SIG_IGN);  // a terminal gone away is an error, not the end
        const Options o = Parse(argc, argv);
        const Article article = ReadArticle(o.samples);
        const std::string lessFile = WriteLessFile(article);
        struct Remove {
            std::string path;
            ~Remove() { unlink(path.c_str()); }
        } remove{lessFile};

        std::fprintf(stderr, "keybench: quillmere...\n");
        Results ours = RunReader(o, article);
        if (!o.idleOnly) {
            std::fprintf(stderr,
                         "keybench: quillmere, Esc on a terminal with the keyboard protocol...\n");
            RunEscReported(o, article, ours);
        }
        std::fprintf(stderr, "keybench: less...\n");
        const Results less = RunLess(o, article, lessFile);

        const std::string md = ReportMarkdown(o, ours, less);
        std::fwrite(md.data(), 1, md.size(), stdout);
        if (o.dump) {
            std::printf("\nFirst answer of each key:\n");
            for (const Results* r : {static_cast<const Results*>(&ours), &less}) {
                for (const auto& [key, s] : r->keys) {
                    std::printf("\n%s %s (%zu bytes):\n%s\n", r == &ours ? "quillmere" : "less",
                                key.c_str(), s.sample.size(), Escaped(s.sample).c_str());
                }
            }
        }
        if (!o.markdown.empty()) {
            std::ofstream out(o.markdown, std::ios::binary);
            out << md;
            if (!out) Fail("cannot write " + o.markdown);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "keybench: %s\n", e.what());
        return 1;
    }
}
