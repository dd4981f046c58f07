// The key decoder: terminal byte sequences to PC keys, a lone Esc told by the silence after it.
#include "terminal/key_decoder.h"

#include <cwchar>
#include <optional>

#include "platform/cp437.h"

namespace qm::terminal {

using platform::Column;
using platform::KeyName;
using platform::PcCode;
using platform::PcKey;
using platform::UnicodeToCp437;
namespace {

constexpr uint8_t Esc = 0x1B;
constexpr uint8_t Bel = 0x07;
constexpr uint8_t Can = 0x18;
constexpr uint8_t Sub = 0x1A;
constexpr PcKey EscKey{0x1B, 0x01};

// C1 controls, as 8-bit bytes and as code points.
constexpr uint8_t C1First = 0x80;
constexpr uint8_t C1Last = 0x9F;
constexpr uint8_t C1St = 0x9C;

constexpr Column ColumnFor(uint32_t modifiers) {
    if (modifiers & ModAlt) return Column::Alt;
    if (modifiers & ModCtrl) return Column::Ctrl;
    if (modifiers & ModShift) return Column::Shift;
    return Column::Normal;
}

}  // namespace

bool KeyDecoder::CanFeed() const {
    return outCount_ + MaxKeysPerFeed <= OutputRoom;
}

bool KeyDecoder::Take(PcKey& key) {
    if (outCount_ == 0) return false;
    key = out_[outHead_];
    outHead_ = (outHead_ + 1) % OutputRoom;
    --outCount_;
    return true;
}

bool KeyDecoder::Pending() const {
    return state_ != State::Ground || utf8_.Pending() || localePending_;
}

void KeyDecoder::DecodeInLocale(bool on) {
    localeInput_ = on;
    localePending_ = false;
    localeState_ = {};
}

void KeyDecoder::Emit(PcKey key) {
    // CanFeed keeps MaxKeysPerFeed slots free before every Feed and Expire.
    if (outCount_ == OutputRoom) return;
    out_[(outHead_ + outCount_) % OutputRoom] = key;
    ++outCount_;
}

void KeyDecoder::EmitKey(SequenceKey named) {
    if (named.key == KeyName::Count) return;
    // ESC before a whole key sequence: the key with Alt, as terminals that send Alt as a
    // prefix send it (urxvt's Alt+F1 is ESC ESC [ 1 1 ~).
    if (prefixed_) named.modifiers |= ModAlt;
    Column column = ColumnFor(named.modifiers);
    // With Num Lock off the keypad gives alone what it gives with Shift, and the reverse.
    if (named.numLockOff && column == Column::Normal) {
        column = Column::Shift;
    } else if (named.numLockOff && column == Column::Shift) {
        column = Column::Normal;
    }
    const PcCode code = CodeOf(named.key, column);
    if (code.Empty()) return;  // a combination the PC keyboard does not queue
    Emit(PcKey{code.character, code.scan});
}

void KeyDecoder::EmitTyped(uint8_t ascii, bool alt) {
    const Typed typed = TypedKey(ascii);
    // With Alt the BIOS ignores Ctrl and Shift: ESC ^A is Alt+A, ESC A is Alt+A too.
    const PcCode code = CodeOf(typed.key, alt ? Column::Alt : typed.column);
    if (!code.Empty()) Emit(PcKey{code.character, code.scan});
}

void KeyDecoder::EmitCharacter(char32_t c) {
    if (c >= C1First && c <= C1Last) {
        Introduce(static_cast<uint8_t>(c - 0x40), true);  // a C1 control, written out
        return;
    }
    // Only the characters above ASCII: a typed arrow glyph is not Esc. A character the
    // PC keyboard cannot type is dropped whole.
    uint8_t code = 0;
    if (UnicodeToCp437(c, code) && code >= 0x80) Emit(PcKey{code, 0});
}

void KeyDecoder::EmitIntroducer() {
    // ESC [ with nothing after it was Alt+[, and ESC ESC [ Esc and Alt+[; the 8-bit
    // introducers have no key of their own.
    if (eightBit_) return;
    if (prefixed_) Emit(EscKey);
    EmitTyped(introducer_, true);
}

void KeyDecoder::Introduce(uint8_t introducer, bool eightBit) {
    introducer_ = introducer;
    eightBit_ = eightBit;
    seqLength_ = 0;
    stringContent_ = false;
    switch (introducer) {
        case '[':
            state_ = State::Csi;
            break;
        case 'O':
            state_ = State::Ss3;
            break;
        case ']':  // OSC
        case 'P':  // DCS
        case '_':  // APC
        case '^':  // PM
        case 'X':  // SOS
            state_ = State::String;
            break;
        default:
            Reset();  // another C1 control (IND, NEL ...): no key
            break;
    }
}

void KeyDecoder::Reset() {
    state_ = State::Ground;
    seqLength_ = 0;
    stringContent_ = false;
    discardIntermediate_ = false;
    prefixed_ = false;
    held_ = false;
    eightBit_ = false;
    mouseBytes_ = 0;
}

void KeyDecoder::Feed(uint8_t byte) {
    // Each pass either consumes the byte or ends a sequence and returns to a simpler state,
    // so this ends after a few passes.
    while (!Step(byte)) {
    }
}

bool KeyDecoder::Step(uint8_t byte) {
    // NUL inside a sequence is padding, as terminals take it: it neither ends nor decides
    // one, so no run of it can turn the start of a key into Esc. Alone it is Ctrl+@.
    if (byte == 0 && state_ != State::Ground && state_ != State::Mouse) return true;
    switch (state_) {
        case State::Ground:
            return StepGround(byte);
        case State::Escape:
            return StepEscape(byte);
        case State::Csi:
            return StepCsi(byte);
        case State::Ss3:
            return StepSs3(byte);
        case State::LinuxFunction:
            if (byte < 0x20) return StepControl(byte);
            if (byte > 0x7E) {
                Reset();
                return false;
            }
            EmitKey({LinuxFunctionKey(byte)});
            Reset();
            return true;
        case State::Mouse:
            // X10 reports carry button, column and row as bytes from 20h up.
            if (byte < 0x20) {
                Reset();
                return false;
            }
            if (--mouseBytes_ == 0) Reset();
            return true;
        case State::String:
        case State::StringEscape:
            return StepString(byte);
        case State::Discard:
            if (byte < 0x20) return StepControl(byte);
            if (byte >= 0x20 && byte <= 0x3F) {
                if (byte <= 0x2F) discardIntermediate_ = true;
                return true;
            }
            // Only a reply is that long; its start is kept.
            if (introducer_ == '[' && !discardIntermediate_ && byte >= 0x40 && byte <= 0x7E &&
                replies_.ReadCsi(ParseParameters(seq_.data(), seqLength_), byte, true) &&
                prefixed_) {
                Emit(EscKey);  // Esc, answered by a long reply (xterm's DA1 lists a dozen)
            }
            Reset();
            return byte >= 0x40 && byte <= 0x7E;  // its final byte goes with it
    }
    return true;
}

bool KeyDecoder::StepControl(uint8_t byte) {
    // A control inside a sequence is acted on, as terminals do, and the sequence goes on;
    // ESC starts a new one (the byte is seen again), CAN and SUB cancel it.
    if (byte == Esc) {
        Reset();
        return false;
    }
    if (byte == Can || byte == Sub) {
        Reset();
        return true;
    }
    EmitTyped(byte, false);
    return true;
}

bool KeyDecoder::StepGround(uint8_t byte) {
    if (utf8_.Pending()) {
        switch (utf8_.Feed(byte)) {
            case platform::Utf8Decoder::Step::Broken:
                // An invalid character is dropped with the continuation bytes that follow
                // it; any other byte starts afresh.
                utf8Skip_ = true;
                return false;
            case platform::Utf8Decoder::Step::Done:
                EmitCharacter(utf8_.value());
                return true;
            default:
                return true;
        }
    }
    if (utf8Skip_) {
        utf8Skip_ = false;
        if (byte >= 0x80 && byte <= 0xBF) {
            utf8Skip_ = true;
            return true;
        }
    }
    if (localePending_) return StepLocale(byte);
    if (byte == Esc) {
        state_ = State::Escape;
        return true;
    }
    if (byte < 0x80) {
        EmitTyped(byte, false);
        return true;
    }
    if (localeInput_) return StepLocale(byte);
    if (byte <= C1Last) {
        // Never part of UTF-8 on its own: an 8-bit control (9Bh is CSI).
        Introduce(static_cast<uint8_t>(byte - 0x40), true);
        return true;
    }
    // A UTF-8 lead byte begins a character; anything else (a stray continuation byte, C0h,
    // C1h, F5h-FFh) is no key.
    utf8_.Feed(byte);
    return true;
}

bool KeyDecoder::StepLocale(uint8_t byte) {
    // A control never continues a character (the double-byte sets' trail bytes are 40h and
    // up, or 30h-39h in GB18030): the character is dropped and the control seen again.
    if (localePending_ && (byte < 0x20 || byte == 0x7F)) {
        localePending_ = false;
        localeState_ = {};
        return false;
    }
    wchar_t wide = 0;
    const char c = static_cast<char>(byte);
    const std::size_t n = std::mbrtowc(&wide, &c, 1, &localeState_);
    if (n == static_cast<std::size_t>(-2)) {
        if (!localePending_) localeLead_ = byte;
        localePending_ = true;
        return true;
    }
    const bool continued = localePending_;
    localePending_ = false;
    if (n == static_cast<std::size_t>(-1)) {
        localeState_ = {};
        // No character of the set: a lead byte in 80h-9Fh was an 8-bit control (9Bh then
        // "?" is CSI ?), and the byte that broke the character starts afresh.
        const uint8_t lead = continued ? localeLead_ : byte;
        if (lead >= C1First && lead <= C1Last) Introduce(static_cast<uint8_t>(lead - 0x40), true);
        return !continued;
    }
    EmitCharacter(static_cast<char32_t>(wide));
    return true;
}

bool KeyDecoder::StepEscape(uint8_t byte) {
    if (held_ && byte != '[' && byte != 'P' && byte != ']') {
        // Long after the ESC and no reply: it was Esc, and the byte is a key of its own.
        if (prefixed_) Emit(EscKey);
        Emit(EscKey);
        Reset();
        return false;
    }
    held_ = false;
    if (byte == Esc) {
        // ESC ESC: the first is Esc, or the Alt of a key sequence that follows; a third
        // ESC shows that the first was Esc. Never Alt+Esc: a quick second Esc backs out
        // one more level.
        if (prefixed_) Emit(EscKey);
        prefixed_ = true;
        return true;
    }
    if (byte == '[' || byte == 'O') {
        const bool prefixed = prefixed_;
        Introduce(byte, false);
        prefixed_ = prefixed;
        return true;
    }
    // Anything but a key sequence after ESC ESC: the first was Esc.
    if (prefixed_) Emit(EscKey);
    prefixed_ = false;
    switch (byte) {
        case ']':
        case 'P':
        case '_':
        case '^':
        case 'X':
            Introduce(byte, false);  // a DCS or OSC keeps its content: it may be a reply
            return true;
        default:
            break;
    }
    Reset();
    if (byte >= 0x80) return false;  // Alt with a character beyond ASCII: the character
    EmitTyped(byte, true);
    return true;
}

std::optional<bool> KeyDecoder::StepOutside(uint8_t byte) {
    if (seqLength_ == 0 && !eightBit_ && (byte < 0x20 || byte > 0x7E)) {
        // ESC [ (or ESC O) and then a control or a byte beyond ASCII: that was Alt+[ (or
        // Alt+O), and the byte is a key of its own.
        EmitIntroducer();
        Reset();
        return false;
    }
    if (byte < 0x20) return StepControl(byte);
    if (byte == 0x7F) return true;  // ignored, as terminals ignore it
    if (byte > 0x7F) {
        Reset();  // a byte beyond ASCII cannot continue a sequence: dropped, seen again
        return false;
    }
    return std::nullopt;
}

bool KeyDecoder::Keep(uint8_t byte) {
    // ESC [ ... final must fit in MaxSequence bytes.
    if (seqLength_ + 3 >= MaxSequence) {
        state_ = State::Discard;
    } else {
        seq_[seqLength_++] = byte;
    }
    return true;
}

bool KeyDecoder::StepCsi(uint8_t byte) {
    if (const std::optional<bool> done = StepOutside(byte)) return *done;
    if (seqLength_ == 0 && byte == '[') {
        state_ = State::LinuxFunction;
        return true;
    }
    // rxvt ends Shift+key with $ (CSI 2 $), which is otherwise an intermediate byte:
    // it ends the sequence when only digits came before it.
    bool rxvtShift = byte == '$' && seqLength_ > 0;
    for (std::size_t i = 0; rxvtShift && i < seqLength_; ++i) {
        rxvtShift = seq_[i] >= '0' && seq_[i] <= '9';
    }
    if ((byte >= 0x40 && byte <= 0x7E) || rxvtShift) {
        const bool mouse = DispatchCsi(byte);
        Reset();
        if (mouse) {
            state_ = State::Mouse;  // X10 mouse report: three raw bytes follow
            mouseBytes_ = 3;
        }
        return true;
    }
    return Keep(byte);
}

bool KeyDecoder::StepSs3(uint8_t byte) {
    if (const std::optional<bool> done = StepOutside(byte)) return *done;
    // Old xterms put the modifier here: ESC O 5 P.
    if (byte >= 0x30 && byte <= 0x3F) return Keep(byte);
    EmitKey(Ss3Key(ParseParameters(seq_.data(), seqLength_), byte));
    Reset();
    return true;
}

bool KeyDecoder::StepString(uint8_t byte) {
    const std::string_view content{reinterpret_cast<const char*>(seq_.data()), seqLength_};
    if (state_ == State::StringEscape) {
        const bool hadContent = stringContent_;
        if (byte == '\\' && (introducer_ == 'P' || introducer_ == ']')) {
            replies_.ReadString(introducer_, content);
        }
        const bool eightBit = eightBit_;
        Reset();
        if (byte == '\\') return true;  // ST: the string ends, dropped
        // ESC then anything else ends the string and starts a new sequence.
        if (!hadContent && !eightBit) EmitTyped(introducer_, true);
        state_ = State::Escape;
        return false;
    }
    if (byte == Esc) {
        state_ = State::StringEscape;
        return true;
    }
    if (!stringContent_ && byte < 0x20) {
        // ESC ] and then a control: that was Alt+] (or Alt+P ...), not a string.
        if (!eightBit_) EmitTyped(introducer_, true);
        Reset();
        return false;
    }
    if ((byte == Bel && introducer_ == ']') || (byte == C1St && eightBit_)) {
        // BEL ends an OSC as xterm accepts it; an 8-bit string ends with the 8-bit ST.
        if (introducer_ == 'P' || introducer_ == ']') replies_.ReadString(introducer_, content);
        Reset();
        return true;
    }
    if (byte == Bel || byte == Can || byte == Sub) {
        Reset();  // CAN and SUB cancel
        return true;
    }
    stringContent_ = true;
    if (introducer_ == 'P' || introducer_ == ']') {
        // Longer than any reply asked for: no reply, dropped like the others.
        if (seqLength_ == seq_.size()) introducer_ = 0;
        if (introducer_ != 0) seq_[seqLength_++] = byte;
    }
    return true;
}

bool KeyDecoder::DispatchCsi(uint8_t final) {
    const Parameters p = ParseParameters(seq_.data(), seqLength_);
    if (p.malformed) return false;
    if (replies_.ReadCsi(p, final)) {
        if (prefixed_) Emit(EscKey);  // Esc typed just before a reply came
        return false;
    }
    // Any other private or intermediate form (SGR mouse, DA2 and others) is no key, nor is
    // a key let go, should a terminal report releases.
    if (p.marker != 0 || p.intermediate != 0 || p.event == 3) return false;
    const SequenceKey named = CsiKey(p, final);
    EmitKey(named);
    return named.mouseFollows;
}

void KeyDecoder::Hold() {
    if (state_ == State::Escape) held_ = true;
}

void KeyDecoder::Expire() {
    if (!CanFeed()) return;
    switch (state_) {
        case State::Escape:
            if (prefixed_) Emit(EscKey);
            Emit(EscKey);
            break;
        case State::Csi:
        case State::Ss3:
            if (seqLength_ == 0) EmitIntroducer();  // ESC [ alone: Alt+[
            break;
        case State::String:
        case State::StringEscape:
            // A cut-off reply is dropped; ESC ] with nothing after it was Alt+].
            if (!stringContent_ && !eightBit_) {
                EmitTyped(introducer_, true);
                if (state_ == State::StringEscape) Emit(EscKey);
            }
            break;
        default:
            break;  // a partial sequence or character is dropped whole
    }
    Reset();
    utf8_.Reset();
    utf8Skip_ = false;
    localePending_ = false;
    localeState_ = {};
}

uint8_t ScanCodeForAscii(uint8_t character) {
    if (character >= 0x80) return 0;
    const Typed typed = TypedKey(character);
    return CodeOf(typed.key, typed.column).scan;
}

}  // namespace qm::terminal
