// The PC that the program runs on, reproduced in software: text memory, the video
// service, the colour adapter's status register, the keyboard queue, the interrupt vector
// of the pointer driver, the speaker and the clock. The program above this layer talks to
// it only through these calls; a Host (terminal or headless) shows the text memory and
// feeds the keyboard.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/place.h"
#include "platform/program_exit.h"

namespace qm::platform {

class Host;
class FileSystem;

enum class AdapterKind : uint8_t {
    Monochrome,  // MDA/Hercules: text mode 7, memory at B000h
    Cga,         // plain colour adapter: no EGA/VGA probe succeeds, snow without retrace waits
    Ega,         // answers only the EGA configuration query
    Vga,         // answers all three probes
};

inline constexpr uint16_t MonoSegment = 0xB000;
inline constexpr uint16_t ColourSegment = 0xB800;
inline constexpr uint16_t StatusPort = 0x3DA;
inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr std::size_t ScreenBytes = ScreenColumns * ScreenRows * 2;  // 4,000

// General registers for the software interrupts this machine answers (10h and 33h).
struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint8_t Al() const { return ax & 0xFF; }
    uint8_t Ah() const { return ax >> 8; }
    uint8_t Bl() const { return bx & 0xFF; }
    uint8_t Bh() const { return bx >> 8; }
    uint8_t Cl() const { return cx & 0xFF; }
    uint8_t Ch() const { return cx >> 8; }
    uint8_t Dl() const { return dx & 0xFF; }
    uint8_t Dh() const { return dx >> 8; }
};

// One keystroke as the BIOS queues it. A break request (SIGINT on the terminal) is queued
// like a key so that it ends the wait of whoever polls, and ends the program when read.
struct PcKey {
    uint8_t character = 0;  // 0 for an extended key
    uint8_t scan = 0;       // the key's scan code
    bool breakRequest = false;
    friend bool operator==(const PcKey&, const PcKey&) = default;
};

// The BIOS keyboard buffer: a ring of (character, scan code) pairs with room for 15 keys,
// as the PC's 16-word buffer has (one word stays free to tell full from empty). A key typed
// into a full buffer is dropped, as the BIOS drops it.
class KeyQueue {
  public:
    static constexpr std::size_t Capacity = 15;
    bool Empty() const { return count_ == 0; }
    bool Full() const { return count_ == Capacity; }
    std::size_t Size() const { return count_; }
    bool Push(PcKey key);  // false when full
    PcKey Pop();           // precondition: !Empty()
    const PcKey& Front() const { return keys_[head_]; }
    void Clear() { head_ = count_ = 0; }

  private:
    std::array<PcKey, Capacity> keys_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

// The colour adapter's status register at 3DAh, simulated as a raster that advances one
// step per read: each scan line is a display period (bit 0 clear) then a horizontal
// retrace (bit 0 set); after the last visible line comes a vertical retrace (bits 0 and 3).
class StatusRegister {
  public:
    static constexpr uint32_t DisplayReads = 3;  // reads per line with bit 0 clear
    static constexpr uint32_t RetraceReads = 1;  // reads per line with bit 0 set
    static constexpr uint32_t VisibleLines = 200;
    static constexpr uint32_t VerticalReads = 40;  // reads in the vertical retrace

    uint8_t Read();
    uint64_t reads = 0;  // total reads, for tests

  private:
    uint32_t phase_ = 0;
};

// Shape and position of the hardware cursor as the video service keeps them.
struct CursorState {
    uint8_t startLine = 6;
    uint8_t endLine = 7;
    uint8_t column = 0;  // 0-based
    uint8_t row = 0;     // 0-based
    // Hidden when the start line lies below the end line, or bit 5 asks for no cursor.
    bool Visible() const { return (startLine & 0x20) == 0 && startLine <= endLine; }
};

// What became of a key pressed on the host's keyboard (Machine::PressKey).
enum class KeyPress : uint8_t {
    Typed,    // in the keyboard buffer
    Dropped,  // the program was busy and the buffer full
    Held,     // not taken yet: the host keeps it, and every key after it, for the next poll
};

class Machine {
  public:
    Machine(AdapterKind adapter, Host& host, FileSystem& files);

    AdapterKind adapter() const { return adapter_; }
    FileSystem& files() { return files_; }

    // The keyboard, the speaker, the clock and the screen as the program reaches them:
    // each call gives the host its part. Nothing above this layer sees the host itself.
    bool KeyWaiting();  // a key is queued; looks for typed keys first when none is
    PcKey ReadKey();    // waits for a key and takes it from the queue
    // The key ReadKey took last (none before the first): the key the program is acting on,
    // so that a host can tell what a beep answers.
    const PcKey& lastKeyRead() const { return lastKeyRead_; }
    // A key typed on the keyboard, as the BIOS's keyboard interrupt takes it: queued, or
    // dropped when the 15-key buffer is full (false). A break request is never dropped:
    // with the buffer full it waits and takes the first place that comes free.
    bool TypeKey(PcKey key);
    // A key pressed on the host's keyboard, by the one rule every host follows. While the
    // program waits for a key, keys come to it one at a time as it takes them: a burst (a
    // paste, keys sent in one write) is held by the host, pressed again at the program's
    // next poll, and never dropped. While it is busy (a tone, a delay, a load), a key goes
    // into the 15-key buffer as TypeKey takes it, and one typed into the full buffer is
    // dropped; but while keys of a burst are still held, those pressed after them wait
    // behind them. A break request is never held.
    KeyPress PressKey(PcKey key);
    void Sound(uint32_t hz);  // the speaker sounds `hz` until the next call; 0 is silence
    void Delay(uint32_t ms);  // a timed wait; keys typed meanwhile are queued
    // Before a file operation that may take long: the frame is shown first.
    void Present();
    // Between the buffer fills of a long file operation: the host keeps the screen alive
    // and queues typed keys, and may end the program on a break request or a hang-up.
    void Busy();

    // Memory. Text memory is backed at B000h (4 KiB) and B800h (16 KiB); the interrupt
    // vector table at 0000h. A store anywhere else, or past the backed bytes, is dropped.
    void Store16(uint16_t segment, uint16_t offset, uint16_t value);
    void Store8(uint16_t segment, uint16_t offset, uint8_t value);
    uint8_t Load8(uint16_t segment, uint16_t offset) const;
    uint16_t Load16(uint16_t segment, uint16_t offset) const;

    // I/O ports: only the colour adapter's status register answers; other reads give FFh.
    uint8_t In(uint16_t port);
    void DisableInterrupts() { interruptsEnabled = false; }
    void EnableInterrupts() { interruptsEnabled = true; }

    // Software interrupts.
    void Int10(Registers& r);  // video service
    void Int33(Registers& r);  // pointer driver; reached only if the vector is set

    // The 4,000 bytes of the page the current video mode displays.
    std::span<const uint8_t, ScreenBytes> VisiblePage() const;
    uint8_t videoMode() const { return videoMode_; }
    const CursorState& cursor() const { return cursor_; }
    // Incremented by every store that changes a byte of text memory, so that a host can
    // tell an unchanged frame (a loop rewriting the same cells) from a new one.
    uint64_t textGeneration() const { return textGeneration_; }
    // Every store into text memory, changed or not.
    uint64_t textStores() const { return textStores_; }

    // Where the reader is, as the program last said it. SetPlace counts a change in
    // placeGeneration (an unchanged place is not counted), so a host can tell a new place
    // from a screen redrawn in the same place.
    const Place& place() const { return place_; }
    void SetPlace(const Place& place);
    uint64_t placeGeneration() const { return placeGeneration_; }

    // Sets the interrupt-33h vector (0000:00CC) as an installed pointer driver would;
    // `answers` is what the driver's reset then reports.
    void InstallPointerDriver(uint16_t offset, uint16_t segment, bool answers);

    // The keyboard buffer, read by the program through KeyWaiting and ReadKey and filled
    // only through TypeKey; const so that nothing else goes around the rule.
    const KeyQueue& keyboard() const { return keyboard_; }

    StatusRegister status;
    bool interruptsEnabled = true;
    uint32_t pointerResets = 0;  // calls of the pointer driver's reset function

  private:
    void Poll(bool block);  // the host's turn, with the program waiting for a key
    uint8_t* TextByte(uint16_t segment, uint16_t offset);
    void SetMode(uint8_t mode);
    void ScrollWindow(const Registers& r);

    KeyQueue keyboard_;
    bool breakWaiting_ = false;  // a break request typed into a full buffer
    PcKey lastKeyRead_{};
    bool polling_ = false;  // the program polled the keyboard and found it empty
    bool holding_ = false;  // the last key pressed was held: the host holds a burst
    AdapterKind adapter_;
    Host& host_;
    FileSystem& files_;
    uint8_t videoMode_;
    CursorState cursor_{};
    uint64_t textGeneration_ = 0;
    uint64_t textStores_ = 0;
    bool pointerAnswers_ = false;
    Place place_{};
    uint64_t placeGeneration_ = 0;
    std::array<uint8_t, 0x1000> monoMemory_{};
    std::array<uint8_t, 0x4000> colourMemory_{};
    std::array<uint8_t, 0x400> vectorTable_{};  // 0000:0000-03FF, all zero: no drivers
};

}  // namespace qm::platform
