// Turns the bytes a terminal sends into PC keystrokes (character and scan code, as a PC
// keyboard's BIOS queues them): the xterm family (CSI and SS3 cursor and function keys,
// with CSI 1;m modifiers), VT220 (CSI n ~), rxvt and the Linux console, the progressive
// keyboard enhancement protocol's CSI code;m u (Esc, modified keys, the keypad), Alt+key as
// an ESC prefix, and UTF-8 characters that code page 437 has. Each whole sequence goes to
// the terminal's replies first; replies and unknown sequences are consumed whole and never
// delivered as loose characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <optional>

#include "platform/machine.h"
#include "platform/scan_codes.h"
#include "platform/utf8.h"
#include "terminal/key_sequences.h"
#include "terminal/terminal_replies.h"

namespace qm::terminal {

using platform::KeyName;
using platform::PcKey;

class KeyDecoder {
  public:
    static constexpr std::size_t MaxSequence = 32;  // longer sequences are dropped whole, but
                                                    // a long DA1 reply is still reported
    static constexpr std::size_t OutputRoom = 8;    // decoded keys not yet taken
    // e.g. ESC ESC [ then Ctrl+A: Esc, Alt+[, Ctrl+A
    static constexpr std::size_t MaxKeysPerFeed = 3;

    // Room for more input: Feed only while this holds, so no decoded key is ever lost.
    bool CanFeed() const;
    void Feed(uint8_t byte);
    // The next decoded key, if any.
    bool Take(PcKey& key);
    // The buffered bytes are the start of a sequence that more bytes could still complete
    // (a lone ESC, or ESC [ 1 ; and so on). The host calls Expire once input has been quiet
    // for the ESC delay; a split between two reads does not decide anything by itself.
    // Expire does nothing while CanFeed() is false: take the keys first, and feed every
    // byte already read, since those may complete the sequence.
    bool Pending() const;
    // What is pending is an ESC with nothing after it (or two), not yet held: the Esc key,
    // or the start of a key's sequence whose rest is on its way.
    bool EscapePending() const { return state_ == State::Escape && !held_; }
    void Expire();
    // The ESC delay has passed, but the pending bytes may be the start of a reply that
    // comes slowly, so they are kept: a lone ESC then stays undecided only for a reply's
    // introducer ([, P or ]), and anything else shows that it was Esc.
    void Hold();
    // Characters beyond ASCII come in the set of the thread's locale (mbrtowc), such as
    // Shift JIS, Big5 or GB18030, or an 8-bit set, rather than in UTF-8.
    void DecodeInLocale(bool on);
    // The reader of the terminal's replies, which sees every whole sequence first.
    TerminalReplies& Replies() { return replies_; }
    const TerminalReplies& Replies() const { return replies_; }

  private:
    enum class State : uint8_t {
        Ground,
        Escape,         // ESC
        Csi,            // ESC [ and its parameter and intermediate bytes in seq_
        Ss3,            // ESC O and its parameter bytes in seq_
        LinuxFunction,  // ESC [ [: the Linux console's F1-F5
        Mouse,          // CSI M: three raw report bytes follow
        String,         // OSC, DCS, APC, PM or SOS: dropped up to BEL or ESC backslash
        StringEscape,   // ESC inside a string
        Discard,        // an overlong sequence: dropped up to its final byte
    };

    bool Step(uint8_t byte);  // false: the byte ended a sequence and is to be seen again
    bool StepGround(uint8_t byte);
    bool StepEscape(uint8_t byte);
    bool StepCsi(uint8_t byte);
    bool StepSs3(uint8_t byte);
    // What a CSI or SS3 sequence does with a control or a byte beyond ASCII, as Step
    // returns it; nothing for a byte that may be its own.
    std::optional<bool> StepOutside(uint8_t byte);
    bool Keep(uint8_t byte);  // a parameter or intermediate byte kept, or the sequence discarded
    bool StepString(uint8_t byte);
    bool DispatchCsi(uint8_t final);  // true: an X10 mouse report follows
    void EmitTyped(uint8_t ascii, bool alt);
    bool StepControl(uint8_t byte);  // a C0 control inside a sequence
    bool StepLocale(uint8_t byte);   // a byte beyond ASCII in the locale's own set
    void EmitKey(SequenceKey named);
    void EmitCharacter(char32_t c);  // a typed character, or a C1 control written out
    void EmitIntroducer();           // ESC [ or ESC O alone: Alt+[ or Alt+O
    void Introduce(uint8_t introducer, bool eightBit);
    void Emit(PcKey key);
    void Reset();

    State state_ = State::Ground;
    uint8_t introducer_ = 0;  // the byte after ESC that opened the sequence or string
    bool stringContent_ = false;
    bool discardIntermediate_ = false;  // an overlong sequence had an intermediate byte
    bool prefixed_ = false;             // an ESC came before this ESC or sequence: Alt
    bool held_ = false;                 // the ESC delay has passed since this ESC: Hold
    bool eightBit_ = false;             // opened by a C1 byte, not by ESC
    uint8_t mouseBytes_ = 0;            // raw mouse report bytes still to drop
    std::array<uint8_t, MaxSequence> seq_{};
    std::size_t seqLength_ = 0;
    std::array<PcKey, OutputRoom> out_{};
    std::size_t outHead_ = 0;
    std::size_t outCount_ = 0;
    TerminalReplies replies_;
    platform::Utf8Decoder utf8_;  // a character typed in UTF-8, byte by byte
    bool utf8Skip_ = false;       // after an invalid character: its continuation bytes go too
    bool localeInput_ = false;    // characters beyond ASCII come in the locale's set
    bool localePending_ = false;  // a character of it has begun
    uint8_t localeLead_ = 0;      // its first byte
    std::mbstate_t localeState_{};
};

// The scan code a PC keyboard sends with an ASCII character (US layout), 0 for none.
uint8_t ScanCodeForAscii(uint8_t character);

}  // namespace qm::terminal
