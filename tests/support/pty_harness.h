// Runs a program on a fresh pseudo-terminal and shows its output through libvterm, the way
// a user's terminal would show it. Every wait is bounded; the child is killed when the
// harness goes away. Every read of the program's output is time-stamped, so that the
// benchmarks measure with the same harness the tests check with.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"
#include "support/vterm_screen.h"

namespace qm::e2e {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

struct PtyOptions {
    std::string program;            // path of the executable
    std::vector<std::string> args;  // arguments after argv[0]
    int cols = 80;
    int rows = 25;
    std::string term = "xterm-256color";   // TERM; empty removes it
    std::optional<std::string> colorterm;  // COLORTERM; nullopt removes it
    std::vector<std::pair<std::string, std::string>> env_set;
    // Removed from the inherited environment. COLORTERM, NO_COLOR, ESCDELAY, LINES and
    // COLUMNS are always removed first (unless set above) so runs do not depend on the
    // shell the tests were started from.
    std::vector<std::string> env_unset;
    std::string cwd;              // working directory; empty keeps the harness's own
    std::string stdin_path;       // open this file as stdin instead of the pty (e.g. /dev/null)
    std::string stdout_path;      // write stdout into this file (created or emptied) instead
    bool capture_stderr = false;  // stderr into a pipe (Stderr()) instead of the pty
    // Answer the progressive keyboard enhancement query (CSI ? u) as a terminal that speaks
    // the protocol does, before the emulator's own answers to what follows it (DA1), and
    // keep the flags the program pushes, sets and pops (KeyboardFlags()): one stack for
    // both screens, so that flags left on after the program has ended show.
    bool keyboard_protocol = false;
    // False: the emulator's answers to the primary attributes question (CSI c) are kept
    // back, as from a terminal that never answers it.
    bool answer_attributes = true;
    // The program starts with SIGPIPE ignored, as a shell's `trap '' PIPE` leaves it.
    bool ignore_sigpipe = false;
};

// One read of the program's output: when poll reported it and where it starts in the
// output (an offset into BytesSince(0)).
struct OutputChunk {
    Clock::time_point at;
    std::size_t offset = 0;
};

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::string ToString(const Rgb& c);  // "RRGGBB"

// Colours as the emulator holds them. For a palette colour `fg`/`bg` come from libvterm's
// own palette (its 6x6x6 cube steps by 33h, not xterm's), so check the index for those.
struct Cell {
    char32_t ch = U' ';
    Rgb fg;
    Rgb bg;
    int fg_index = -1;  // palette index the program chose, -1 for direct RGB
    int bg_index = -1;
    bool fg_default = false;  // the terminal's default colour, not one the program set
    bool bg_default = false;
    bool bold = false;
    bool underline = false;
    bool reverse = false;
    bool blink = false;
};

struct ExitStatus {
    bool exited = false;     // ended by exit(); `code` holds the exit code
    bool signaled = false;   // ended by a signal; `signal` holds it
    bool timed_out = false;  // still running when the wait gave up
    int code = -1;
    int signal = 0;
};
std::string ToString(const ExitStatus& s);

class PtyProgram {
  public:
    // Spawns the program; throws std::runtime_error if the pty or fork fails. An exec
    // failure shows as exit code 127.
    explicit PtyProgram(PtyOptions options);
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    pid_t Pid() const { return pid_; }
    // Just before the fork.
    Clock::time_point Started() const { return started_; }

    // --- Driving the program ---
    // Writes the bytes to the terminal as typed keys, reading output meanwhile so that
    // neither side can block the other. Returns false if not all could be written.
    bool Send(std::string_view bytes, milliseconds timeout = milliseconds(2000));
    // Resizes the terminal (the kernel sends SIGWINCH to the program) and the emulator.
    void Resize(int cols, int rows);
    void Signal(int sig);
    // Sends `sig` to the terminal's foreground process group, as the terminal driver does
    // for Ctrl-Z or Ctrl-C; with a job-control shell as the program this is the job it runs.
    // Returns the group, or -1 when there is none.
    pid_t SignalForeground(int sig);
    // Closes the master side: the terminal goes away as when a terminal window is closed.
    void CloseMaster();

    // --- Waiting ---
    using Predicate = std::function<bool(const PtyProgram&)>;
    // Reads output until `pred` holds on the screen; false on time-out, or as soon as the
    // program has ended and its output is drained without `pred` holding.
    bool WaitFor(const Predicate& pred, milliseconds timeout = milliseconds(5000));
    bool WaitForText(std::string_view text, milliseconds timeout = milliseconds(5000));
    bool WaitForRow(int row, std::string_view text, milliseconds timeout = milliseconds(5000));
    // Reads output until none has come for `quiet`; false if output never paused.
    bool WaitSettled(milliseconds quiet = milliseconds(200),
                     milliseconds timeout = milliseconds(5000));
    // Waits for the program to end, reading its output meanwhile.
    ExitStatus WaitExit(milliseconds timeout = milliseconds(5000));
    bool Running();
    // Reads what is pending without waiting.
    void Pump() { (void)PumpFor(milliseconds(0)); }
    // Waits at most `wait` for output and reads all that has come; true if anything was
    // read.
    bool PumpFor(milliseconds wait);
    // Reads at most `max_bytes` of what is pending without waiting, as a slow terminal
    // would; returns how many bytes were read.
    std::size_t ReadSome(std::size_t max_bytes);

    // --- The screen (1-based columns and rows) ---
    int Cols() const { return cols_; }
    int Rows() const { return rows_; }
    std::string Row(int row) const;  // UTF-8, full width, trailing blanks kept
    // `width` cells from (col, row) as UTF-8; cells outside the screen are left out.
    std::string Text(int col, int row, int width) const;
    std::string Screen() const;  // all rows, '\n' after each, for failure messages
    bool ScreenContains(std::string_view text) const;
    Cell CellAt(int col, int row) const;
    std::pair<int, int> CursorPos() const;  // {col, row}
    bool CursorVisible() const { return term_.CursorVisible(); }
    bool AltScreen() const { return term_.AltScreen(); }
    const std::string& Title() const { return term_.Title(); }
    int Bells() const { return term_.Bells(); }
    // The keyboard protocol's flags now (0: off), with keyboard_protocol.
    int KeyboardFlags() const { return keyboard_.empty() ? 0 : keyboard_.back(); }

    // --- Raw output ---
    std::size_t TotalBytes() const { return raw_.size(); }
    std::size_t Mark() const { return raw_.size(); }
    std::string BytesSince(std::size_t mark) const { return raw_.substr(mark); }
    // The reads that began at or after `mark`.
    std::vector<OutputChunk> ChunksSince(std::size_t mark) const;
    const std::vector<OutputChunk>& Chunks() const { return chunks_; }
    const std::string& Stderr() const { return stderr_; }

    // --- Terminal modes of the slave side ---
    const termios& ModesBefore() const { return modes_before_; }
    // The slave's modes now; nullopt once the terminal is gone.
    std::optional<termios> ModesNow() const;
    // Describes how `now` differs from the modes at start ("" when they match).
    std::string ModesDiff(const termios& now) const;

  private:
    bool ReadAvailable(Clock::time_point at);
    void Drain();
    void Feed(const char* data, std::size_t n);
    // Follows the keyboard protocol's sequences in the output; true when `c` ended a query.
    bool KeyboardQueryEnds(char c);
    void Answer(std::string_view reply);
    void Reap(int flags);

    PtyOptions options_;
    platform::UniqueFd master_;
    platform::UniqueFd slave_;  // kept open so the modes can be read after the program ends
    platform::UniqueFd stderr_fd_;
    pid_t pid_ = -1;
    Clock::time_point started_;
    bool reaped_ = false;
    int wait_status_ = 0;
    int cols_ = 80;
    int rows_ = 25;
    test::VtermScreen term_;
    std::string raw_;
    std::vector<OutputChunk> chunks_;
    std::string stderr_;
    termios modes_before_{};
    // The keyboard protocol: the sequence being read (after CSI) and the stack of flags.
    std::string csi_;
    int csi_state_ = 0;  // 0 outside, 1 after ESC, 2 inside CSI
    std::vector<int> keyboard_;
};

// The alternate scroll mode the output leaves the terminal in: on after the last ?1007 that
// says h.
inline bool AlternateScroll(const PtyProgram& p) {
    const std::string out = p.BytesSince(0);
    const std::size_t at = out.rfind("\x1b[?1007");
    return at != std::string::npos && at + 7 < out.size() && out[at + 7] == 'h';
}

// Waits a little for the mode to be `on`: it is set just after the frame that needs it.
inline bool ScrollBecomes(PtyProgram& p, bool on) {
    return p.WaitFor([on](const PtyProgram& q) { return AlternateScroll(q) == on; },
                     std::chrono::milliseconds(1000));
}

}  // namespace qm::e2e
