// keybench: what a key costs on the terminal, for the reader and for less beside it.
//
// Both programs run on a pseudo-terminal of 80x25 (TERM=xterm-256color) and page the same
// 665-line article. For each kind of key the benchmark writes the key's bytes to the
// master side and reads the answer with its own poll loop, time-stamping every read with
// CLOCK_MONOTONIC: the time to the first byte, the time to the last byte of the answer
// (the settled screen; the quiet period that shows the answer is over is not counted), and
// the bytes written, split into text, colour changes, cursor moves and the rest. libvterm
// replays each answer afterwards, to check that the screen shows what the key should show.
// Besides: the time from start to the first complete frame, the CPU used in 5 s of idling
// at each level, and the peak resident memory.
//
//   keybench --program PATH --samples DIR [--less PATH] [--reps N] [--starts N] [--quiet-ms Q]
//            [--idle-s S] [--markdown FILE] [--only idle] [--dump]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cp437.h"

namespace {

constexpr int Cols = 80;
constexpr int Rows = 25;
constexpr int ArticleFirst = 576;  // issue 2, article 7 "Beach Bag Books": file lines
constexpr int ArticleLast = 1240;
constexpr int ArticleIndex = 7;
constexpr int IssueArticles = 18;
constexpr int PageStep = 23;
constexpr int MiddleTop = 300;  // where line moves are measured: room either way
constexpr int LineBlock = 10;   // Down this many times, then Up as many

using Ns = int64_t;

Ns Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Ns>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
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
    std::vector<std::string> lines;       // UTF-8, cut at 70 characters, without the indent
    std::vector<std::size_t> glyphBytes;  // UTF-8 bytes of each line, trailing blanks left out
};

// Lines of a sample issue file: CR ends a line (an LF after it belongs to the line end),
// Ctrl-Z ends the text; each line is kept to its first 70 characters, as the loader keeps
// an article's line.
Article ReadArticle(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Article article;
    std::string line;
    int number = 1;
    const auto take = [&] {
        if (number >= ArticleFirst && number <= ArticleLast) {
            std::string utf8;
            const std::string cut = line.substr(0, 70);
            for (const char ch : cut) utf8 += qm::platform::Cp437ToUtf8(static_cast<uint8_t>(ch));
            while (!utf8.empty() && utf8.back() == ' ') utf8.pop_back();
            article.glyphBytes.push_back(utf8.size());
            article.lines.push_back(utf8);
        }
        line.clear();
        ++number;
    };
    for (std::size_t i = 0; i < data.size() && data[i] != '\x1a'; ++i) {
        if (data[i] == '\r') {
            take();
            if (i + 1 < data.size() && data[i + 1] == '\n') ++i;
        } else {
            line += data[i];
        }
    }
    if (static_cast<int>(article.lines.size()) != ArticleLast - ArticleFirst + 1) {
        Fail(path + " is shorter than the article it should hold");
    }
    return article;
}

std::string PagerRow(const Article& a, int line) {
    return a.lines[static_cast<std::size_t>(line - 1)].empty()
               ? std::string()
               : "     " + a.lines[static_cast<std::size_t>(line - 1)];
}

// ---------------------------------------------------------------------------------------
// The screen as a terminal shows it.

class Screen {
  public:
    Screen() : vt_(vterm_new(Rows, Cols)) {
        vterm_set_utf8(vt_, 1);
        vterm_output_set_callback(vt_, &Screen::OnOutput, this);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~Screen() { vterm_free(vt_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    // What the terminal answers (to queries); taken once.
    std::string TakeReplies() { return std::exchange(replies_, {}); }

    // Row 0-24 as UTF-8, trailing blanks left out.
    std::string Row(int row) const {
        std::string text;
        for (int col = 0; col < Cols; ++col) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
            AppendUtf8(text, cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]));
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    bool RowHas(int row, std::string_view text) const {
        return Row(row).find(text) != std::string::npos;
    }
    std::string Dump() const {
        std::string all;
        for (int r = 0; r < Rows; ++r) all += "|" + Row(r) + "\n";
        return all;
    }

  private:
    static void OnOutput(const char* s, size_t len, void* user) {
        static_cast<Screen*>(user)->replies_.append(s, len);
    }
    static void AppendUtf8(std::string& out, char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    VTerm* vt_;
    VTermScreen* screen_;
    std::string replies_;
};

// ---------------------------------------------------------------------------------------
// A program on a pseudo-terminal, with a poll loop of its own.

struct Chunk {
    Ns at;               // when poll reported the bytes
    std::size_t offset;  // where they start in Answer::bytes
};

struct Answer {
    std::string bytes;
    std::vector<Chunk> chunks;
    bool timedOut = false;  // nothing came
    Ns First() const { return chunks.empty() ? 0 : chunks.front().at; }
    Ns Last() const { return chunks.empty() ? 0 : chunks.back().at; }
};

struct CpuTime {
    double ticksSeconds = 0;  // utime + stime of /proc/<pid>/stat
    double runSeconds = -1;   // /proc/<pid>/schedstat, in ns there; -1 when missing
};

class PtyChild {
  public:
    PtyChild(const std::vector<std::string>& argv, const std::string& cwd,
             const std::vector<std::pair<std::string, std::string>>& setEnv,
             const std::vector<std::string>& unsetEnv) {
        winsize ws{};
        ws.ws_col = Cols;
        ws.ws_row = Rows;
        started_ = Now();
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ < 0) Fail(std::string("forkpty: ") + std::strerror(errno));
        if (pid_ == 0) {
            for (const auto& name : unsetEnv) unsetenv(name.c_str());
            for (const auto& [name, value] : setEnv) setenv(name.c_str(), value.c_str(), 1);
            if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyChild() {
        if (!reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;

    pid_t Pid() const { return pid_; }
    Ns Started() const { return started_; }

    // Writes a key; returns the time just before the write.
    Ns Send(std::string_view bytes) {
        const Ns at = Now();
        while (!bytes.empty()) {
            const ssize_t n = write(master_, bytes.data(), bytes.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) Fail("write to the terminal failed");
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return at;
    }

    // Reads the answer: waits up to `firstTimeout` for its first byte, then reads until no
    // byte has come for `quiet`. Each read is time-stamped when poll reports it.
    void Collect(Answer& answer, Ns quiet, Ns firstTimeout) {
        Ns deadline = Now() + firstTimeout;
        for (;;) {
            const Ns left = deadline - Now();
            if (left <= 0) break;
            pollfd fd{master_, POLLIN, 0};
            const int n = poll(&fd, 1, static_cast<int>((left + 999'999) / 1'000'000));
            const Ns at = Now();
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            if (!ReadInto(answer, at)) break;
            deadline = at + quiet;
        }
        answer.timedOut = answer.chunks.empty();
    }

    // Reads for `duration`, whatever comes; returns the number of bytes.
    std::size_t Drain(Ns duration, Answer* into = nullptr) {
        Answer scratch;
        Answer& answer = into ? *into : scratch;
        const std::size_t before = answer.bytes.size();
        const Ns end = Now() + duration;
        for (Ns now = Now(); now < end; now = Now()) {
            pollfd fd{master_, POLLIN, 0};
            const int n = poll(&fd, 1, static_cast<int>((end - now + 999'999) / 1'000'000));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) continue;
            if (!ReadInto(answer, Now())) break;
        }
        return answer.bytes.size() - before;
    }

    CpuTime Cpu() const {
        CpuTime cpu;
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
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
        std::ifstream sched("/proc/" + std::to_string(pid_) + "/schedstat");
        double runNs = 0;
        if (sched >> runNs) cpu.runSeconds = runNs / 1e9;
        return cpu;
    }

    // VmHWM of /proc/<pid>/status, in KiB.
    long PeakRssKib() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
        }
        return -1;
    }

    // Waits for the program to end, reading its output; the exit code, or -1.
    int WaitExit(Ns timeout) {
        const Ns end = Now() + timeout;
        while (Now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            Drain(Ms(5));
        }
        return -1;
    }

  private:
    bool ReadInto(Answer& answer, Ns at) {
        char buffer[65536];
        bool any = false;
        for (;;) {
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0) {
                if (!any) answer.chunks.push_back({at, answer.bytes.size()});
                any = true;
                answer.bytes.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            return any || (n < 0 && errno == EAGAIN);
        }
    }

    int master_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    Ns started_ = 0;
};

// ---------------------------------------------------------------------------------------
// What the bytes of an answer are spent on.

enum Part { Text, Sgr, Move, Scroll, Erase, Mode, Control, Other, PartCount };
constexpr std::array<const char*, PartCount> PartNames{"text",  "SGR",  "cursor", "scroll",
                                                       "erase", "mode", "ctl",    "other"};

struct Breakdown {
    std::array<double, PartCount> bytes{};
    std::array<double, PartCount> count{};  // sequences; for text, the runs of text
    void Add(const Breakdown& b) {
        for (int i = 0; i < PartCount; ++i) {
            bytes[i] += b.bytes[i];
            count[i] += b.count[i];
        }
    }
};

Breakdown Classify(std::string_view s) {
    Breakdown b;
    const auto put = [&](Part p, std::size_t n) {
        b.bytes[p] += static_cast<double>(n);
        b.count[p] += 1;
    };
    std::size_t i = 0;
    bool inText = false;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == 0x1b && i + 1 < s.size()) {
            inText = false;
            const char kind = s[i + 1];
            if (kind == '[') {
                std::size_t j = i + 2;
                const bool privateMode = j < s.size() && std::strchr("<=>?", s[j]) != nullptr;
                while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 &&
                       static_cast<unsigned char>(s[j]) <= 0x3F)
                    ++j;
                const char final = j < s.size() ? s[j] : '\0';
                const std::size_t n = j + 1 - i;
                if (final == 'm') {
                    put(Sgr, n);
                } else if (std::strchr("HfGdCDABEF`ae", final) && !privateMode) {
                    put(Move, n);
                } else if (std::strchr("rSTML", final) && !privateMode) {
                    put(Scroll, n);
                } else if (std::strchr("KJXP@", final)) {
                    put(Erase, n);
                } else if (final == 'h' || final == 'l') {
                    put(Mode, n);
                } else {
                    put(Other, n);
                }
                i = j + 1;
            } else if (kind == ']') {
                std::size_t j = i + 2;
                while (j < s.size() && s[j] != '\a' && !(s[j] == '\x1b' && j + 1 < s.size())) ++j;
                j += (j < s.size() && s[j] == '\x1b') ? 2 : 1;
                put(Other, j - i);
                i = j;
            } else if (kind == 'E' || kind == '7' || kind == '8') {
                put(Move, 2);
                i += 2;
            } else if (kind == 'M' || kind == 'D') {
                put(Scroll, 2);
                i += 2;
            } else if (kind == '=' || kind == '>') {
                put(Mode, 2);
                i += 2;
            } else if (kind == '(' || kind == ')') {
                put(Other, 3);
                i += 3;
            } else {
                put(Other, 2);
                i += 2;
            }
        } else if (c < 0x20 || c == 0x7f) {
            inText = false;
            put(Control, 1);
            ++i;
        } else {
            if (!inText) b.count[Text] += 1;
            inText = true;
            b.bytes[Text] += 1;
            ++i;
        }
    }
    return b;
}

std::string Escaped(std::string_view s) {
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0x1b) {
            out += "\\e";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\a') {
            out += "\\a";
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Figures.

struct Series {
    std::vector<double> first;    // ms
    std::vector<double> settled;  // ms
    std::vector<double> bytes;
    std::vector<double> cpuUs;     // the program's CPU time for the key, in microseconds
    std::vector<double> newText;   // the UTF-8 bytes of the lines a move brings in
    std::vector<double> newLines;  // how many of them are not empty
    Breakdown parts;
    int mismatches = 0;  // the screen did not show what the key should show
    int bells = 0;
    int late = 0;  // part of the answer came after a quiet period
    std::string sample;

    std::size_t n() const { return bytes.size(); }
};

double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    // Nearest rank.
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}
double Mean(const std::vector<double>& v) {
    if (v.empty()) return NAN;
    double sum = 0;
    for (const double x : v) sum += x;
    return sum / static_cast<double>(v.size());
}

// What a move brings onto the screen.
struct NewText {
    double bytes = NAN;  // UTF-8, trailing blanks left out, without the indent
    double lines = NAN;  // lines that are not empty
};

struct Idle {
    double cpuPercent = NAN;    // of one core, from schedstat where there is one
    double ticksPercent = NAN;  // the same from utime + stime (10 ms steps)
    std::size_t bytes = 0;      // written while idle
};

struct Results {
    std::map<std::string, Series> keys;
    std::vector<double> firstFrameMs;  // one for each start
    std::map<std::string, Idle> idle;
    long peakRssKib = -1;
    int exitCode = -1;
};

struct Options {
    std::string program;
    std::string samples;
    std::string less = "/usr/bin/less";
    int reps = 200;
    int starts = 20;  // starts for the first frame, besides the measured run's own
    double quietMs = 15;
    double idleSeconds = 5;
    std::string markdown;
    bool idleOnly = false;
    bool dump = false;
};

// ---------------------------------------------------------------------------------------
// Driving a program through its keys.

class Driver {
  public:
    Driver(PtyChild& child, Screen& screen, const Options& options)
        : child_(child), screen_(screen), options_(options) {}

    // Feeds the answer to the screen, passes the terminal's replies on.
    void Show(const Answer& answer) {
        screen_.Feed(answer.bytes);
        const std::string replies = screen_.TakeReplies();
        if (!replies.empty()) child_.Send(replies);
    }

    // Types a key and measures its answer; `expect` checks the settled screen.
    void Key(Series& series, std::string_view bytes, const std::function<bool()>& expect,
             NewText newText = {}) {
        Answer answer;
        const CpuTime cpuBefore = child_.Cpu();
        const Ns sent = child_.Send(bytes);
        child_.Collect(answer, Ms(options_.quietMs), Ms(2000));
        const CpuTime cpuAfter = child_.Cpu();
        Show(answer);
        if (!expect()) {
            // Part of the answer may have come after the quiet period: wait for it, and
            // count it in, so that a split answer shows in the figures.
            Answer more;
            child_.Collect(more, Ms(options_.quietMs), Ms(500));
            if (!more.chunks.empty()) {
                ++series.late;
                for (Chunk c : more.chunks) {
                    c.offset += answer.bytes.size();
                    answer.chunks.push_back(c);
                }
                answer.bytes += more.bytes;
                Show(more);
            }
            if (!expect()) {
                if (series.mismatches++ == 0 && options_.dump) {
                    std::fprintf(stderr, "unexpected screen:\n%s", screen_.Dump().c_str());
                }
            }
        }
        if (answer.timedOut) Fail("no answer to a key:\n" + screen_.Dump());
        if (answer.bytes.find('\a') != std::string::npos) ++series.bells;
        series.first.push_back(static_cast<double>(answer.First() - sent) / 1e6);
        series.settled.push_back(static_cast<double>(answer.Last() - sent) / 1e6);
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
        Answer answer;
        child_.Send(bytes);
        const Ns end = Now() + Ms(3000);
        do {
            Answer part;
            child_.Collect(part, Ms(options_.quietMs), Ms(200));
            Show(part);
            if (expect()) return;
        } while (Now() < end);
        Fail(std::string("the screen never showed ") + what + ":\n" + screen_.Dump());
    }

    // Start to the first chunk after which `complete` holds, in ms.
    double FirstFrame(const std::function<bool()>& complete, const char* what) {
        Answer answer;
        const Ns end = Now() + Ms(5000);
        while (Now() < end) {
            child_.Collect(answer, Ms(options_.quietMs), Ms(200));
            for (std::size_t i = fed_; i < answer.chunks.size(); ++i) {
                const std::size_t from = answer.chunks[i].offset;
                const std::size_t to = i + 1 < answer.chunks.size() ? answer.chunks[i + 1].offset
                                                                    : answer.bytes.size();
                screen_.Feed(std::string_view(answer.bytes).substr(from, to - from));
                if (complete()) {
                    const std::string replies = screen_.TakeReplies();
                    if (!replies.empty()) child_.Send(replies);
                    // The rest of what came is shown too.
                    if (to < answer.bytes.size()) screen_.Feed(answer.bytes.substr(to));
                    fed_ = 0;
                    return static_cast<double>(answer.chunks[i].at - child_.Started()) / 1e6;
                }
            }
            fed_ = answer.chunks.size();
            const std::string replies = screen_.TakeReplies();
            if (!replies.empty()) child_.Send(replies);
        }
        Fail(std::string("no complete first frame (") + what + "):\n" + screen_.Dump());
    }

    Idle IdleFor(double seconds) {
        Idle idle;
        const CpuTime before = child_.Cpu();
        const Ns start = Now();
        idle.bytes = child_.Drain(static_cast<Ns>(seconds * 1e9));
        const double wall = static_cast<double>(Now() - start) / 1e9;
        const CpuTime after = child_.Cpu();
        idle.ticksPercent = 100 * (after.ticksSeconds - before.ticksSeconds) / wall;
        idle.cpuPercent = before.runSeconds >= 0
                              ? 100 * (after.runSeconds - before.runSeconds) / wall
                              : idle.ticksPercent;
        return idle;
    }

  private:
    PtyChild& child_;
    Screen& screen_;
    const Options& options_;
    std::size_t fed_ = 0;
};

const std::vector<std::pair<std::string, std::string>> CommonEnv{
    {"TERM", "xterm-256color"}, {"LC_ALL", "C.UTF-8"}, {"LANG", "C.UTF-8"}};
const std::vector<std::string> CommonUnset{"COLORTERM", "NO_COLOR", "ESCDELAY", "LINES",
                                           "COLUMNS",   "TMUX",     "STY"};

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

using ScreenCheck = std::function<bool(const Screen&)>;
using Env = std::vector<std::pair<std::string, std::string>>;

// Starts the program o.starts times, each on a fresh terminal, and ends it once its first
// frame is complete; the times from start to that frame, in ms.
std::vector<double> FirstFrames(const Options& o, const std::vector<std::string>& argv,
                                const std::string& cwd, const Env& env,
                                const std::vector<std::string>& unset,
                                const ScreenCheck& complete) {
    std::vector<double> times;
    for (int i = 0; i < o.starts; ++i) {
        Screen screen;
        PtyChild child(argv, cwd, env, unset);
        Driver d(child, screen, o);
        times.push_back(d.FirstFrame([&] { return complete(screen); }, "a first frame"));
    }
    return times;
}

// The reader: title, magazine menu, issue 2's article menu, article 7 in the pager.
Results RunReader(const Options& o, const Article& a) {
    Results r;
    const int count = static_cast<int>(a.lines.size());
    const ScreenCheck title = [](const Screen& s) {
        return s.RowHas(1, "Q u i l l m e r e") && s.RowHas(9, "Programming") &&
               s.RowHas(24, "Press any key when ready");
    };
    r.firstFrameMs = FirstFrames(o, {o.program}, o.samples, CommonEnv, CommonUnset, title);
    Screen screen;
    PtyChild child({o.program}, o.samples, CommonEnv, CommonUnset);
    Driver d(child, screen, o);
    r.firstFrameMs.push_back(d.FirstFrame([&] { return title(screen); }, "the title screen"));
    // The title screen's cursor blinks: the host redraws it about twice a second.
    if (!o.idleOnly) r.idle["title screen"] = d.IdleFor(o.idleSeconds);
    const auto magazineMenu = [&] {
        return screen.RowHas(0, "Quillmere Magazine Selection") &&
               screen.RowHas(24, "Return to DOS");
    };
    d.Go(" ", magazineMenu, "the magazine menu");
    r.idle["magazine menu"] = d.IdleFor(o.idleSeconds);

    const auto articleMenu = [&](int selected) {
        return [&screen, selected] {
            return screen.RowHas(3, "Article Selection: " + std::to_string(selected) + " of " +
                                        std::to_string(IssueArticles)) &&
                   screen.RowHas(23, "Magazine Selection Menu");
        };
    };
    if (o.idleOnly) {
        child.Send(KeyEsc);
        r.exitCode = child.WaitExit(Ms(2000));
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
        return [&screen, &a, &top, count] {
            const char* indicator = top == 1 ? "Begin" : top + 23 == count ? "End" : "More";
            return screen.Row(0) == PagerRow(a, top) && screen.Row(23) == PagerRow(a, top + 23) &&
                   screen.RowHas(24, "Esc-Return to menu") && screen.RowHas(24, indicator);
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
    r.peakRssKib = child.PeakRssKib();

    d.Go(KeyEsc, articleMenu(ArticleIndex), "the article menu");
    d.Go(KeyEsc, magazineMenu, "the magazine menu");
    child.Send(KeyEsc);
    r.exitCode = child.WaitExit(Ms(2000));
    return r;
}

// less on the same lines, with a page of 23 lines as the reader's.
Results RunLess(const Options& o, const Article& a, const std::string& file) {
    Results r;
    const int count = static_cast<int>(a.lines.size());
    Screen screen;
    auto env = CommonEnv;
    env.emplace_back("LESSHISTFILE", "-");
    auto unset = CommonUnset;
    for (const char* name :
         {"LESS", "LESSOPEN", "LESSCLOSE", "LESSCHARSET", "LESSKEY", "MORE", "LESS_TERMCAP_mb",
          "LESS_TERMCAP_md", "LESS_TERMCAP_me", "LESS_TERMCAP_so", "LESS_TERMCAP_se",
          "LESS_TERMCAP_us", "LESS_TERMCAP_ue"})
        unset.emplace_back(name);
    const std::vector<std::string> argv{o.less, "-z23", file};
    const ScreenCheck firstPage = [&a](const Screen& s) {
        return s.Row(0) == PagerRow(a, 1) && s.Row(23) == PagerRow(a, 24) && !s.Row(24).empty();
    };
    r.firstFrameMs = FirstFrames(o, argv, "", env, unset, firstPage);
    PtyChild child(argv, "", env, unset);
    Driver d(child, screen, o);

    int top = 1;
    const auto page = [&] {
        return [&screen, &a, &top] {
            return screen.Row(0) == PagerRow(a, top) && screen.Row(23) == PagerRow(a, top + 23) &&
                   !screen.Row(24).empty();
        };
    };
    r.firstFrameMs.push_back(d.FirstFrame(page(), "less's first page"));
    if (o.idleOnly) {
        r.idle["file"] = d.IdleFor(o.idleSeconds);
        child.Send("q");
        r.exitCode = child.WaitExit(Ms(2000));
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
    r.peakRssKib = child.PeakRssKib();
    child.Send("q");
    r.exitCode = child.WaitExit(Ms(2000));
    return r;
}

// ---------------------------------------------------------------------------------------
// Report.

std::string Fmt(const char* format, double value) {
    if (std::isnan(value)) return "—";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
std::string Ratio(double ours, double theirs) {
    if (std::isnan(ours) || std::isnan(theirs) || theirs == 0) return "—";
    return Fmt("%.2f", ours / theirs);
}

const std::vector<std::string> PagerKeys{"Down", "Up", "PgDn", "PgUp", "End", "Home"};
const std::vector<std::string> IdleLevels{"title screen", "magazine menu", "article menu", "pager"};
const std::vector<std::string> MenuKeys{"menu Down", "menu Up", "Enter (menu to pager)",
                                        "Esc (pager to menu)"};

struct Verdict {
    std::string target, figure;
    bool met;
};

class Report {
  public:
    Report(const Options& o, const Results& ours, const Results& less)
        : o_(o), ours_(ours), less_(less) {}

    std::string Markdown() const {
        std::string md;
        if (o_.idleOnly) {
            md += IdleTable();
            return md;
        }
        md += "Per key (" + std::to_string(o_.reps) +
              " of each; times from the key's bytes written to the terminal; settled = the "
              "last byte of the answer):\n\n";
        md +=
            "| Key | bytes ours | bytes less | ratio | first byte ours (median / p99) | "
            "first byte less | settled ours (median / p99) | settled less | ratio of "
            "medians |\n";
        md += "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
        for (const auto& key : PagerKeys) md += KeyRow(key, less_.keys.count(key) != 0);
        for (const auto& key : MenuKeys) md += KeyRow(key, false);
        md += "\nWhole program:\n\n";
        md += "| Figure | ours | less | ratio |\n|---|---:|---:|---:|\n";
        md += "| first complete frame after start, median / slowest of " +
              std::to_string(ours_.firstFrameMs.size()) + " starts (ms) | " +
              Fmt("%.2f", Quantile(ours_.firstFrameMs, 0.5)) + " / " +
              Fmt("%.2f", Quantile(ours_.firstFrameMs, 1)) + " | " +
              Fmt("%.2f", Quantile(less_.firstFrameMs, 0.5)) + " / " +
              Fmt("%.2f", Quantile(less_.firstFrameMs, 1)) + " | " +
              Ratio(Quantile(ours_.firstFrameMs, 0.5), Quantile(less_.firstFrameMs, 0.5)) + " |\n";
        for (const auto& level : IdleLevels) {
            const Idle& idle = ours_.idle.at(level);
            const Idle& theirs = less_.idle.at("file");
            md += std::string("| idle CPU, ") + level + " (% of one core; bytes written) | " +
                  Fmt("%.3f", idle.cpuPercent) + " (" + std::to_string(idle.bytes) + " B) | " +
                  Fmt("%.3f", theirs.cpuPercent) + " (" + std::to_string(theirs.bytes) +
                  " B) | — |\n";
        }
        md += "| peak resident memory, VmHWM (KiB) | " + std::to_string(ours_.peakRssKib) + " | " +
              std::to_string(less_.peakRssKib) + " | " +
              Ratio(static_cast<double>(ours_.peakRssKib), static_cast<double>(less_.peakRssKib)) +
              " |\n";
        md +=
            "\nWhere the bytes go (mean bytes per key, and the number of sequences or runs "
            "of text), and the program's CPU time for a key (/proc/<pid>/schedstat):\n\n";
        md += "| Key | program | CPU per key (µs, median) | total | new text |";
        for (const char* name : PartNames) md += std::string(" ") + name + " |";
        md += "\n|---|---|---:|---:|---:|";
        for (std::size_t i = 0; i < PartNames.size(); ++i) md += "---:|";
        md += "\n";
        for (const auto& key : PagerKeys) {
            md += PartsRow(key, "ours", ours_);
            md += PartsRow(key, "less", less_);
        }
        for (const auto& key : MenuKeys) md += PartsRow(key, "ours", ours_);
        md += "\nTargets:\n\n| Target | figure | met |\n|---|---|---|\n";
        for (const Verdict& v : Verdicts()) {
            md += "| " + v.target + " | " + v.figure + " | " + (v.met ? "met" : "**not met**") +
                  " |\n";
        }
        const std::string notes = Notes();
        if (!notes.empty()) md += "\n" + notes;
        return md;
    }

    std::string IdleTable() const {
        std::string md = "| Idle for " + Fmt("%.0f", o_.idleSeconds) +
                         " s | CPU (% of one core) | CPU from utime+stime (%) | bytes written |\n"
                         "|---|---:|---:|---:|\n";
        const Idle& ours = ours_.idle.at("magazine menu");
        const Idle& less = less_.idle.at("file");
        md += "| quillmere, magazine menu | " + Fmt("%.3f", ours.cpuPercent) + " | " +
              Fmt("%.1f", ours.ticksPercent) + " | " + std::to_string(ours.bytes) + " |\n";
        md += "| less, on the article | " + Fmt("%.3f", less.cpuPercent) + " | " +
              Fmt("%.1f", less.ticksPercent) + " | " + std::to_string(less.bytes) + " |\n";
        return md;
    }

    std::vector<Verdict> Verdicts() const {
        std::vector<Verdict> v;
        for (const char* key : {"Down", "Up"}) {
            const double ours = Mean(S(ours_, key).bytes);
            const double less = Mean(S(less_, key).bytes);
            v.push_back({std::string("bytes per pager ") + key + " at most less's",
                         Fmt("%.0f", ours) + " vs " + Fmt("%.0f", less), ours <= less});
        }
        {
            const Series& s = S(ours_, "PgDn");
            const double ratio = Mean(s.bytes) / Mean(s.newText);
            // The indent of five spaces is not text of the article; with it counted the
            // ratio is given too.
            const double indented = Mean(s.newText) + 5 * Mean(s.newLines);
            v.push_back({"bytes per PgDn at most 1.1 x the new text",
                         Fmt("%.0f", Mean(s.bytes)) + " B for " + Fmt("%.0f", Mean(s.newText)) +
                             " B of text: " + Fmt("%.2f", ratio) + " x (" +
                             Fmt("%.2f", Mean(s.bytes) / indented) + " x with the indent)",
                         ratio <= 1.1});
        }
        auto timedKeys = PagerKeys;
        timedKeys.push_back("Esc (pager to menu)");
        for (const auto& key : timedKeys) {
            const Series& s = S(ours_, key);
            const double median = Quantile(s.settled, 0.5);
            const double p99 = Quantile(s.settled, 0.99);
            const std::string label = key.starts_with("Esc") ? "pager Esc" : "pager " + key;
            v.push_back({label + ": settled under 1 ms median, 5 ms p99",
                         Fmt("%.3f", median) + " / " + Fmt("%.3f", p99) + " ms",
                         median < 1 && p99 < 5});
        }
        const double slowest = Quantile(ours_.firstFrameMs, 1);
        v.push_back({"first complete frame within 20 ms of start",
                     Fmt("%.2f", Quantile(ours_.firstFrameMs, 0.5)) + " ms median, " +
                         Fmt("%.2f", slowest) + " ms slowest",
                     slowest <= 20});
        for (const auto& level : IdleLevels) {
            const double cpu = ours_.idle.at(level).cpuPercent;
            v.push_back({std::string("idle CPU under 0.5 % in the ") + level,
                         Fmt("%.3f", cpu) + " %", cpu < 0.5});
        }
        v.push_back(
            {"peak resident memory at most less's",
             std::to_string(ours_.peakRssKib) + " vs " + std::to_string(less_.peakRssKib) + " KiB",
             ours_.peakRssKib <= less_.peakRssKib});
        return v;
    }

  private:
    static const Series& S(const Results& r, const std::string& key) {
        static const Series none;
        const auto it = r.keys.find(key);
        return it == r.keys.end() ? none : it->second;
    }
    std::string Times(const Series& s, const std::vector<double> Series::*field) const {
        return Fmt("%.3f", Quantile(s.*field, 0.5)) + " / " + Fmt("%.3f", Quantile(s.*field, 0.99));
    }
    std::string KeyRow(const std::string& key, bool withLess) const {
        const Series& ours = S(ours_, key);
        const Series& less = S(less_, key);
        std::string name = key;
        if (withLess) {
            static const std::map<std::string, std::string> lessKey{
                {"Down", "j"}, {"Up", "k"},  {"PgDn", "Space"},
                {"PgUp", "b"}, {"End", "G"}, {"Home", "g"}};
            name += " (less " + lessKey.at(key) + ")";
        }
        std::string row = "| " + name + " | " + Fmt("%.0f", Mean(ours.bytes)) + " | ";
        if (!withLess)
            return row + "— | — | " + Times(ours, &Series::first) + " ms | — | " +
                   Times(ours, &Series::settled) + " ms | — | — |\n";
        return row + Fmt("%.0f", Mean(less.bytes)) + " | " +
               Ratio(Mean(ours.bytes), Mean(less.bytes)) + " | " + Times(ours, &Series::first) +
               " ms | " + Times(less, &Series::first) + " ms | " + Times(ours, &Series::settled) +
               " ms | " + Times(less, &Series::settled) + " ms | " +
               Ratio(Quantile(ours.settled, 0.5), Quantile(less.settled, 0.5)) + " |\n";
    }
    std::string PartsRow(const std::string& key, const char* who, const Results& r) const {
        const Series& s = S(r, key);
        if (s.n() == 0) return "";
        const double n = static_cast<double>(s.n());
        std::string row = "| " + key + " | " + who + " | " + Fmt("%.0f", Quantile(s.cpuUs, 0.5)) +
                          " | " + Fmt("%.0f", Mean(s.bytes)) + " | " +
                          Fmt("%.0f", Mean(s.newText)) + " |";
        for (int i = 0; i < PartCount; ++i) {
            row += " " + Fmt("%.0f", s.parts.bytes[i] / n) + " (" +
                   Fmt("%.1f", s.parts.count[i] / n) + ") |";
        }
        return row + "\n";
    }
    std::string Notes() const {
        std::string notes;
        for (const auto* r : {&ours_, &less_}) {
            const char* who = r == &ours_ ? "quillmere" : "less";
            for (const auto& [key, s] : r->keys) {
                if (s.mismatches || s.bells || s.late) {
                    notes += std::string("- ") + who + " " + key + ": " +
                             std::to_string(s.mismatches) + " wrong screens, " +
                             std::to_string(s.late) + " answers split by a pause, " +
                             std::to_string(s.bells) + " bells\n";
                }
            }
        }
        if (ours_.exitCode != 0) {
            notes += "- quillmere ended with exit code " + std::to_string(ours_.exitCode) + "\n";
        }
        return notes;
    }

    const Options& o_;
    const Results& ours_;
    const Results& less_;
};

std::string WriteLessFile(const Article& a) {
    char path[] = "/tmp/qm-keybench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) Fail("cannot create a temporary file");
    std::string text;
    for (int line = 1; line <= static_cast<int>(a.lines.size()); ++line) {
        text += PagerRow(a, line) + "\n";
    }
    const ssize_t n = write(fd, text.data(), text.size());
    close(fd);
    if (n != static_cast<ssize_t>(text.size())) Fail("cannot write the file for less");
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

int main(int argc, char** argv) {
    try {
        signal(SIGPIPE, SIG_IGN);
        const Options o = Parse(argc, argv);
        const Article article = ReadArticle(o.samples + "/QLM-02.TXT");
        const std::string lessFile = WriteLessFile(article);
        struct Remove {
            std::string path;
            ~Remove() { unlink(path.c_str()); }
        } remove{lessFile};

        std::fprintf(stderr, "keybench: quillmere...\n");
        const Results ours = RunReader(o, article);
        std::fprintf(stderr, "keybench: less...\n");
        const Results less = RunLess(o, article, lessFile);

        const Report report(o, ours, less);
        const std::string md = report.Markdown();
        std::fwrite(md.data(), 1, md.size(), stdout);
        if (o.dump) {
            std::printf("\nFirst answer of each key:\n");
            for (const auto* r : {&ours, &less}) {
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
