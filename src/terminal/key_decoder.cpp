// The key decoder: terminal byte sequences to PC keys, a lone Esc told by the silence after it.
#include "terminal/key_decoder.h"

#include "platform/cp437.h"
#include "terminal/capability_reply.h"

namespace qm::terminal {

using platform::Column;
using platform::Keyboard;
using platform::KeyName;
using platform::KeyRow;
using platform::PcCode;
using platform::PcKey;
using platform::UnicodeToCp437;
namespace {

constexpr uint8_t Esc = 0x1B;
constexpr uint8_t Bel = 0x07;
constexpr uint8_t Can = 0x18;
constexpr uint8_t Sub = 0x1A;
constexpr uint8_t Del = 0x7F;

// Modifier bits as xterm and the keyboard protocol count them in CSI 1;m and CSI code;m u:
// m = 1 + the sum of these.
constexpr uint32_t ModShift = 1;
constexpr uint32_t ModAlt = 2;
constexpr uint32_t ModCtrl = 4;
constexpr uint32_t ModMeta = 8;          // xterm's Meta, the protocol's Super: read as Alt
constexpr uint32_t ModNoPc = 16 | 32;    // the protocol's Hyper and Meta: keys no PC has
constexpr uint32_t ModLocks = 64 | 128;  // Caps Lock and Num Lock: states, not keys

// The modifiers of a modifier field (0 when it is missing), or false for a combination no
// PC keyboard can type.
constexpr bool ModifiersOf(uint32_t m, uint32_t& modifiers) {
    modifiers = 0;
    if (m <= 1) return true;
    uint32_t bits = (m - 1) & ~ModLocks;
    if (bits & ~(ModShift | ModAlt | ModCtrl | ModMeta)) return false;
    if (bits & ModMeta) bits = (bits & ~ModMeta) | ModAlt;
    modifiers = bits;
    return true;
}

constexpr Column ColumnFor(uint32_t modifiers) {
    if (modifiers & ModAlt) return Column::Alt;
    if (modifiers & ModCtrl) return Column::Ctrl;
    if (modifiers & ModShift) return Column::Shift;
    return Column::Normal;
}

// Which key and shift state types each ASCII byte, as a terminal sends it.
struct Typed {
    KeyName key = KeyName::Count;
    Column column = Column::Normal;
};

constexpr std::array<Typed, 128> TypedKeys = [] {
    std::array<Typed, 128> typed{};
    // The first key in scan order that gives a character types it: Backspace before
    // Ctrl+H, Tab before Ctrl+I, Enter before Ctrl+M, Esc before Ctrl+[.
    for (const KeyRow& row : Keyboard) {
        if (row.key >= KeyName::PadSlash) break;  // the keypad only through its sequences
        for (Column column : {Column::Normal, Column::Shift, Column::Ctrl}) {
            const PcCode code = row.In(column);
            if (code.character == 0 || code.character >= 0x80) continue;
            if (typed[code.character].key == KeyName::Count)
                typed[code.character] = {row.key, column};
        }
    }
    typed[0x00] = {KeyName::Digit2, Column::Ctrl};      // NUL: Ctrl+2 (Ctrl+@, Ctrl+Space)
    typed[Del] = {KeyName::Backspace, Column::Normal};  // what terminals send for Backspace
    return typed;
}();

constexpr bool EveryAsciiTyped() {
    for (const Typed& t : TypedKeys) {
        if (t.key == KeyName::Count) return false;
    }
    return true;
}
static_assert(EveryAsciiTyped());
static_assert(TypedKeys[0x0A].key == KeyName::Enter && TypedKeys[0x0A].column == Column::Ctrl);
static_assert(TypedKeys[0x08].key == KeyName::Backspace && TypedKeys['A'].column == Column::Shift);

// VT220 and rxvt function key numbers (CSI n ~) with the Shift they imply: rxvt's and
// xterm's F13-F20 (25~ to 34~) are Shift+F3 to Shift+F10, as those terminals send them.
struct TildeKey {
    uint16_t number;
    KeyName key;
    uint32_t modifiers;
};

// clang-format off
constexpr auto TildeKeys = std::to_array<TildeKey>({
    {1, KeyName::Home, 0}, {2, KeyName::Ins, 0}, {3, KeyName::Del, 0},
    {4, KeyName::End, 0},  {5, KeyName::PgUp, 0}, {6, KeyName::PgDn, 0},
    {7, KeyName::Home, 0}, {8, KeyName::End, 0},                          // rxvt
    {11, KeyName::F1, 0},  {12, KeyName::F2, 0}, {13, KeyName::F3, 0},
    {14, KeyName::F4, 0},  {15, KeyName::F5, 0},
    {17, KeyName::F6, 0},  {18, KeyName::F7, 0}, {19, KeyName::F8, 0},
    {20, KeyName::F9, 0},  {21, KeyName::F10, 0},
    {23, KeyName::F11, 0}, {24, KeyName::F12, 0},
    {25, KeyName::F3, ModShift}, {26, KeyName::F4, ModShift},
    {28, KeyName::F5, ModShift}, {29, KeyName::F6, ModShift},
    {31, KeyName::F7, ModShift}, {32, KeyName::F8, ModShift},
    {33, KeyName::F9, ModShift}, {34, KeyName::F10, ModShift},
});
// clang-format on

// Keys named by the final byte alone.
struct FinalKey {
    uint8_t final;
    KeyName key;
};

// clang-format off
// CSI X and SS3 X, with or without a 1;m modifier.
constexpr auto LetterKeys = std::to_array<FinalKey>({
    {'A', KeyName::Up},   {'B', KeyName::Down}, {'C', KeyName::Right}, {'D', KeyName::Left},
    {'H', KeyName::Home}, {'F', KeyName::End},
    {'P', KeyName::F1},   {'Q', KeyName::F2},   {'R', KeyName::F3},    {'S', KeyName::F4},
});

// rxvt's lower-case arrows: Shift after CSI, Ctrl after SS3.
constexpr auto RxvtArrows = std::to_array<FinalKey>({
    {'a', KeyName::Up},   {'b', KeyName::Down}, {'c', KeyName::Right}, {'d', KeyName::Left},
});

// The keypad in application mode, typing what the PC keypad types with Num Lock on. The
// VT keypad's comma, equals sign, tab and space are the main keys.
constexpr auto KeypadKeys = std::to_array<FinalKey>({
    {'w', KeyName::Pad7}, {'x', KeyName::Pad8}, {'y', KeyName::Pad9}, {'m', KeyName::PadMinus},
    {'t', KeyName::Pad4}, {'u', KeyName::Pad5}, {'v', KeyName::Pad6}, {'k', KeyName::PadPlus},
    {'q', KeyName::Pad1}, {'r', KeyName::Pad2}, {'s', KeyName::Pad3}, {'M', KeyName::PadEnter},
    {'p', KeyName::Pad0}, {'n', KeyName::PadPeriod},
    {'o', KeyName::PadSlash}, {'j', KeyName::PadStar},
    {'l', KeyName::Comma}, {'X', KeyName::Equals}, {'I', KeyName::Tab}, {' ', KeyName::Space},
});

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
constexpr auto LinuxFunctionKeys = std::to_array<FinalKey>({
    {'A', KeyName::F1}, {'B', KeyName::F2}, {'C', KeyName::F3}, {'D', KeyName::F4},
    {'E', KeyName::F5},
});
// clang-format on

// The protocol's keypad key numbers from KP_0 on. Digits and operators type what the PC
// keypad types with Num Lock on; the cursor group is the keypad with Num Lock off.
struct PadCode {
    KeyName key;
    bool numLockOff;
};

constexpr uint32_t FirstPadCode = 57399;  // KP_0
constexpr uint32_t PadBeginCode = 57427;  // KP_BEGIN, sent as CSI 57427 ~ or CSI 1;m E

// clang-format off
constexpr auto PadCodes = std::to_array<PadCode>({
    // KP_0 to KP_9 (57399 to 57408)
    {KeyName::Pad0, false}, {KeyName::Pad1, false}, {KeyName::Pad2, false},
    {KeyName::Pad3, false}, {KeyName::Pad4, false}, {KeyName::Pad5, false},
    {KeyName::Pad6, false}, {KeyName::Pad7, false}, {KeyName::Pad8, false},
    {KeyName::Pad9, false},
    // KP_DECIMAL, KP_DIVIDE, KP_MULTIPLY, KP_SUBTRACT, KP_ADD, KP_ENTER, KP_EQUAL, KP_SEPARATOR
    {KeyName::PadPeriod, false}, {KeyName::PadSlash, false}, {KeyName::PadStar, false},
    {KeyName::PadMinus, false},  {KeyName::PadPlus, false},  {KeyName::PadEnter, false},
    {KeyName::Equals, false},    {KeyName::Comma, false},
    // KP_LEFT, KP_RIGHT, KP_UP, KP_DOWN, KP_PAGE_UP, KP_PAGE_DOWN, KP_HOME, KP_END,
    // KP_INSERT, KP_DELETE (57417 to 57426)
    {KeyName::Pad4, true}, {KeyName::Pad6, true}, {KeyName::Pad8, true}, {KeyName::Pad2, true},
    {KeyName::Pad9, true}, {KeyName::Pad3, true}, {KeyName::Pad7, true}, {KeyName::Pad1, true},
    {KeyName::Pad0, true}, {KeyName::PadPeriod, true},
});
// clang-format on
static_assert(FirstPadCode + PadCodes.size() == PadBeginCode);

template <std::size_t N>
constexpr bool Find(const std::array<FinalKey, N>& table, uint8_t final, KeyName& key) {
    for (const FinalKey& entry : table) {
        if (entry.final == final) {
            key = entry.key;
            return true;
        }
    }
    return false;
}

// The parameters of a CSI or SS3 sequence: an optional private marker (< = > ?), numbers
// separated by semicolons, then intermediate bytes. Colon sub-parameters are skipped but
// the one after the modifiers, the protocol's event type.
struct Parameters {
    static constexpr std::size_t Room = 4;
    uint8_t marker = 0;
    std::array<uint32_t, Room> value{};  // a missing number is 0
    std::size_t count = 0;               // numbers given, even beyond Room
    uint32_t event = 0;                  // 1 press, 2 repeat, 3 release; 0 when not given
    uint8_t intermediate = 0;            // the last intermediate byte, 0 for none
    bool malformed = false;

    uint32_t At(std::size_t i) const { return i < Room && i < count ? value[i] : 0; }
};

void Accumulate(uint32_t& v, uint8_t digit) {
    v = v * 10 + (digit - '0');
    if (v > 0xFFFF) v = 0xFFFF;  // no real key number is that large
}

Parameters Parse(const uint8_t* bytes, std::size_t length) {
    Parameters p;
    std::size_t i = 0;
    if (length > 0 && bytes[0] >= 0x3C && bytes[0] <= 0x3F) p.marker = bytes[i++];
    std::size_t sub = 0;  // which sub-parameter of the current number the digits belong to
    for (; i < length && bytes[i] >= 0x30 && bytes[i] <= 0x3F; ++i) {
        const uint8_t b = bytes[i];
        if (p.count == 0) p.count = 1;
        if (b == ';') {
            ++p.count;
            sub = 0;
        } else if (b == ':') {
            ++sub;
        } else if (b > '9') {
            p.malformed = true;  // a marker byte in the middle
        } else if (sub == 0 && p.count <= Parameters::Room) {
            Accumulate(p.value[p.count - 1], b);
        } else if (sub == 1 && p.count == 2) {
            Accumulate(p.event, b);
        }
    }
    for (; i < length; ++i) {
        if (bytes[i] >= 0x20 && bytes[i] <= 0x2F) {
            p.intermediate = bytes[i];
        } else {
            p.malformed = true;  // a parameter byte after an intermediate
        }
    }
    return p;
}

// CSI X, CSI 1 X and CSI 1;m X: the modifiers, or false for another form or for modifiers
// no PC has.
bool LetterForm(const Parameters& p, uint32_t& modifiers) {
    modifiers = 0;
    if (p.count == 0) return true;
    if (p.count > 2 || p.At(0) > 1) return false;
    return ModifiersOf(p.At(1), modifiers);
}

// The key, modifiers and keypad state a protocol sequence names.
struct NamedKey {
    KeyName key = KeyName::Count;  // Count: no PC key
    uint32_t modifiers = 0;
    bool numLockOff = false;
};

// CSI code u, CSI code;m u and CSI code;m;text u. The code is the unshifted character of a
// main key (a shifted one, which the protocol does not send, adds Shift), a C0 key the
// protocol numbers by its byte (Tab, Enter, Esc, Backspace), or a keypad key. Characters
// beyond ASCII, F13 and up, media and modifier keys are no PC key.
NamedKey ProtocolKey(const Parameters& p) {
    NamedKey named;
    if (p.count == 0 || p.count > 3 || !ModifiersOf(p.At(1), named.modifiers)) return {};
    const uint32_t code = p.At(0);
    if ((code >= 0x20 && code <= Del) || code == '\t' || code == '\r' || code == Esc) {
        const Typed& typed = TypedKeys[code];
        named.key = typed.key;
        if (typed.column == Column::Shift) named.modifiers |= ModShift;
    } else if (code >= FirstPadCode && code - FirstPadCode < PadCodes.size()) {
        named.key = PadCodes[code - FirstPadCode].key;
        named.numLockOff = PadCodes[code - FirstPadCode].numLockOff;
    }
    return named;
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

uint32_t KeyDecoder::TakeReports() {
    const uint32_t reports = reports_;
    reports_ = 0;
    return reports;
}

void KeyDecoder::Emit(PcKey key) {
    // CanFeed keeps MaxKeysPerFeed slots free before every Feed and Expire.
    if (outCount_ == OutputRoom) return;
    out_[(outHead_ + outCount_) % OutputRoom] = key;
    ++outCount_;
}

void KeyDecoder::EmitKey(KeyName key, uint32_t modifiers, bool numLockOff) {
    if (key == KeyName::Count) return;
    Column column = ColumnFor(modifiers);
    // With Num Lock off the keypad gives alone what it gives with Shift, and the reverse.
    if (numLockOff && column == Column::Normal) {
        column = Column::Shift;
    } else if (numLockOff && column == Column::Shift) {
        column = Column::Normal;
    }
    const PcCode code = CodeOf(key, column);
    if (code.Empty()) return;  // a combination the PC keyboard does not queue
    Emit(PcKey{code.character, code.scan});
}

void KeyDecoder::EmitTyped(uint8_t ascii, bool alt) {
    const Typed& typed = TypedKeys[ascii & 0x7F];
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
            if (KeyName key{}; Find(LinuxFunctionKeys, byte, key)) EmitKey(key, 0);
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
            // Keys are short, but a primary attributes reply can be long (xterm's lists a
            // dozen features), and it is the one that says the start-up queries are over.
            if (byte == 'c' && introducer_ == '[' && !discardIntermediate_) {
                const Parameters p = Parse(seq_.data(), seqLength_);
                if (p.marker == '?' && p.intermediate == 0 && !p.malformed) {
                    reports_ |= report::PrimaryAttributes;
                }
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
    DispatchSs3(byte);
    Reset();
    return true;
}

bool KeyDecoder::StepString(uint8_t byte) {
    if (state_ == State::StringEscape) {
        const bool content = stringContent_;
        ColourDepth depth = ColourDepth::Ansi16;
        if (byte == '\\' && introducer_ == 'P' &&
            ColoursFromStatusReply({reinterpret_cast<const char*>(seq_.data()), seqLength_},
                                   depth)) {
            colours_ = depth;
            reports_ |= report::Colours;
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
    if (byte == Bel || byte == Can || byte == Sub) {
        Reset();  // BEL ends an OSC as xterm accepts it; CAN and SUB cancel
        return true;
    }
    stringContent_ = true;
    if (introducer_ == 'P') {
        // Longer than any reply asked for: no reply, dropped like the others.
        if (seqLength_ == seq_.size()) introducer_ = 0;
        if (introducer_ == 'P') seq_[seqLength_++] = byte;
    }
    return true;
}

bool KeyDecoder::DispatchCsi(uint8_t final) {
    const Parameters p = Parse(seq_.data(), seqLength_);
    if (p.malformed) return false;
    if (p.marker == '?') {
        if (final == 'y' && p.intermediate == '$' && p.count >= 2 && p.At(0) == 2026 &&
            p.At(1) >= 1 && p.At(1) <= 3) {
            // DECRPM: set, reset or permanently set; 0 is "not recognised" and 4
            // "permanently reset", a mode the terminal will never turn on.
            reports_ |= report::SyncUpdate;
        } else if (final == 'c' && p.intermediate == 0) {
            reports_ |= report::PrimaryAttributes;
        } else if (final == 'u' && p.intermediate == 0 && p.count <= 1) {
            reports_ |= report::KeyboardProtocol;  // the flags in force, whatever they are
        }
        return false;  // any other private reply (DECXCPR and so on) is no key
    }
    if (p.marker != 0 || p.intermediate != 0) return false;  // SGR mouse, DA2 and others
    if (p.event == 3) return false;  // a key let go, should a terminal report releases

    KeyName key = KeyName::Count;
    uint32_t modifiers = 0;
    if (final == 'R') {
        // CSI r;c R is a cursor position report, except that xterm sends modified F3 as
        // CSI 1;m R: row 1 with a column 2-16 is read as F3.
        if ((p.count == 0 || (p.count == 2 && p.At(0) == 1 && p.At(1) >= 2 && p.At(1) <= 16)) &&
            ModifiersOf(p.At(1), modifiers)) {
            EmitKey(KeyName::F3, modifiers);
        }
        return false;
    }
    if (final == 'u') {
        const NamedKey named = ProtocolKey(p);
        EmitKey(named.key, named.modifiers, named.numLockOff);
        return false;
    }
    if (final == 'E') {  // the keypad's middle key, Num Lock off
        if (LetterForm(p, modifiers)) EmitKey(KeyName::Pad5, modifiers, true);
        return false;
    }
    if (Find(LetterKeys, final, key)) {
        if (LetterForm(p, modifiers)) EmitKey(key, modifiers);
        return false;
    }
    if (final == 'Z') {  // back tab
        if (LetterForm(p, modifiers)) EmitKey(KeyName::Tab, modifiers | ModShift);
        return false;
    }
    if (Find(RxvtArrows, final, key)) {
        if (p.count == 0) EmitKey(key, ModShift);
        return false;
    }
    if (final == 'M' && p.count == 0) return true;
    uint32_t implied = 0;
    switch (final) {
        case '~':                           // VT220, with xterm's modifier as a second number
            if (p.count > 2) return false;  // modifyOtherKeys (27;m;c ~) is never asked for
            if (!ModifiersOf(p.At(1), implied)) return false;
            if (p.At(0) == PadBeginCode) {
                EmitKey(KeyName::Pad5, implied, true);
                return false;
            }
            break;
        case '^':  // rxvt: Ctrl
            implied = ModCtrl;
            break;
        case '$':  // rxvt: Shift
            implied = ModShift;
            break;
        case '@':  // rxvt: Ctrl+Shift
            implied = ModCtrl | ModShift;
            break;
        default:
            return false;  // focus (CSI I, CSI O), unknown finals
    }
    if (p.count == 0 || (final != '~' && p.count != 1)) return false;
    for (const TildeKey& t : TildeKeys) {
        if (t.number == p.At(0)) {
            EmitKey(t.key, t.modifiers | implied);
            return false;
        }
    }
    // 200~ and 201~ (bracketed paste) and unknown numbers are dropped.
    return false;
}

void KeyDecoder::DispatchSs3(uint8_t final) {
    const Parameters p = Parse(seq_.data(), seqLength_);
    if (p.malformed || p.marker != 0 || p.count > 2) return;
    // ESC O m X (old xterm) or ESC O 1;m X.
    uint32_t modifiers = 0;
    if (!ModifiersOf(p.count == 2 ? p.At(1) : p.At(0), modifiers)) return;
    if (p.count == 2 && p.At(0) > 1) return;
    KeyName key = KeyName::Count;
    if (Find(LetterKeys, final, key) || Find(KeypadKeys, final, key)) {
        EmitKey(key, modifiers);
    } else if (Find(RxvtArrows, final, key)) {
        EmitKey(key, modifiers | ModCtrl);
    }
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
    const Typed& typed = TypedKeys[character];
    return CodeOf(typed.key, typed.column).scan;
}

}  // namespace qm::terminal
