// A small terminal program for testing the pty harness. Each argument is one step, run in
// order:
//   alt / noalt        enter / leave the alternate screen
//   hide / show        hide / show the cursor
//   raw / restore      raw mode on stdin / the modes saved by `raw`
//   print:TEXT         write TEXT (\e, \n, \r, \a escapes understood)
//   err:TEXT           write TEXT to stderr
//   title:TEXT         set the window title
//   key                read one byte, print "key=XX" (hex)
//   keys:N             read N bytes, print "got=N last=XX"
//   da1                read the terminal's answers up to the end of a DA1 reply (c), print
//                      "answers=" and them, ESC as \e
//   size               print "size=COLSxROWS"
//   winch              wait (at most 5 s) for SIGWINCH, then print the size
//   env:NAME           print "NAME=value" or "NAME unset"
//   cwd                print "cwd=DIR"
//   tty                print "stdin-tty=0/1"
//   flood:N            write N bytes of 'x'
//   sleep:MS           sleep MS milliseconds
//   waitsig            install TERM/HUP handlers, print "ready", pause, print "sig=N"
//   raise:SIG          raise the signal
//   exit:N             exit with code N
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/write_all.h"

namespace {

volatile sig_atomic_t g_signal = 0;
void OnSignal(int sig) {
    g_signal = sig;
}
volatile sig_atomic_t g_resized = 0;
void OnResize(int) {
    g_resized = 1;
}

void Out(int fd, std::string_view s) {
    (void)qm::platform::WriteAll(fd, s);
}

std::string Unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (s[++i]) {
            case 'e':
                out += '\x1b';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 'a':
                out += '\a';
                break;
            default:
                out += s[i];
                break;
        }
    }
    return out;
}

int ReadByte() {
    unsigned char c = 0;
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

std::string Size() {
    winsize ws{};
    ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws);
    return "size=" + std::to_string(ws.ws_col) + "x" + std::to_string(ws.ws_row) + "\r\n";
}

}  // namespace

int main(int argc, char** argv) {
    // Caught from the start: a resize that comes before the `winch` step is not lost.
    signal(SIGWINCH, OnResize);
    termios saved{};
    for (int i = 1; i < argc; ++i) {
        const std::string_view step = argv[i];
        const std::size_t colon = step.find(':');
        const std::string_view verb = step.substr(0, colon);
        const std::string arg =
            colon == std::string_view::npos ? "" : std::string(step.substr(colon + 1));
        if (verb == "alt") {
            Out(1, "\x1b[?1049h");
        } else if (verb == "noalt") {
            Out(1, "\x1b[?1049l");
        } else if (verb == "hide") {
            Out(1, "\x1b[?25l");
        } else if (verb == "show") {
            Out(1, "\x1b[?25h");
        } else if (verb == "raw") {
            tcgetattr(STDIN_FILENO, &saved);
            termios raw = saved;
            cfmakeraw(&raw);
            tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        } else if (verb == "restore") {
            tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        } else if (verb == "print") {
            Out(1, Unescape(arg));
        } else if (verb == "err") {
            Out(2, Unescape(arg));
        } else if (verb == "title") {
            Out(1, "\x1b]2;" + arg + "\x07");
        } else if (verb == "key") {
            char buf[32];
            std::snprintf(buf, sizeof buf, "key=%02X\r\n", ReadByte() & 0xFF);
            Out(1, buf);
        } else if (verb == "keys") {
            const int n = std::atoi(arg.c_str());
            int last = -1;
            int got = 0;
            while (got < n && (last = ReadByte()) >= 0) ++got;
            char buf[48];
            std::snprintf(buf, sizeof buf, "got=%d last=%02X\r\n", got, last & 0xFF);
            Out(1, buf);
        } else if (verb == "da1") {
            std::string answers;
            for (int c = ReadByte(); c >= 0 && answers.size() < 200; c = ReadByte()) {
                answers += c == 0x1b ? std::string("\\e") : std::string(1, static_cast<char>(c));
                if (c == 'c') break;
            }
            Out(1, "answers=" + answers + "\r\n");
        } else if (verb == "size") {
            Out(1, Size());
        } else if (verb == "winch") {
            for (int waited = 0; g_resized == 0 && waited < 5000; waited += 5) usleep(5000);
            Out(1, Size());
        } else if (verb == "env") {
            const char* v = std::getenv(arg.c_str());
            Out(1, v != nullptr ? arg + "=" + v + "\r\n" : arg + " unset\r\n");
        } else if (verb == "cwd") {
            char buf[4096];
            Out(1, std::string("cwd=") + (getcwd(buf, sizeof buf) ? buf : "?") + "\r\n");
        } else if (verb == "tty") {
            Out(1, isatty(STDIN_FILENO) ? "stdin-tty=1\r\n" : "stdin-tty=0\r\n");
        } else if (verb == "flood") {
            Out(1, std::string(static_cast<std::size_t>(std::atoi(arg.c_str())), 'x'));
        } else if (verb == "sleep") {
            usleep(static_cast<useconds_t>(std::atoi(arg.c_str())) * 1000);
        } else if (verb == "waitsig") {
            signal(SIGTERM, OnSignal);
            signal(SIGHUP, OnSignal);
            Out(1, "ready\r\n");
            while (g_signal == 0) pause();
            Out(1, "sig=" + std::to_string(g_signal) + "\r\n");
        } else if (verb == "raise") {
            raise(std::atoi(arg.c_str()));
        } else if (verb == "exit") {
            return std::atoi(arg.c_str());
        } else {
            Out(2, "pty_helper: unknown step\n");
            return 99;
        }
    }
    return 0;
}
