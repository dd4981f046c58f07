// The terminal host: the emulated PC's keyboard, screen, clock and speaker on a terminal.
#include "terminal/terminal_host.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/machine.h"
#include "platform/write_all.h"
#include "terminal/capability_reply.h"
#include "terminal/terminal_restore.h"

namespace qm::terminal {

using platform::CursorState;
using platform::Machine;
using platform::PcKey;
using platform::ProgramExit;
namespace {

// Asked once at start. A terminal answers in order, and every terminal answers the last
// (primary attributes), so its reply says that no other reply is still on its way.
constexpr std::string_view KeyboardQuery = "\x1b[?u";   // does it report keys unambiguously?
constexpr std::string_view SyncQuery = "\x1b[?2026$p";  // does it know synchronized update?
constexpr std::string_view AttributesQuery = "\x1b[c";  // primary attributes, asked last
// In the C and POSIX locales, asked before the rest: a two-byte UTF-8 character (both
// bytes printable in an 8-bit set, neither a C1 control) written at the first column, and
// the cursor's place after it. One column further is UTF-8; two are an 8-bit terminal. The
// two cells are blanked at once (the first frame clears the screen in any case).
constexpr std::string_view Utf8Probe = "\r\xC3\xA9\x1b[6n\r  \r";
constexpr uint16_t Utf8ProbeColumn = 2;  // where a UTF-8 terminal's cursor is after it
constexpr std::string_view SyncBegin = "\x1b[?2026h";
constexpr std::string_view SyncEnd = "\x1b[?2026l";
constexpr std::size_t SyncThreshold = 256;  // bytes of a frame worth wrapping
constexpr uint8_t EscCharacter = 27;

}  // namespace

TerminalOptions TerminalOptions::FromEnvironment() {
    const Environment env = ReadEnvironment();
    TerminalOptions options;
    const TerminalProfile profile = ReadTerminalProfile(env);
    options.depth = profile.depth;
    options.caps = profile.caps;
    options.canAddress = profile.canAddress;
    options.charset = LocaleCharset();
    // 24-bit colour is preferred: a terminal whose entry says 8, 16 or 256 colours is asked
    // whether it keeps one. Only where 16 colours are all there is, its palette's colour 3
    // is made brown for the run. tmux and GNU screen answer neither question, and their
    // palette is the one terminal that every window shares: inside them neither is asked.
    // The Linux console shows colour 3 brown already, and would print either question.
    const bool inTmux = env.tmux != nullptr && *env.tmux != '\0';
    const bool inScreen = !inTmux && env.screen != nullptr && *env.screen != '\0';
    const bool console = env.term != nullptr && std::string_view(env.term).starts_with("linux");
    const bool ask = !inTmux && !inScreen && !console;
    options.askColours =
        ask && (options.depth == ColourDepth::Ansi16 || options.depth == ColourDepth::Indexed256);
    // tmux started inside GNU screen (screen's STY in its environment) draws on a terminal
    // whose entry has 8 colours: the 256-colour palette's brown would come out red there,
    // ANSI yellow comes out as the outer terminal's own.
    if (inTmux && env.screen != nullptr && *env.screen != '\0' &&
        options.depth == ColourDepth::Indexed256) {
        options.depth = ColourDepth::Ansi16;
    }
    options.askPalette = ask && options.depth == ColourDepth::Ansi16;
    options.passThrough = inScreen;
    options.escDelayMs = EscDelayMs(env);
    options.typedInLocale = TypedInLocaleSet();
    return options;
}

TerminalHost::TerminalHost(const TerminalOptions& options)
    : KeyboardHost(options.escDelayMs, options.typedInLocale),
      options_(options),
      renderer_(options.depth, options.monochrome, options.caps, options.charset),
      sound_(STDOUT_FILENO, sound::ChooseSound(STDOUT_FILENO), [] { SetConsoleBellRetuned(); }) {
    if (!options.canAddress) {
        const char* term = std::getenv("TERM");
        throw TerminalError(std::string("this terminal (TERM=") + (term != nullptr ? term : "") +
                            ") cannot move its cursor; run quillmere in one that can, such as "
                            "xterm, or set TERM to name it; or run 'quillmere --screen-reader', "
                            "which writes plain lines and works here");
    }
    out_.reserve(64 * 1024);
    renderer_.SetLinuxConsole(sound_.OnLinuxConsole());
    SetModeSequences(BuildModeSequences(options.caps, !options.charset.utf8),
                     options.caps.Get(Cap::Clear));
    if (!SaveTerminalModes(STDIN_FILENO, STDOUT_FILENO)) {
        throw TerminalError("cannot read the terminal's settings");
    }
    TakeSuspendKey();
    Enter();
    // The replies come on the input of the terminal that was asked: with the keys on
    // another one they could not be read, and would reach that terminal's shell.
    if (!OnTwoTerminals()) {
        charsetProbe_ = options.charset.askTerminal;
        paletteAsked_ = options.askPalette && !options.monochrome;
        decoder_.Replies().Expect(
            reply::KeyboardProtocol | reply::SyncUpdate | reply::PrimaryAttributes |
            (options.askColours ? reply::Colours : 0) | (paletteAsked_ ? reply::PaletteColour : 0) |
            (charsetProbe_ ? reply::CursorPosition : 0));
        queriesSentMs_ = NowMs();
        SetRepliesOutstanding(1, queriesSentMs_ + AnswerWaitMs);
        if (charsetProbe_) Write(Utf8Probe);
        Write(KeyboardQuery);
        // Asked quietly: a terminal that does not know the query ignores it, and the
        // renderer keeps the entry's colours unless the answer comes before the last reply.
        if (options.askColours) Write(ColoursQuery);
        if (paletteAsked_) Write(BrownQuery);
        Write(SyncQuery);
        // Under screen the outer terminal's answer comes after screen's own: ask the outer
        // terminal, so that its answer is the last.
        WriteThrough(AttributesQuery);
        if (charsetProbe_) AwaitCharsetProbe();
    }
    lastInputMs_ = NowMs();
}

void TerminalHost::AwaitCharsetProbe() {
    // Before the first frame, which is drawn in the set the answer gives. Keys typed
    // meanwhile stay in the decoder for the program.
    const int64_t end = NowMs() + ReplyWaitMs;
    while (charsetProbe_) {
        while (charsetProbe_ && inputStart_ < inputEnd_ && decoder_.CanFeed()) {
            decoder_.Feed(input_[inputStart_++]);
            TakeReplies();
        }
        const int64_t left = end - NowMs();
        if (!charsetProbe_ || left <= 0 || inputEnd_ == input_.size() || !decoder_.CanFeed()) {
            break;
        }
        pollfd p{STDIN_FILENO, POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || (p.revents & POLLIN) == 0) break;
        if (inputStart_ == inputEnd_) inputStart_ = inputEnd_ = 0;
        const ssize_t got =
            read(STDIN_FILENO, input_.data() + inputEnd_, input_.size() - inputEnd_);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;  // the terminal is gone: the first read of the run will say so
        inputEnd_ += static_cast<std::size_t>(got);
    }
    // No answer in time: ASCII and line drawing stay. A late answer is read as a reply
    // (the cursor report stays due until the primary attributes reply) and dropped.
    charsetProbe_ = false;
}

TerminalHost::~TerminalHost() {
    AwaitReplies();
    GiveBack();
}

void TerminalHost::Enter() {
    EnterRaw();
    Write(TheModeSequences().Enter());
    Write(PaletteChangeSet());  // brown again after a suspend
    if (keyboardProtocol_) Write(KeyboardProtocolOn);
    if (alternateScroll_) TurnAlternateScroll(true);  // as before a suspend; the way out ended it
    TakeTerminalSize();
    renderer_.Invalidate();
    shownGeneration_ = ~0ull;
}

void TerminalHost::Write(std::string_view bytes) {
    // A terminal left non-blocking is waited for; one that cannot be written ends the run.
    WriteOut(bytes);
}

void TerminalHost::WriteThrough(std::string_view bytes) {
    if (options_.passThrough) Write("\x1bP");
    Write(bytes);
    if (options_.passThrough) Write("\x1b\\");
}

void TerminalHost::MakeBrown(const PaletteEntry& was) {
    // Colour 3 given back exactly as the terminal said it, in as many hex digits; both
    // strings are ready before the colour changes, for every way out to use.
    char restore[96];
    const int width = was.digits;
    const int r = std::snprintf(restore, sizeof restore, "\x1b]4;%d;rgb:%0*x/%0*x/%0*x\x07",
                                was.index, width, was.red, width, was.green, width, was.blue);
    if (r <= 0 || r >= static_cast<int>(sizeof restore)) return;
    SetPaletteChange(BrownSet, std::string_view(restore, static_cast<std::size_t>(r)));
    Write(PaletteChangeSet());
}

void TerminalHost::TakeTerminalSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return;  // the size stays as it was
    renderer_.SetTerminalSize(size.ws_col, size.ws_row);       // 0x0 is taken as 80x25
    shownGeneration_ = ~0ull;
}

void TerminalHost::SetScrollForPlace(const Machine& m) {
    // On the alternate screen a wheel types Up and Down, three a notch, where the terminal
    // has alternate scroll; one that does not know the mode ignores it. In the pager that
    // scrolls the article.
    const bool wanted =
        m.place().screen == platform::PlaceScreen::Pager && !options_.caps.Get(Cap::Smcup).empty();
    if (wanted == alternateScroll_) return;
    alternateScroll_ = wanted;
    TurnAlternateScroll(wanted);
}

void TerminalHost::TurnAlternateScroll(bool on) {
    if (on) {
        SetAlternateScroll(true);  // first, so that every way out from here turns it off
        Write(AlternateScrollOn);
    } else {
        Write(AlternateScrollOff);
        SetAlternateScroll(false);
    }
}

void TerminalHost::ShowFrame(Machine& m) {
    DrawFrame(m);
    SetScrollForPlace(m);  // after the frame, which a synchronized update may wrap whole
}

void TerminalHost::DrawFrame(Machine& m) {
    const auto cells = m.VisiblePage();
    blink_.Advance(platform::PageBlinks(cells, m.videoMode() == 7), NowMs());
    const CursorState& cursor = m.cursor();
    const bool same = m.textGeneration() == shownGeneration_ && blink_.on == shownBlink_ &&
                      cursor.Visible() == shownCursor_.Visible() &&
                      cursor.column == shownCursor_.column && cursor.row == shownCursor_.row;
    if (same) return;
    // The frame is rendered after room for the synchronized-update wrapper. A small frame
    // (a line move) reaches the terminal in one read and goes without it.
    out_.assign(SyncBegin.size(), ' ');
    renderer_.Render(Frame{cells, cursor, blink_.on}, out_);
    shownGeneration_ = m.textGeneration();
    shownBlink_ = blink_.on;
    shownCursor_ = cursor;
    const std::size_t length = out_.size() - SyncBegin.size();
    if (length == 0) return;
    if (syncUpdate_ && length > SyncThreshold) {
        out_.replace(0, SyncBegin.size(), SyncBegin);
        out_.append(SyncEnd);
        Write(out_);
    } else {
        Write(std::string_view(out_).substr(SyncBegin.size()));
    }
}

void TerminalHost::HandleModeSignals(Machine& /*m*/) {
    if (SignalHandlers::Take(SignalEvent::Suspend)) {
        AwaitReplies();  // the replies still on their way would reach the shell
        GiveBack();
        signals_.StopProcess();
        Enter();
    }
    if (SignalHandlers::Take(SignalEvent::Continue)) {
        // Stopped by someone else (SIGSTOP): the shell may have reset the terminal meanwhile.
        // Leave before entering again: entering the alternate screen a second time would
        // save the cursor over the main screen's, which the way out then brings back.
        GiveBack();
        Enter();
    }
    if (SignalHandlers::Take(SignalEvent::Resize)) TakeTerminalSize();
}

bool TerminalHost::Deliver(Machine& m, const PcKey& key) {
    if (renderer_.TooSmall()) {
        // The program cannot be seen: no key acts unseen, and Esc ends it at once.
        if (key.character == EscCharacter) throw ProgramExit{0, {}};
        return true;
    }
    return KeyboardHost::Deliver(m, key);
}

void TerminalHost::TakeReplies() {
    const uint32_t reports = decoder_.Replies().Take();
    if (reports & reply::SyncUpdate) syncUpdate_ = true;
    if ((reports & reply::KeyboardProtocol) && !keyboardProtocol_) {
        keyboardProtocol_ = true;
        SetKeyboardProtocol(true);  // first, so that every way out from here pops it
        Write(KeyboardProtocolOn);
    }
    const uint32_t due = decoder_.Replies().Due();
    if ((reports & reply::Colours) && (due & reply::PrimaryAttributes) && options_.askColours) {
        const ColourDepth depth = decoder_.Replies().Colours();
        const bool more =
            depth == ColourDepth::TrueColour ||
            (depth == ColourDepth::Indexed256 && options_.depth == ColourDepth::Ansi16);
        if (more) {
            paletteAsked_ = false;  // brown is had without the palette
            renderer_.SetColourDepth(depth);
            renderer_.Invalidate();  // the screen again, in its own colours
            shownGeneration_ = ~0ull;
        }
    }
    // The answer for colour 3, asked after the colours question: where 24-bit colour was
    // kept it is no longer wanted. Under screen it may come after screen's own replies.
    if ((reports & reply::PaletteColour) && paletteAsked_ &&
        decoder_.Replies().Palette().index == BrownIndex) {
        paletteAsked_ = false;
        MakeBrown(decoder_.Replies().Palette());
    }
    if ((reports & reply::CursorPosition) && charsetProbe_) {
        if (decoder_.Replies().Cursor().column == Utf8ProbeColumn) {
            renderer_.SetCharset(Charset{});  // UTF-8
            shownGeneration_ = ~0ull;
        }
        charsetProbe_ = false;
    }
    if (reports & reply::PrimaryAttributes) {
        escQuestions_.Answered();
        charsetProbe_ = false;  // answered in order: no cursor report is coming
        NoteOutstanding();
    }
}

int64_t TerminalHost::AnswersDueMs() const {
    return std::max(decoder_.Replies().Due() != 0 ? queriesSentMs_ + AnswerWaitMs : 0,
                    escQuestions_.DueMs());
}

void TerminalHost::NoteOutstanding() {
    SetRepliesOutstanding((decoder_.Replies().Due() != 0 ? 1 : 0) + escQuestions_.Outstanding(),
                          AnswersDueMs());
}

void TerminalHost::EscapeAlone() {
    // Every terminal answers in order, after any bytes of a key it has already sent: an
    // answer with nothing before it means the ESC was Esc (the decoder reads ESC and then
    // the answer so), anything else came first and completes a key. A terminal that
    // reports keys unambiguously is not asked, nor one that did not answer at start-up
    // (EscQuestions); the ESC delay still bounds the wait.
    if (keyboardProtocol_ || decoder_.Replies().Due() != 0) return;
    if (!escQuestions_.Ask(Now())) return;
    Write(AttributesQuery);
    NoteOutstanding();
}

void TerminalHost::AwaitReplies() {
    // Each question is waited for until AnswerWaitMs after it was asked: a terminal that
    // never answers costs the way out nothing once that has passed.
    auto outstanding = [&] {
        return decoder_.Replies().Due() != 0 || escQuestions_.Outstanding() > 0;
    };
    if (!outstanding()) return;
    holding_ = false;  // the keys of a burst not yet taken go with the input
    for (;;) {
        PcKey key;
        for (;;) {
            while (decoder_.Take(key)) {
            }
            if (inputStart_ == inputEnd_ || !decoder_.CanFeed()) break;
            decoder_.Feed(input_[inputStart_++]);
            if (decoder_.Replies().Take() & reply::PrimaryAttributes) {
                escQuestions_.Answered();
                if (!outstanding()) break;
            }
        }
        if (!outstanding()) break;
        const int64_t left = AnswersDueMs() - NowMs();
        if (left <= 0) break;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || (p.revents & POLLIN) == 0) break;
        const ssize_t got = read(STDIN_FILENO, input_.data(), input_.size());
        if (got <= 0) break;
        inputStart_ = 0;
        inputEnd_ = static_cast<std::size_t>(got);
    }
    // Still not all answered: what came of a reply so far is dropped with the input.
    if (outstanding()) tcflush(STDIN_FILENO, TCIFLUSH);
    escQuestions_.GiveUp();
    NoteOutstanding();
}

int TerminalHost::QuietNeededMs() const {
    // While the start-up replies are due, what began to come within the bound after the
    // queries may be one of them, split or late: a lone ESC, or ESC [ and more, waits for
    // the rest as long as bytes keep coming less than the bound apart.
    if (decoder_.Replies().Due() != 0 && pendingSinceMs_ - queriesSentMs_ < ReplyWaitMs) {
        return std::max(options_.escDelayMs, ReplyWaitMs);
    }
    return options_.escDelayMs;
}

void TerminalHost::WaitBegins(uint32_t ms) {
    // The tone now on lasts as long as this wait; a sound device is fed while it runs.
    sound_.Hold(ms);
}

int TerminalHost::WaitFeedMs() {
    return sound_.FeedDelayMs();
}

void TerminalHost::WaitStepped() {
    sound_.Feed();
}

void TerminalHost::Speaker(Machine& /*m*/, uint32_t hz) {
    sound_.Tone(hz);
}

}  // namespace qm::terminal
