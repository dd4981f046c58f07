// The emulated PC: text memory, the video service, the status register, the keyboard
// queue, the pointer vector, and the calls through which the program reaches its host.
#include "platform/machine.h"

#include <algorithm>

#include "platform/host.h"

namespace qm::platform {

// The queue is a ring: the oldest key sits at head_, and the first free slot lies count_ places
// on, wrapped at Capacity. A full queue refuses the new key and keeps the old ones, so the caller
// must look at the result.
bool KeyQueue::Push(PcKey key) {
    if (Full()) return false;
    keys_[(head_ + count_) % Capacity] = key;
    ++count_;
    return true;
}

// The caller must know that a key is there, as ReadKey does by polling first: nothing here checks,
// and on an empty queue count_ would still be lowered.
PcKey KeyQueue::Pop() {
    PcKey key = keys_[head_];
    head_ = (head_ + 1) % Capacity;
    --count_;
    return key;
}

// Time is counted in reads, not by a clock: each read moves phase_ on by one. A line gives
// DisplayReads times 00h, then RetraceReads times 01h; after VisibleLines such lines come
// VerticalReads times 09h. A loop that waits for a retrace bit to change therefore ends after a
// bounded number of reads.
uint8_t StatusRegister::Read() {
    ++reads;
    constexpr uint32_t line = DisplayReads + RetraceReads;
    constexpr uint32_t frame = line * VisibleLines + VerticalReads;
    const uint32_t at = phase_;
    phase_ = (phase_ + 1) % frame;
    if (at >= line * VisibleLines) return 0x09;  // vertical retrace: bits 3 and 0
    return (at % line) >= DisplayReads ? 0x01 : 0x00;
}

Machine::Machine(AdapterKind adapter, Host& host, FileSystem& files)
    : adapter_(adapter),
      host_(host),
      files_(files),
      videoMode_(adapter == AdapterKind::Monochrome ? 7 : 3) {
    if (adapter == AdapterKind::Monochrome) {
        cursor_.startLine = 12;
        cursor_.endLine = 13;
    }
    SetMode(videoMode_);
}

// polling_ is true just while the host serves the keyboard; PressKey reads it to tell a program
// asking for keys from a busy one.
void Machine::Poll(bool block) {
    struct Polling {
        bool& on;
        explicit Polling(bool& flag) : on(flag) { on = true; }
        ~Polling() { on = false; }  // a host that ends the program ends the poll too
    } polling(polling_);
    host_.ServiceKeyboard(*this, block);
}

bool Machine::KeyWaiting() {
    if (keyboard_.Empty()) Poll(false);
    return !keyboard_.Empty();
}

PcKey Machine::ReadKey() {
    while (keyboard_.Empty()) Poll(true);
    const PcKey key = keyboard_.Pop();
    lastKeyRead_ = key;
    // A break request that once met a full queue goes in now, since the Pop above has freed a
    // slot. It lands behind the keys already queued.
    if (breakWaiting_) breakWaiting_ = !keyboard_.Push(PcKey{0, 0, true});
    return key;
}

// The generation moves only when the place really changes. PlaceOpener::Step relies on this to see
// that a key it typed led nowhere.
void Machine::SetPlace(const Place& place) {
    if (place == place_) return;
    place_ = place;
    ++placeGeneration_;
}

// A break request refused by a full queue is remembered for ReadKey to queue later, though the
// result is still false; any other refused key is the caller's to keep or lose.
bool Machine::TypeKey(PcKey key) {
    if (keyboard_.Push(key)) return true;
    if (key.breakRequest) breakWaiting_ = true;
    return false;
}

// A break request passes by the holding rules and counts as typed even when it is only remembered.
// Held leaves the key with the caller, while Dropped means that the queue was full.
KeyPress Machine::PressKey(PcKey key) {
    if (key.breakRequest) {
        TypeKey(key);
        return KeyPress::Typed;
    }
    // Polling, the program takes one key and comes back for the next; busy, it takes
    // none, and a held burst keeps its place ahead of what comes after it.
    if (polling_ ? !keyboard_.Empty() : holding_) {
        // Once set, this also holds the keys pressed while the program is busy, until a poll finds
        // the queue empty; otherwise a later key could overtake a held one.
        holding_ = true;
        return KeyPress::Held;
    }
    holding_ = false;
    return TypeKey(key) ? KeyPress::Typed : KeyPress::Dropped;
}

void Machine::Sound(uint32_t hz) {
    host_.Speaker(*this, hz);
}

void Machine::Delay(uint32_t ms) {
    host_.Wait(*this, ms);
}

void Machine::Present() {
    host_.Present(*this);
}

void Machine::Busy() {
    host_.Busy(*this);
}

uint8_t* Machine::TextByte(uint16_t segment, uint16_t offset) {
    if (segment == MonoSegment && offset < monoMemory_.size()) return &monoMemory_[offset];
    if (segment == ColourSegment && offset < colourMemory_.size()) return &colourMemory_[offset];
    return nullptr;
}

void Machine::Store8(uint16_t segment, uint16_t offset, uint8_t value) {
    if (uint8_t* p = TextByte(segment, offset)) {
        // textStores_ counts each store that lands in text memory, textGeneration_ only those that
        // change a byte, so redrawing the same text leaves the generation alone.
        ++textStores_;
        if (*p != value) {
            *p = value;
            ++textGeneration_;
        }
    }
}

void Machine::Store16(uint16_t segment, uint16_t offset, uint16_t value) {
    // Little-endian like the PC: the low byte (the character) first.
    Store8(segment, offset, value & 0xFF);
    // The cast wraps the offset within the segment: after FFFFh comes 0.
    Store8(segment, static_cast<uint16_t>(offset + 1), value >> 8);
}

// Segment 0 can be read here but not written through Store8, whose TextByte knows only the two
// text memories. An address nobody answers reads as FFh.
uint8_t Machine::Load8(uint16_t segment, uint16_t offset) const {
    if (segment == 0 && offset < vectorTable_.size()) return vectorTable_[offset];
    if (segment == MonoSegment && offset < monoMemory_.size()) return monoMemory_[offset];
    if (segment == ColourSegment && offset < colourMemory_.size()) return colourMemory_[offset];
    return 0xFF;
}

uint16_t Machine::Load16(uint16_t segment, uint16_t offset) const {
    return static_cast<uint16_t>(Load8(segment, offset) |
                                 Load8(segment, static_cast<uint16_t>(offset + 1)) << 8);
}

uint8_t Machine::In(uint16_t port) {
    if (port == StatusPort && adapter_ != AdapterKind::Monochrome) return status.Read();
    return 0xFF;
}

// The span looks straight into text memory, so later stores show through it.
std::span<const uint8_t, ScreenBytes> Machine::VisiblePage() const {
    const uint8_t* memory = videoMode_ == 7 ? monoMemory_.data() : colourMemory_.data();
    return std::span<const uint8_t, ScreenBytes>(memory, ScreenBytes);
}

void Machine::SetMode(uint8_t mode) {
    // A monochrome adapter knows only mode 7; a colour adapter every mode but 7.
    if (adapter_ == AdapterKind::Monochrome) mode = 7;
    if (adapter_ != AdapterKind::Monochrome && mode == 7) mode = 3;
    videoMode_ = mode;
    uint8_t* memory = mode == 7 ? monoMemory_.data() : colourMemory_.data();
    // The page is filled directly, not through Store8: textStores_ stays as it was and the
    // generation rises once for the whole clear.
    for (std::size_t i = 0; i < ScreenBytes; i += 2) {
        memory[i] = ' ';
        memory[i + 1] = 0x07;
    }
    ++textGeneration_;
    cursor_.column = cursor_.row = 0;
}

void Machine::ScrollWindow(const Registers& r) {
    // Only the clear (AL = 0) and whole-line scrolls up that a text console needs.
    const int top = r.Ch(), left = r.Cl();
    const int bottom = std::min<int>(r.Dh(), ScreenRows - 1);
    const int right = std::min<int>(r.Dl(), ScreenColumns - 1);
    // Only the lower right corner is clamped; a window that starts off the screen is caught here,
    // before any cell is touched.
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    // A count of 0, or one that reaches the height, blanks the whole window. With rows 5 to 9 and
    // AL = 2, rows 5 to 7 take rows 7 to 9, and rows 8 and 9 become blank.
    const int lines = r.Al() == 0 || r.Al() >= height ? height : r.Al();
    const uint16_t segment = videoMode_ == 7 ? MonoSegment : ColourSegment;
    auto cell = [](int row, int col) {
        return static_cast<uint16_t>((row * ScreenColumns + col) * 2);
    };
    // Rows go from the top down because each is copied from one below it; the other way round, a
    // source row would be overwritten before it was read.
    for (int row = top; row <= bottom; ++row) {
        for (int col = left; col <= right; ++col) {
            const int from = row + lines;
            const uint16_t value = from <= bottom ? Load16(segment, cell(from, col))
                                                  : static_cast<uint16_t>(r.Bh() << 8 | ' ');
            Store16(segment, cell(row, col), value);
        }
    }
}

void Machine::Int10(Registers& r) {
    const bool ega = adapter_ == AdapterKind::Ega || adapter_ == AdapterKind::Vga;
    const bool vga = adapter_ == AdapterKind::Vga;
    switch (r.Ah()) {
        case 0x00:
            // Bit 7, which asks an EGA BIOS to keep the screen contents, is masked off: SetMode
            // clears the page in either case.
            SetMode(r.Al() & 0x7F);
            break;
        case 0x01:
            cursor_.startLine = r.Ch();
            cursor_.endLine = r.Cl();
            break;
        case 0x02:
            cursor_.row = std::min<uint8_t>(r.Dh(), ScreenRows - 1);
            cursor_.column = std::min<uint8_t>(r.Dl(), ScreenColumns - 1);
            break;
        case 0x03:
            r.cx = static_cast<uint16_t>(cursor_.startLine << 8 | cursor_.endLine);
            r.dx = static_cast<uint16_t>(cursor_.row << 8 | cursor_.column);
            break;
        case 0x06:
            ScrollWindow(r);
            break;
        case 0x08: {
            const uint16_t segment = videoMode_ == 7 ? MonoSegment : ColourSegment;
            const auto at =
                static_cast<uint16_t>((cursor_.row * ScreenColumns + cursor_.column) * 2);
            r.ax = Load16(segment, at);
            break;
        }
        case 0x0F:
            // AH is the width and AL the mode: 80 columns in mode 3 give 5003h. Clearing BH
            // reports page 0 and keeps BL.
            r.ax = static_cast<uint16_t>(ScreenColumns << 8 | videoMode_);
            r.bx &= 0x00FF;
            break;
        case 0x12:
            if (r.Bl() == 0x32 && vga) {
                // The function number returned in AL is the sign of support. On a lesser adapter
                // the registers stay untouched, which is how a program tells the adapters apart.
                r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | 0x12);
            } else if (r.Bl() == 0x10 && ega) {
                r.bx = 0x0003;  // colour, 256 KiB
                r.cx = 0x0009;  // feature bits 0, switches 9
            }
            break;
        case 0x1C:
            if (vga) r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | 0x1C);
            break;
        default:
            break;
    }
}

// Vector 33h lies at 33h * 4 = CCh, offset before segment and low byte first, where Load8 finds it
// through segment 0.
void Machine::InstallPointerDriver(uint16_t offset, uint16_t segment, bool answers) {
    vectorTable_[0xCC] = offset & 0xFF;
    vectorTable_[0xCD] = offset >> 8;
    vectorTable_[0xCE] = segment & 0xFF;
    vectorTable_[0xCF] = segment >> 8;
    pointerAnswers_ = answers;
}

void Machine::Int33(Registers& r) {
    if (r.ax == 0) {
        ++pointerResets;
        // FFFFh says that a driver is present, and BX gives its two buttons.
        r.ax = pointerAnswers_ ? 0xFFFF : 0;
        r.bx = pointerAnswers_ ? 2 : 0;
    }
}

}  // namespace qm::platform
