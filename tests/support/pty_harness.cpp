// The pseudo-terminal harness: the child on its pty, libvterm's screen, bounded waits.
#include "support/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>

#include "platform/write_all.h"

// Runs a program on a pseudo-terminal of its own and lets a test type to it, wait on it and look
// at its screen. The constructor opens the pty and forks; from then on output moves only while a
// caller pumps or reads, since no reader runs in the background. Bytes read from the master are
// logged and fed to the terminal emulator, whose replies go back through the same master. The
// waits alternate between a check, a look at whether the child has ended and a short pump. Rows
// and columns count from 1 for callers and from 0 inside the emulator.
extern char** environ;

namespace qm::e2e {

namespace {

std::runtime_error SystemError(const char* what) {
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// The deadline is fixed once, so a run of interrupting signals cannot stretch the wait beyond the
// time asked for.
int PollRetry(pollfd* fds, nfds_t n, int timeout_ms) {
    const auto deadline = Clock::now() + milliseconds(timeout_ms);
    for (;;) {
        const int r = poll(fds, n, timeout_ms);
        if (r >= 0 || errno != EINTR) return r;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        timeout_ms = static_cast<int>(std::max<long long>(0, left));
    }
}

// Clamped because poll takes a negative timeout as "wait for ever", and because the result has to
// fit an int.
int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1'000'000));
}

// Inherited settings that would change how a program treats its terminal are dropped, as are names
// about to be set, so an inherited value cannot shadow the new one. A name in both env_unset and
// env_set ends up set.
std::vector<std::string> BuildEnvironment(const PtyOptions& o) {
    std::set<std::string> drop = {"TERM", "COLORTERM", "NO_COLOR", "ESCDELAY", "LINES", "COLUMNS"};
    drop.insert(o.env_unset.begin(), o.env_unset.end());
    for (const auto& [name, value] : o.env_set) drop.insert(name);
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (drop.count(name) == 0) env.push_back(entry);
    }
    if (!o.term.empty()) env.push_back("TERM=" + o.term);
    if (o.colorterm) env.push_back("COLORTERM=" + *o.colorterm);
    for (const auto& [name, value] : o.env_set) env.push_back(name + "=" + value);
    return env;
}

}  // namespace

std::string ToString(const Rgb& c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", c.r, c.g, c.b);
    return buf;
}

std::string ToString(const ExitStatus& s) {
    if (s.timed_out) return "still running";
    if (s.signaled) return "killed by signal " + std::to_string(s.signal);
    if (s.exited) return "exit code " + std::to_string(s.code);
    return "unknown";
}

// The emulator's answers to the program's queries go back as a terminal sends them.
void PtyProgram::Answer(std::string_view reply) {
    // Swallows only replies of the form ESC [ ? ... c, the device attributes, to act as a terminal
    // that stays silent on that query. The keyboard reply ends in 'u' and still goes out.
    if (!options_.answer_attributes && reply.starts_with("\x1b[?") && reply.ends_with('c')) return;
    // A full input queue drops the answer, as a busy terminal might: no wait for room.
    if (master_) (void)platform::WriteAll(master_.get(), reply, 0);
}

// The sizes are read from options_ because the parameter has been moved from, so options_ has to
// be declared ahead of cols_, rows_ and term_ in the class.
PtyProgram::PtyProgram(PtyOptions options)
    : options_(std::move(options)),
      cols_(options_.cols),
      rows_(options_.rows),
      term_(options_.cols, options_.rows, test::Wrap::On) {
    term_.OnReply([this](std::string_view reply) { Answer(reply); });
    // Everything the child needs is built before fork: the child only calls
    // async-signal-safe functions.
    std::vector<std::string> env = BuildEnvironment(options_);
    // These pointers lead into the strings of env, and those of argv into args: neither vector may
    // change between here and execve. Both arrays end in the null pointer that execve looks for.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {options_.program};
    args.insert(args.end(), options_.args.begin(), options_.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Passed to openpty so that the right size is in place before the program can first ask for
    // it.
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols_);
    ws.ws_row = static_cast<unsigned short>(rows_);
    // Processes that a shell under test starts are handed to this process, not to init,
    // when the shell ends, so that the destructor can collect them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) throw SystemError("openpty");
    master_.Reset(master);
    // Kept open in the parent after the fork: ModesNow reads the modes through it, and while it is
    // open the master does not report a hang-up when the child ends.
    slave_.Reset(slave);
    // The exec closes the child's copies of both descriptors. The ones dup2 puts on 0 to 2 do not
    // inherit the flag and stay open.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    // Without this the read loops, which run until nothing is left, would block instead of ending
    // with EAGAIN.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // Taken before the fork, so the program cannot have touched the modes yet; ModesDiff compares
    // against this.
    if (tcgetattr(slave, &modes_before_) != 0) throw SystemError("tcgetattr");

    int err_pipe[2] = {-1, -1};
    // Closes the parent's write end when the constructor returns. If it stayed open, the read end
    // would never see the end of the child's stderr.
    platform::UniqueFd err_write;
    if (options_.capture_stderr) {
        if (pipe2(err_pipe, O_CLOEXEC) != 0) throw SystemError("pipe2");
        stderr_fd_.Reset(err_pipe[0]);
        err_write.Reset(err_pipe[1]);
        fcntl(err_pipe[0], F_SETFL, fcntl(err_pipe[0], F_GETFL) | O_NONBLOCK);
    }

    const char* cwd = options_.cwd.empty() ? nullptr : options_.cwd.c_str();
    const char* stdin_path = options_.stdin_path.empty() ? nullptr : options_.stdin_path.c_str();
    const char* stdout_path = options_.stdout_path.empty() ? nullptr : options_.stdout_path.c_str();
    started_ = Clock::now();
    pid_ = fork();
    if (pid_ < 0) throw SystemError("fork");
    if (pid_ == 0) {
        // Must precede TIOCSCTTY, as only a session leader can take a controlling terminal. It
        // also makes the child's pid its group's number, which the destructor relies on to kill
        // the group.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        int in = slave;
        if (stdin_path != nullptr) {
            in = open(stdin_path, O_RDONLY);
            // _exit skips the exit handlers and the buffered output copied from the parent by
            // fork. Status 126 marks a failed setup here, 127 a failed exec.
            if (in < 0) _exit(126);
        }
        int out = slave;
        if (stdout_path != nullptr) {
            out = open(stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0) _exit(126);
        }
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err_pipe[1] >= 0 ? err_pipe[1] : slave, STDERR_FILENO);
        if (cwd != nullptr && chdir(cwd) != 0) _exit(126);
        // Ignored signals and the blocked mask survive exec: give the program a clean start.
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
        // Has to follow the loop, which would put SIGPIPE back to its default.
        if (options_.ignore_sigpipe) signal(SIGPIPE, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // execve does not search PATH, so options_.program must be a path, either absolute or
        // valid from the directory just entered.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

// The foreground job is looked up and killed first, while the master is still open to ask and the
// shell has not yet been ended.
PtyProgram::~PtyProgram() {
    // A job that a shell in the session started runs in a group of its own; the terminal
    // knows it as its foreground group. Only processes of this pty's session are in it.
    pid_t job = -1;
    if (master_) {
        const pid_t group = tcgetpgrp(master_.get());
        if (group > 0 && group != pid_ && group != getpgrp() && kill(-group, SIGKILL) == 0)
            job = group;
    }
    if (pid_ > 0 && !reaped_) {
        // The child leads its own session and process group: end the whole group.
        if (kill(-pid_, SIGKILL) != 0) kill(pid_, SIGKILL);
        Reap(0);
    }
    // The job's processes were handed to this process (a subreaper) when their parent
    // ended: collect them so they do not stay behind as zombies.
    for (int tries = 0; job > 0 && tries < 200;) {
        const pid_t r = waitpid(-job, nullptr, WNOHANG);
        if (r > 0) continue;
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;  // none left
        usleep(5000);
        ++tries;
    }
}

// With flags 0 this blocks until the child ends; with WNOHANG it returns at once and leaves
// reaped_ false while the child runs. Once reaped_ is set, pid_ must not be signalled or waited
// for, as the system may give the number to another process.
void PtyProgram::Reap(int flags) {
    if (reaped_ || pid_ <= 0) return;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, flags);
        if (r == pid_) {
            reaped_ = true;
            wait_status_ = status;
            return;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno == ECHILD) reaped_ = true;  // nothing left to wait for
        return;
    }
}

bool PtyProgram::Running() {
    Reap(WNOHANG);
    return !reaped_;
}

// Follows the output byte by byte and returns true only on the 'u' that completes ESC [ ? u.
// States: 0 outside a sequence, 1 after ESC, 2 inside ESC [. The state lives in members, so a
// sequence split between two reads is still recognised. Pushes, pops and changes of the keyboard
// flags are applied on the way.
bool PtyProgram::KeyboardQueryEnds(char c) {
    switch (csi_state_) {
        case 0:
            if (c == '\x1b') csi_state_ = 1;
            return false;
        case 1:
            csi_state_ = c == '[' ? 2 : c == '\x1b' ? 1 : 0;
            csi_.clear();
            return false;
        default:
            break;
    }
    // Collects parameter and intermediate bytes. A sequence longer than 32 of them is abandoned:
    // the next byte falls through and resets the state.
    if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x3F &&
        csi_.size() < 32) {
        csi_ += c;
        return false;
    }
    csi_state_ = c == '\x1b' ? 1 : 0;
    if (c != 'u' || csi_.empty()) return false;
    const char kind = csi_[0];
    const int value = csi_.size() > 1 ? std::atoi(csi_.c_str() + 1) : 0;
    if (kind == '?') return csi_.size() == 1;
    if (kind == '>') {
        if (keyboard_.size() < 16) keyboard_.push_back(value);
    } else if (kind == '<') {
        // A missing or zero count pops one entry, and popping stops at an empty stack.
        for (int i = 0; i < std::max(value, 1) && !keyboard_.empty(); ++i) keyboard_.pop_back();
    } else if (kind == '=') {
        const std::size_t semi = csi_.find(';');
        const int mode = semi == std::string::npos ? 1 : std::atoi(csi_.c_str() + semi + 1);
        if (keyboard_.empty()) keyboard_.push_back(0);
        int& flags = keyboard_.back();
        // Mode 2 adds bits, 3 clears them, anything else replaces. From flags 1, "=4;2u" gives 5,
        // then "=1;3u" gives 4, then "=8u" gives 8.
        flags = mode == 2 ? (flags | value) : mode == 3 ? (flags & ~value) : value;
    }
    return false;
}

void PtyProgram::Feed(const char* data, std::size_t n) {
    raw_.append(data, n);
    if (!options_.keyboard_protocol) {
        term_.Feed(std::string_view(data, n));
        return;
    }
    // The answer to the query goes out before the emulator sees what follows it.
    std::size_t from = 0;
    // Feeding up to and including the query first also keeps replies in order: those to earlier
    // queries leave before this answer, those to later ones after it.
    for (std::size_t i = 0; i < n; ++i) {
        if (!KeyboardQueryEnds(data[i])) continue;
        term_.Feed(std::string_view(data + from, i + 1 - from));
        from = i + 1;
        Answer("\x1b[?" + std::to_string(KeyboardFlags()) + "u");
    }
    term_.Feed(std::string_view(data + from, n - from));
}

// The binary search works because offsets ascend, each being the length of raw_ when its chunk
// began. With chunks at 0, 100 and 250, mark 120 yields only the one at 250; the chunk that mark
// falls inside is left out.
std::vector<OutputChunk> PtyProgram::ChunksSince(std::size_t mark) const {
    const auto first = std::lower_bound(
        chunks_.begin(), chunks_.end(), mark,
        [](const OutputChunk& c, std::size_t offset) { return c.offset < offset; });
    return {first, chunks_.end()};
}

bool PtyProgram::ReadAvailable(Clock::time_point at) {
    bool any = false;
    char buf[65536];
    while (master_) {
        const ssize_t n = read(master_.get(), buf, sizeof buf);
        if (n > 0) {
            // One entry per call, however many reads follow, recorded before Feed lengthens raw_
            // so that the offset is the chunk's first byte.
            if (!any) chunks_.push_back({at, raw_.size()});
            Feed(buf, static_cast<std::size_t>(n));
            any = true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EAGAIN: nothing more now; EIO: no slave left
        }
    }
    while (stderr_fd_) {
        const ssize_t n = read(stderr_fd_.get(), buf, sizeof buf);
        if (n > 0) {
            stderr_.append(buf, static_cast<std::size_t>(n));
            any = true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // At end of file the descriptor is dropped, otherwise poll would keep reporting it
            // ready and the waits would spin. EAGAIN leaves it open.
            if (n == 0) stderr_fd_.Reset();
            break;
        }
    }
    return any;
}

// True only when bytes arrived on the pty or on stderr. With neither descriptor left it sleeps the
// time away, so callers' loops do not run hot.
bool PtyProgram::PumpFor(milliseconds wait) {
    pollfd fds[2];
    nfds_t n = 0;
    if (master_) fds[n++] = {master_.get(), POLLIN, 0};
    if (stderr_fd_) fds[n++] = {stderr_fd_.get(), POLLIN, 0};
    if (n == 0) {
        if (wait.count() > 0) usleep(static_cast<useconds_t>(wait.count()) * 1000);
        return false;
    }
    const int r = PollRetry(fds, n, static_cast<int>(wait.count()));
    if (r <= 0) return false;
    return ReadAvailable(Clock::now());
}

// Makes a single read of at most 4096 bytes and never waits, so a test can take output slowly and
// let the rest back up in the pty. Returns 0 when nothing is there.
std::size_t PtyProgram::ReadSome(std::size_t max_bytes) {
    char buf[4096];
    const std::size_t want = std::min(max_bytes, sizeof buf);
    if (!master_ || want == 0) return 0;
    for (;;) {
        const ssize_t n = read(master_.get(), buf, want);
        if (n > 0) {
            chunks_.push_back({Clock::now(), raw_.size()});
            Feed(buf, static_cast<std::size_t>(n));
            return static_cast<std::size_t>(n);
        }
        if (n < 0 && errno == EINTR) continue;
        return 0;
    }
}

// After the program has ended its last output may still be on its way through the pty.
void PtyProgram::Drain() {
    while (PumpFor(milliseconds(50))) {
    }
}

// Writes may be partial, so the sent part is cut off and the rest retried. After false, some of
// the bytes may already have reached the program.
bool PtyProgram::Send(std::string_view bytes, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!bytes.empty()) {
        if (!master_) return false;
        const ssize_t n = write(master_.get(), bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        // The program's input queue is full: read its output while it catches up.
        if (Clock::now() >= deadline) return false;
        pollfd fd = {master_.get(), POLLIN | POLLOUT, 0};
        if (PollRetry(&fd, 1, std::min(MsLeft(deadline), 20)) > 0 && (fd.revents & POLLIN))
            ReadAvailable(Clock::now());
    }
    return true;
}

void PtyProgram::Resize(int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
    // The emulator changes size before the program is told, so the repaint is drawn at the new
    // size. Output still unread in the pty is drawn at that size too.
    term_.Resize(cols, rows);
    if (master_) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_.get(), TIOCSWINSZ, &ws);
    }
}

void PtyProgram::Signal(int sig) {
    if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

pid_t PtyProgram::SignalForeground(int sig) {
    if (!master_) return -1;
    const pid_t group = tcgetpgrp(master_.get());  // the master may ask for the slave's group
    if (group <= 0) return -1;
    kill(-group, sig);
    return group;
}

// Both ends go, which hangs up the terminal for the program. Afterwards Send returns false,
// ModesNow returns nothing and pumping serves only stderr.
void PtyProgram::CloseMaster() {
    master_.Reset();
    slave_.Reset();
}

// The condition is tested before the deadline, so a zero timeout still gives one look. The 20 ms
// slices let Running notice an exit that wakes no poll; the condition then gets a last try on the
// drained output.
bool PtyProgram::WaitFor(const Predicate& pred, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (pred(*this)) return true;
        if (!Running()) {
            Drain();
            return pred(*this);
        }
        if (Clock::now() >= deadline) return false;
        PumpFor(milliseconds(std::min(MsLeft(deadline), 20)));
    }
}

bool PtyProgram::WaitForText(std::string_view text, milliseconds timeout) {
    const std::string wanted(text);
    return WaitFor([&](const PtyProgram& p) { return p.ScreenContains(wanted); }, timeout);
}

bool PtyProgram::WaitForRow(int row, std::string_view text, milliseconds timeout) {
    const std::string wanted(text);
    return WaitFor(
        [&](const PtyProgram& p) {
            // An out-of-range row reads as empty text, in which an empty `text` would be found;
            // the range test makes the wait fail instead.
            return row >= 1 && row <= p.Rows() && p.Row(row).find(wanted) != std::string::npos;
        },
        timeout);
}

// Bytes on stderr restart the quiet period as well as screen output. A program that has ended
// counts as settled.
bool PtyProgram::WaitSettled(milliseconds quiet, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    auto last = Clock::now();
    for (;;) {
        if (!Running()) {
            Drain();
            return true;
        }
        const auto now = Clock::now();
        if (now - last >= quiet) return true;
        if (now >= deadline) return false;
        const auto quiet_left = std::chrono::duration_cast<milliseconds>(quiet - (now - last));
        // The cast rounds down, so one is added: with 4.6 ms of quiet left it waits 5 ms, not 4,
        // and does not wake just short of the mark.
        const int wait = std::min<int>(MsLeft(deadline), static_cast<int>(quiet_left.count()) + 1);
        if (PumpFor(milliseconds(std::min(wait, 20)))) last = Clock::now();
    }
}

// Pumps while waiting, as a program blocked on a full pty could otherwise never reach its exit.
ExitStatus PtyProgram::WaitExit(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Running()) {
        if (Clock::now() >= deadline) {
            ExitStatus s;
            s.timed_out = true;
            return s;
        }
        PumpFor(milliseconds(std::min(MsLeft(deadline), 10)));
    }
    Drain();
    ExitStatus s;
    if (WIFEXITED(wait_status_)) {
        s.exited = true;
        s.code = WEXITSTATUS(wait_status_);
    } else if (WIFSIGNALED(wait_status_)) {
        s.signaled = true;
        s.signal = WTERMSIG(wait_status_);
    }
    return s;
}

std::string PtyProgram::Row(int row) const {
    return Text(1, row, cols_);
}

std::string PtyProgram::Text(int col, int row, int width) const {
    if (row < 1 || row > rows_) return {};
    // Cuts the span to the screen on both sides. Column -1 with width 5 gives columns 1 to 3; on
    // 80 columns, column 78 with width 10 gives 78 to 80.
    const int from = std::max(col, 1) - 1;
    return term_.Text(row - 1, from, std::min(col - 1 + width, cols_) - from);
}

std::string PtyProgram::Screen() const {
    std::string out;
    for (int r = 1; r <= rows_; ++r) {
        char label[16];
        std::snprintf(label, sizeof label, "%2d|", r);
        out += label;
        out += Row(r);
        out += "|\n";
    }
    return out;
}

// Searches each row by itself, so text that wraps onto the next row is not found.
bool PtyProgram::ScreenContains(std::string_view text) const {
    for (int r = 1; r <= rows_; ++r)
        if (Row(r).find(text) != std::string::npos) return true;
    return false;
}

// Outside the screen the result is a default Cell. The palette indexes are filled in only for
// indexed colours, while fg and bg hold the shown colour in either case.
Cell PtyProgram::CellAt(int col, int row) const {
    Cell out;
    if (col < 1 || col > cols_ || row < 1 || row > rows_) return out;
    const test::TermCell cell = term_.At(row - 1, col - 1);
    const auto rgb = [](uint32_t c) {
        return Rgb{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                   static_cast<uint8_t>(c)};
    };
    out.ch = cell.ch;
    out.bold = cell.bold;
    out.underline = cell.underline;
    out.reverse = cell.reverse;
    out.blink = cell.blink;
    out.fg_default = cell.fgDefault;
    out.bg_default = cell.bgDefault;
    if (cell.fgIndexed) out.fg_index = cell.fgIndex;
    if (cell.bgIndexed) out.bg_index = cell.bgIndex;
    out.fg = rgb(cell.fgShown);
    out.bg = rgb(cell.bgShown);
    return out;
}

// Column first, then row.
std::pair<int, int> PtyProgram::CursorPos() const {
    return {term_.CursorCol() + 1, term_.CursorRow() + 1};
}

std::optional<termios> PtyProgram::ModesNow() const {
    termios t{};
    if (!slave_ || tcgetattr(slave_.get(), &t) != 0) return std::nullopt;
    return t;
}

// Empty when nothing compared has changed. Of the control characters only VMIN and VTIME are
// compared, so a changed interrupt key, say, does not show.
std::string PtyProgram::ModesDiff(const termios& now) const {
    std::string out;
    const auto field = [&](const char* name, unsigned long before, unsigned long after) {
        if (before == after) return;
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s %#lx -> %#lx; ", name, before, after);
        out += buf;
    };
    const termios& b = modes_before_;
    field("c_iflag", b.c_iflag, now.c_iflag);
    field("c_oflag", b.c_oflag, now.c_oflag);
    field("c_cflag", b.c_cflag, now.c_cflag);
    field("c_lflag", b.c_lflag, now.c_lflag);
    field("VMIN", b.c_cc[VMIN], now.c_cc[VMIN]);
    field("VTIME", b.c_cc[VTIME], now.c_cc[VTIME]);
    return out;
}

}  // namespace qm::e2e
