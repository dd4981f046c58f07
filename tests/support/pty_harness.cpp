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
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>

extern char** environ;

namespace qm::e2e {

namespace {

using Clock = std::chrono::steady_clock;

std::runtime_error SystemError(const char* what) {
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void AppendUtf8(std::string& out, char32_t c) {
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

int PollRetry(pollfd* fds, nfds_t n, int timeout_ms) {
    const auto deadline = Clock::now() + milliseconds(timeout_ms);
    for (;;) {
        const int r = poll(fds, n, timeout_ms);
        if (r >= 0 || errno != EINTR) return r;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        timeout_ms = static_cast<int>(std::max<long long>(0, left));
    }
}

int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1'000'000));
}

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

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

struct PtyProgram::Callbacks {
    static int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
        auto* self = static_cast<PtyProgram*>(user);
        switch (prop) {
            case VTERM_PROP_CURSORVISIBLE:
                self->cursor_visible_ = val->boolean != 0;
                break;
            case VTERM_PROP_ALTSCREEN:
                self->alt_screen_ = val->boolean != 0;
                break;
            case VTERM_PROP_TITLE:
                self->title_ = val->string != nullptr ? val->string : "";
                break;
            default:
                break;
        }
        return 1;
    }
    static int Bell(void* user) {
        ++static_cast<PtyProgram*>(user)->bells_;
        return 1;
    }
    // The emulator's answers to the program's queries go back as a terminal sends them.
    static void Output(const char* s, size_t len, void* user) {
        auto* self = static_cast<PtyProgram*>(user);
        while (len > 0 && self->master_ >= 0) {
            const ssize_t n = write(self->master_, s, len);
            if (n > 0) {
                s += n;
                len -= static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;  // a full input queue drops the answer, as a busy terminal might
            }
        }
    }
};

PtyProgram::PtyProgram(PtyOptions options)
    : options_(std::move(options)), cols_(options_.cols), rows_(options_.rows) {
    // Everything the child needs is built before fork: the child only calls
    // async-signal-safe functions.
    std::vector<std::string> env = BuildEnvironment(options_);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {options_.program};
    args.insert(args.end(), options_.args.begin(), options_.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols_);
    ws.ws_row = static_cast<unsigned short>(rows_);
    // Processes that a shell under test starts are handed to this process, not to init,
    // when the shell ends, so that the destructor can collect them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw SystemError("openpty");
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (tcgetattr(slave_, &modes_before_) != 0) throw SystemError("tcgetattr");

    int err_pipe[2] = {-1, -1};
    if (options_.capture_stderr) {
        if (pipe2(err_pipe, O_CLOEXEC) != 0) throw SystemError("pipe2");
        stderr_fd_ = err_pipe[0];
        fcntl(stderr_fd_, F_SETFL, fcntl(stderr_fd_, F_GETFL) | O_NONBLOCK);
    }

    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &Callbacks::Output, this);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks screen_callbacks = [] {
        VTermScreenCallbacks cb{};
        cb.settermprop = &Callbacks::SetTermProp;
        cb.bell = &Callbacks::Bell;
        return cb;
    }();
    vterm_screen_set_callbacks(screen_, &screen_callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);

    const char* cwd = options_.cwd.empty() ? nullptr : options_.cwd.c_str();
    const char* stdin_path = options_.stdin_path.empty() ? nullptr : options_.stdin_path.c_str();
    const char* stdout_path = options_.stdout_path.empty() ? nullptr : options_.stdout_path.c_str();
    pid_ = fork();
    if (pid_ < 0) throw SystemError("fork");
    if (pid_ == 0) {
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        int in = slave_;
        if (stdin_path != nullptr) {
            in = open(stdin_path, O_RDONLY);
            if (in < 0) _exit(126);
        }
        int out = slave_;
        if (stdout_path != nullptr) {
            out = open(stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0) _exit(126);
        }
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err_pipe[1] >= 0 ? err_pipe[1] : slave_, STDERR_FILENO);
        if (cwd != nullptr && chdir(cwd) != 0) _exit(126);
        // Ignored signals and the blocked mask survive exec: give the program a clean start.
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (err_pipe[1] >= 0) close(err_pipe[1]);
}

PtyProgram::~PtyProgram() {
    // A job that a shell in the session started runs in a group of its own; the terminal
    // knows it as its foreground group. Only processes of this pty's session are in it.
    pid_t job = -1;
    if (master_ >= 0) {
        const pid_t group = tcgetpgrp(master_);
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
    CloseFd(master_);
    CloseFd(slave_);
    CloseFd(stderr_fd_);
    if (vt_ != nullptr) vterm_free(vt_);
}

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

void PtyProgram::Feed(const char* data, std::size_t n) {
    raw_.append(data, n);
    vterm_input_write(vt_, data, n);
}

bool PtyProgram::ReadAvailable() {
    bool any = false;
    char buf[65536];
    while (master_ >= 0) {
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            Feed(buf, static_cast<std::size_t>(n));
            any = true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EAGAIN: nothing more now; EIO: no slave left
        }
    }
    while (stderr_fd_ >= 0) {
        const ssize_t n = read(stderr_fd_, buf, sizeof buf);
        if (n > 0) {
            stderr_.append(buf, static_cast<std::size_t>(n));
            any = true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n == 0) CloseFd(stderr_fd_);
            break;
        }
    }
    return any;
}

bool PtyProgram::PumpFor(milliseconds wait) {
    pollfd fds[2];
    nfds_t n = 0;
    if (master_ >= 0) fds[n++] = {master_, POLLIN, 0};
    if (stderr_fd_ >= 0) fds[n++] = {stderr_fd_, POLLIN, 0};
    if (n == 0) {
        if (wait.count() > 0) usleep(static_cast<useconds_t>(wait.count()) * 1000);
        return false;
    }
    const int r = PollRetry(fds, n, static_cast<int>(wait.count()));
    if (r <= 0) return false;
    return ReadAvailable();
}

std::size_t PtyProgram::ReadSome(std::size_t max_bytes) {
    char buf[4096];
    const std::size_t want = std::min(max_bytes, sizeof buf);
    if (master_ < 0 || want == 0) return 0;
    for (;;) {
        const ssize_t n = read(master_, buf, want);
        if (n > 0) {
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

bool PtyProgram::Send(std::string_view bytes, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!bytes.empty()) {
        if (master_ < 0) return false;
        const ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        // The program's input queue is full: read its output while it catches up.
        if (Clock::now() >= deadline) return false;
        pollfd fd = {master_, POLLIN | POLLOUT, 0};
        if (PollRetry(&fd, 1, std::min(MsLeft(deadline), 20)) > 0 && (fd.revents & POLLIN))
            ReadAvailable();
    }
    return true;
}

void PtyProgram::Resize(int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
    vterm_set_size(vt_, rows, cols);
    if (master_ >= 0) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &ws);
    }
}

void PtyProgram::Signal(int sig) {
    if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

pid_t PtyProgram::SignalForeground(int sig) {
    if (master_ < 0) return -1;
    const pid_t group = tcgetpgrp(master_);  // the master may ask for the slave's group
    if (group <= 0) return -1;
    kill(-group, sig);
    return group;
}

void PtyProgram::CloseMaster() {
    CloseFd(master_);
    CloseFd(slave_);
}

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
            return row >= 1 && row <= p.Rows() && p.Row(row).find(wanted) != std::string::npos;
        },
        timeout);
}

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
        const int wait = std::min<int>(MsLeft(deadline), static_cast<int>(quiet_left.count()) + 1);
        if (PumpFor(milliseconds(std::min(wait, 20)))) last = Clock::now();
    }
}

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
    std::string out;
    if (row < 1 || row > rows_) return out;
    for (int c = std::max(col, 1) - 1; c < std::min(col - 1 + width, cols_); ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{row - 1, c}, &cell);
        if (cell.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide glyph
        if (cell.chars[0] == 0) {
            out += ' ';
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
            AppendUtf8(out, cell.chars[i]);
    }
    return out;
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

bool PtyProgram::ScreenContains(std::string_view text) const {
    for (int r = 1; r <= rows_; ++r)
        if (Row(r).find(text) != std::string::npos) return true;
    return false;
}

Cell PtyProgram::CellAt(int col, int row) const {
    Cell out;
    if (col < 1 || col > cols_ || row < 1 || row > rows_) return out;
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    out.ch = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    out.bold = cell.attrs.bold != 0;
    out.underline = cell.attrs.underline != 0;
    out.reverse = cell.attrs.reverse != 0;
    out.blink = cell.attrs.blink != 0;
    out.fg_default = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg);
    out.bg_default = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
    if (VTERM_COLOR_IS_INDEXED(&cell.fg)) out.fg_index = cell.fg.indexed.idx;
    if (VTERM_COLOR_IS_INDEXED(&cell.bg)) out.bg_index = cell.bg.indexed.idx;
    VTermColor fg = cell.fg;
    VTermColor bg = cell.bg;
    vterm_screen_convert_color_to_rgb(screen_, &fg);
    vterm_screen_convert_color_to_rgb(screen_, &bg);
    out.fg = {fg.rgb.red, fg.rgb.green, fg.rgb.blue};
    out.bg = {bg.rgb.red, bg.rgb.green, bg.rgb.blue};
    return out;
}

std::pair<int, int> PtyProgram::CursorPos() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.col + 1, pos.row + 1};
}

std::optional<termios> PtyProgram::ModesNow() const {
    termios t{};
    if (slave_ < 0 || tcgetattr(slave_, &t) != 0) return std::nullopt;
    return t;
}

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
