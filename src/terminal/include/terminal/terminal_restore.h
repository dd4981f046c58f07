// Giving the terminal back: the modes and the screen state the host changed, undone on
// every way out, by the host itself and from a signal handler alike.
#pragma once

#include <cstdint>
#include <string_view>

#include "terminal/terminal_caps.h"

namespace qm::terminal {

// Progressive keyboard enhancement, "disambiguate escape codes": pushed on entry when the
// terminal has answered for it, popped on every way out.
inline constexpr std::string_view KeyboardProtocolOn = "\x1b[>1u";
inline constexpr std::string_view KeyboardProtocolOff = "\x1b[<u";
// Alternate scroll: on the alternate screen a wheel notch types Up or Down.
inline constexpr std::string_view AlternateScrollOn = "\x1b[?1007h";
inline constexpr std::string_view AlternateScrollOff = "\x1b[?1007l";

// How long a sequence that may be a reply to the start-up queries waits for its next byte,
// and the start-up for the answer that tells UTF-8 from 8 bits.
inline constexpr int ReplyWaitMs = 500;
// How long after a question the way out still waits for its answer: a terminal that has
// not answered by then is taken as one that never will. A slower link may still leave
// that one answer in the shell.
inline constexpr int AnswerWaitMs = 1000;

// How the terminal is given back.
enum class Leave : uint8_t {
    Host,    // the host's own way out or a suspend: the writes may wait a second for room
    Signal,  // a fatal signal: output the terminal has not taken yet is dropped, and the
             // writes wait at most a tenth of a second, so the process ends whatever happens
};

// The terminal's own ways in and out, and its clear (each from its terminfo entry), kept
// where the restore can reach them; set once before the terminal is taken.
void SetModeSequences(const ModeSequences& modes, std::string_view clear);
const ModeSequences& TheModeSequences();

// Reads the settings of the terminal on `inFd` and, when `outFd` is another terminal, of
// that one too, so that each is given back its own. False when `inFd`'s cannot be read.
bool SaveTerminalModes(int inFd, int outFd);
// Standard input and output are different terminals (known once the modes are saved).
bool OnTwoTerminals();
// Raw mode made from the input terminal's saved settings.
bool EnterRawMode();
// The character that suspends the job in the saved settings (Ctrl-Z, 26, as a rule), or 0
// where none does: signals from keys off, or the character disabled.
uint8_t SuspendCharacter();
// The terminal is taken: from now on RestoreTerminal has something to undo.
void MarkTaken();
// A tone has retuned the Linux console's bell: the way out puts it back.
void SetConsoleBellRetuned();
// The leave sequence also pops the keyboard protocol.
void SetKeyboardProtocol(bool on);
// The leave sequence also turns alternate scroll off.
void SetAlternateScroll(bool on);
// Replies to queries the host has sent are still on their way: `answers` primary
// attributes replies (each question ends with one), awaited until `untilMs` on the
// monotonic clock. A fatal signal then waits for them as the host's own way out does
// (reading and dropping the input, still in raw mode so that nothing is echoed) and drops
// what is left unread, so that no late reply reaches the shell as typed text. 0: none.
void SetRepliesOutstanding(int answers, int64_t untilMs = 0);

// A palette colour changed for the run: `set` changes it (on the way in, and again on the
// way back in after a suspend), `restore` gives it back as the terminal had it (on every
// way out). Each at most 96 bytes; prepared here before the colour is first changed, so
// that the restore of a signal handler only writes them.
void SetPaletteChange(std::string_view set, std::string_view restore);
// What sets the changed colour again, "" while none is changed.
std::string_view PaletteChangeSet();

// The host writes plain lines (--screen-reader): the way out writes nothing, it gives back
// the modes alone. Set before the terminal is taken.
void SetPlainLines(bool plain);

// Gives the terminal back: the modes first (tcsetattr does not wait for output), then the
// leave sequence, written with a bound so that a terminal no one reads cannot hold the way
// out. Without an alternate screen the screen is left clear with the cursor home. Does
// nothing when the terminal is not taken; async-signal-safe.
void RestoreTerminal(Leave how);

}  // namespace qm::terminal
