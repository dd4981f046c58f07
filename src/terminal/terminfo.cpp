// The terminfo entry read and expanded through libtinfo, into a fixed-size record.
#include "terminal/terminfo.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

// Last: the curses headers define a macro for every capability name.
#include <curses.h>
#include <term.h>

namespace qm::terminal {
namespace {

// A name copied into room of its own: older curses headers declare the names writable.
template <std::size_t N>
struct Name {
    std::array<char, N> text{};
    bool fits = false;
    explicit Name(std::string_view name) : fits(!name.empty() && name.size() < N) {
        if (fits) std::memcpy(text.data(), name.data(), name.size());
    }
};

// The longest parameterised string that is expanded: far above any real terminal's.
constexpr std::size_t MaxParamBytes = 255;

// True when a % directive of `cap` takes a parameter as a string (%s, %l and printf forms
// of %s): tiparm would then read a pointer where a number was given.
bool TakesString(std::string_view cap) {
    constexpr std::string_view PrintfFlags = ":-+# 0123456789.";
    for (std::size_t i = 0; i + 1 < cap.size(); ++i) {
        if (cap[i] != '%') continue;
        ++i;
        if (cap[i] == '%') continue;
        while (i < cap.size() && PrintfFlags.find(cap[i]) != std::string_view::npos) ++i;
        if (i < cap.size() && (cap[i] == 's' || cap[i] == 'l')) return true;
    }
    return false;
}

// The string without its padding ($<5>, $<2*/>); room + 1 when it does not fit.
std::size_t WithoutPadding(std::string_view in, char* out, std::size_t room) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '$' && i + 1 < in.size() && in[i + 1] == '<') {
            std::size_t end = i + 2;
            while (end < in.size() && ((in[end] >= '0' && in[end] <= '9') || in[end] == '.' ||
                                       in[end] == '*' || in[end] == '/')) {
                ++end;
            }
            if (end < in.size() && in[end] == '>') {
                i = end;
                continue;
            }
        }
        if (size == room) return room + 1;
        out[size++] = in[i];
    }
    return size;
}

// libtinfo reads an entry with about 105 KiB of stack (32 KiB buffers in two frames and
// more), above what a low stack limit (ulimit -s 64) leaves the program: it reads on a
// short-lived thread with a stack of its own, whatever the limit.
constexpr std::size_t ReaderStackBytes = 512 * 1024;

struct ReadJob {
    const char* term;
    Terminfo* out;
    bool found = false;
};

void Read(ReadJob& job) {
    Name<256> name(job.term);
    int status = 0;
    if (!name.fits || setupterm(name.text.data(), STDOUT_FILENO, &status) != OK) return;
    Terminfo& out = *job.out;
    out = Terminfo{};
    Name<8> colours("colors");
    Name<8> bce("bce");
    out.colours = std::max(tigetnum(colours.text.data()), 0);  // -1 absent, -2 cancelled
    out.backColourErase = tigetflag(bce.text.data()) > 0;
    for (std::size_t c = 0; c < CapCount; ++c) {
        Name<8> cap(CapNames[c]);
        const char* value = tigetstr(cap.text.data());
        if (value != nullptr && value != reinterpret_cast<char*>(-1)) {
            out.Set(static_cast<Cap>(c), value);
        }
    }
    del_curterm(cur_term);  // and so setupterm reads the database afresh each time
    job.found = true;
}

void* ReadOnItsOwnThread(void* job) {
    Read(*static_cast<ReadJob*>(job));
    return nullptr;
}

// Thread attributes with a stack size, destroyed when they go.
class ThreadAttributes {
  public:
    explicit ThreadAttributes(std::size_t stackBytes) : ok_(pthread_attr_init(&attr_) == 0) {
        ok_ = ok_ && pthread_attr_setstacksize(&attr_, stackBytes) == 0;
    }
    ~ThreadAttributes() { pthread_attr_destroy(&attr_); }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;
    const pthread_attr_t* get() const { return ok_ ? &attr_ : nullptr; }

  private:
    pthread_attr_t attr_{};
    bool ok_;
};

}  // namespace

bool Terminfo::Set(Cap cap, std::string_view value) {
    const auto i = static_cast<std::size_t>(cap);
    size[i] = 0;
    const std::size_t room = text.size() - used;
    const std::size_t length = WithoutPadding(value, text.data() + used, room);
    if (length > room) return false;
    at[i] = static_cast<uint16_t>(used);
    size[i] = static_cast<uint16_t>(length);
    used += length;
    return true;
}

bool ReadTerminfo(const char* term, Terminfo& out) {
    if (term == nullptr) return false;
    ReadJob job{term, &out};
    const ThreadAttributes attributes(ReaderStackBytes);
    // The reader takes no signal: every handler stays on the program's own thread.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_t reader;
    const bool started = attributes.get() != nullptr &&
                         pthread_create(&reader, attributes.get(), ReadOnItsOwnThread, &job) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (started) {
        pthread_join(reader, nullptr);
    } else {
        Read(job);  // no thread to be had: on this stack, which may well be enough
    }
    return job.found;
}

std::size_t ExpandCap(std::string_view cap, std::initializer_list<int> params, char* out,
                      std::size_t room) {
    Name<MaxParamBytes + 1> text(cap);
    if (!text.fits || cap.find('\0') != std::string_view::npos || TakesString(cap)) {
        return room + 1;
    }
    // Always nine numbers: tiparm reads as many as the string names, up to %p9.
    std::array<int, 9> p{};
    std::copy_n(params.begin(), std::min(params.size(), p.size()), p.begin());
    const char* expanded =
        tiparm(text.text.data(), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    if (expanded == nullptr) return room + 1;
    const std::size_t size = std::strlen(expanded);
    if (size > room) return room + 1;
    std::memcpy(out, expanded, size);
    return size;
}

Terminfo XtermDefaults() {
    struct Default {
        Cap cap;
        std::string_view value;
    };
    static constexpr Default Defaults[] = {
        {Cap::Csr, "\x1b[%i%p1%d;%p2%dr"},
        {Cap::Clear, "\x1b[H\x1b[2J"},
        {Cap::El, "\x1b[K"},
        {Cap::Hpa, "\x1b[%i%p1%dG"},
        {Cap::Cup, "\x1b[%i%p1%d;%p2%dH"},
        {Cap::Civis, "\x1b[?25l"},
        {Cap::Cnorm, "\x1b[?25h"},
        {Cap::Smacs, "\x1b(0"},
        {Cap::Bold, "\x1b[1m"},
        {Cap::Smcup, "\x1b[?1049h"},
        {Cap::Rev, "\x1b[7m"},
        {Cap::Smul, "\x1b[4m"},
        {Cap::Ech, "\x1b[%p1%dX"},
        {Cap::Rmacs, "\x1b(B"},
        {Cap::Sgr0, "\x1b[0m"},
        {Cap::Rmcup, "\x1b[?1049l"},
        {Cap::Rmul, "\x1b[24m"},
        {Cap::Nel,
         "\x1b"
         "E"},
        {Cap::Dl, "\x1b[%p1%dM"},
        {Cap::Indn, "\x1b[%p1%dS"},
        {Cap::Il, "\x1b[%p1%dL"},
        {Cap::Cub, "\x1b[%p1%dD"},
        {Cap::Cuf, "\x1b[%p1%dC"},
        {Cap::Rin, "\x1b[%p1%dT"},
        {Cap::Ind,
         "\x1b"
         "D"},
        {Cap::Ri,
         "\x1b"
         "M"},
        {Cap::Acsc, "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"},
        {Cap::Smam, "\x1b[?7h"},
        {Cap::Rmam, "\x1b[?7l"},
        {Cap::Setaf, "\x1b[3%p1%dm"},
        {Cap::Setab, "\x1b[4%p1%dm"},
    };
    Terminfo info;
    info.colours = 8;
    info.backColourErase = true;
    for (const Default& d : Defaults) info.Set(d.cap, d.value);
    return info;
}

}  // namespace qm::terminal
