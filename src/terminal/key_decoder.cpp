// The key decoder: terminal byte sequences to PC keys, a lone Esc told by the silence after it.
#include "terminal/key_decoder.h"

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
    return state_ != State::Ground || utf8Need_ > 0;
}

void KeyDecoder::Emit(PcKey key) {
    // CanFeed keeps MaxKeysPerFeed slots free before every Feed and Expire.
    if (outCount_ == OutputRoom) return;
    out_[(outHead_ + outCount_) % OutputRoom] = key;
    ++outCount_;
}

void KeyDecoder::EmitKey(const SequenceKey& named) {
    if (named.key == KeyName::Count) return;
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

void KeyDecoder::Reset() {
    state_ = State::Ground;
    seqLength_ = 0;
    stringContent_ = false;
    discardIntermediate_ = false;
    mouseBytes_ = 0;
}

void KeyDecoder::Feed(uint8_t byte) {
    // Each pass either consumes the byte or ends a sequence and returns to a simpler state,
    // so this ends after a few passes.
    while (!Step(byte)) {
    }
}

bool KeyDecoder::Step(uint8_t byte) {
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
            if (byte < 0x20 || byte > 0x7E) {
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
            if (byte >= 0x20 && byte <= 0x3F) {
                if (byte <= 0x2F) discardIntermediate_ = true;
                return true;
            }
            // Only a reply is that long; its start is kept.
            if (introducer_ == '[' && !discardIntermediate_ && byte >= 0x40 && byte <= 0x7E) {
                replies_.ReadCsi(ParseParameters(seq_.data(), seqLength_), byte, true);
            }
            Reset();
            return byte >= 0x40 && byte <= 0x7E;  // its final byte goes with it
    }
    return true;
}

bool KeyDecoder::StepGround(uint8_t byte) {
    if (utf8Need_ > 0) {
        if (byte < utf8Low_ || byte > utf8High_) {
            utf8Need_ = 0;  // an invalid character is dropped; the byte starts afresh
            return false;
        }
        utf8Value_ = (utf8Value_ << 6) | (byte & 0x3F);
        utf8Low_ = 0x80;
        utf8High_ = 0xBF;
        if (--utf8Need_ == 0) {
            // Only the characters above ASCII: a typed arrow glyph is not Esc.
            uint8_t code = 0;
            if (UnicodeToCp437(utf8Value_, code) && code >= 0x80) Emit(PcKey{code, 0});
        }
        return true;
    }
    if (byte == Esc) {
        state_ = State::Escape;
        return true;
    }
    if (byte < 0x80) {
        EmitTyped(byte, false);
        return true;
    }
    // A UTF-8 lead byte, with the range its first continuation byte must fall in so that
    // overlong forms, surrogates and code points past 10FFFFh are refused.
    utf8Low_ = 0x80;
    utf8High_ = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
        utf8Need_ = 1;
        utf8Value_ = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        utf8Need_ = 2;
        utf8Value_ = byte & 0x0F;
        if (byte == 0xE0) utf8Low_ = 0xA0;
        if (byte == 0xED) utf8High_ = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        utf8Need_ = 3;
        utf8Value_ = byte & 0x07;
        if (byte == 0xF0) utf8Low_ = 0x90;
        if (byte == 0xF4) utf8High_ = 0x8F;
    }
    // Anything else (a stray continuation byte, a raw C1 control, C0, C1, F5h-FFh) is no
    // key: in UTF-8 input 80h-9Fh only occur inside characters, so 9Bh is not read as CSI.
    return true;
}

bool KeyDecoder::StepEscape(uint8_t byte) {
    switch (byte) {
        case Esc:
            // ESC ESC is Esc and the start of something new, never Alt+Esc: a second quick
            // Esc backs out one more level. So ESC ESC [ A is Esc then Up.
            Emit(PcKey{0x1B, 0x01});
            return true;
        case '[':
        case 'O':
            introducer_ = byte;
            state_ = byte == '[' ? State::Csi : State::Ss3;
            seqLength_ = 0;
            return true;
        case ']':  // OSC
        case 'P':  // DCS
        case '_':  // APC
        case '^':  // PM
        case 'X':  // SOS
            introducer_ = byte;
            state_ = State::String;
            stringContent_ = false;
            seqLength_ = 0;  // a DCS keeps its content there: it may be a reply
            return true;
        default:
            break;
    }
    Reset();
    if (byte >= 0x80) return false;  // Alt with a character beyond ASCII: the character
    EmitTyped(byte, true);
    return true;
}

bool KeyDecoder::StepCsi(uint8_t byte) {
    if (byte < 0x20 || byte > 0x7E) {
        // A control or a byte beyond ASCII cannot continue a sequence: ESC [ alone was
        // Alt+[; a longer start is dropped. Either way the byte is seen again.
        if (seqLength_ == 0) EmitTyped(introducer_, true);
        Reset();
        return false;
    }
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
    // ESC [ ... final must fit in MaxSequence bytes.
    if (seqLength_ + 3 >= MaxSequence) {
        state_ = State::Discard;
        return true;
    }
    seq_[seqLength_++] = byte;
    return true;
}

bool KeyDecoder::StepSs3(uint8_t byte) {
    if (byte < 0x20 || byte > 0x7E) {
        if (seqLength_ == 0) EmitTyped(introducer_, true);
        Reset();
        return false;
    }
    if (byte >= 0x30 && byte <= 0x3F) {  // old xterms put the modifier here: ESC O 5 P
        if (seqLength_ + 3 >= MaxSequence) {
            state_ = State::Discard;
            return true;
        }
        seq_[seqLength_++] = byte;
        return true;
    }
    EmitKey(Ss3Key(ParseParameters(seq_.data(), seqLength_), byte));
    Reset();
    return true;
}

bool KeyDecoder::StepString(uint8_t byte) {
    if (state_ == State::StringEscape) {
        const bool content = stringContent_;
        if (byte == '\\' && (introducer_ == 'P' || introducer_ == ']')) {
            replies_.ReadString(introducer_,
                                {reinterpret_cast<const char*>(seq_.data()), seqLength_});
        }
        Reset();
        if (byte == '\\') return true;  // ST: the string ends, dropped
        // ESC then anything else ends the string and starts a new sequence.
        if (!content) EmitTyped(introducer_, true);
        state_ = State::Escape;
        return false;
    }
    if (byte == Esc) {
        state_ = State::StringEscape;
        return true;
    }
    if (!stringContent_ && byte < 0x20) {
        // ESC ] and then a control: that was Alt+] (or Alt+P ...), not a string.
        EmitTyped(introducer_, true);
        Reset();
        return false;
    }
    if (byte == Bel && introducer_ == ']') {
        // BEL ends an OSC as xterm accepts it.
        replies_.ReadString(introducer_, {reinterpret_cast<const char*>(seq_.data()), seqLength_});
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
    if (p.malformed || replies_.ReadCsi(p, final)) return false;
    // Any other private or intermediate form (SGR mouse, DA2 and others) is no key, nor is
    // a key let go, should a terminal report releases.
    if (p.marker != 0 || p.intermediate != 0 || p.event == 3) return false;
    const SequenceKey named = CsiKey(p, final);
    EmitKey(named);
    return named.mouseFollows;
}

void KeyDecoder::Expire() {
    if (!CanFeed()) return;
    switch (state_) {
        case State::Escape:
            Emit(PcKey{0x1B, 0x01});
            break;
        case State::Csi:
        case State::Ss3:
            if (seqLength_ == 0) EmitTyped(introducer_, true);  // ESC [ alone: Alt+[
            break;
        case State::String:
        case State::StringEscape:
            // A cut-off reply is dropped; ESC ] with nothing after it was Alt+].
            if (!stringContent_) {
                EmitTyped(introducer_, true);
                if (state_ == State::StringEscape) Emit(PcKey{0x1B, 0x01});
            }
            break;
        default:
            break;  // a partial sequence or character is dropped whole
    }
    Reset();
    utf8Need_ = 0;
}

uint8_t ScanCodeForAscii(uint8_t character) {
    if (character >= 0x80) return 0;
    const Typed typed = TypedKey(character);
    return CodeOf(typed.key, typed.column).scan;
}

}  // namespace qm::terminal
