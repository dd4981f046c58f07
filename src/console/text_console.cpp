// The PC text console: screen clear, text attribute, keys, tone, wait and program end.
#include "console/text_console.h"

#include "platform/program_exit.h"

namespace qm::console {

using platform::Registers;

// Drives screen, keyboard and speaker through the machine's BIOS-style calls, with two pieces of
// state kept between calls. The attribute picked up here is edited by the colour setters and used
// by the next clear. A scan code held back by one key read is handed out by the next.
void TextConsole::Prepare() {
    Registers r{.ax = 0x0F00};
    machine_.Int10(r);
    const uint8_t mode = r.Al() & 0x7F;
    if (mode > 3 && mode != 7) {
        Registers set{.ax = 0x0003};
        machine_.Int10(set);
    }
    Registers read{.ax = 0x0800};
    machine_.Int10(read);
    textAttr_ = read.Ah() & 0x7F;
}

void TextConsole::ClearScreen() {
    // Scrolling by 0 lines blanks the window, rows 0-24 and columns 0-79, but leaves the cursor
    // where it was, hence the second call.
    Registers clear{
        .ax = 0x0600, .bx = static_cast<uint16_t>(textAttr_ << 8), .cx = 0x0000, .dx = 0x184F};
    machine_.Int10(clear);
    Registers home{.ax = 0x0200, .bx = 0, .cx = 0, .dx = 0};
    machine_.Int10(home);
}

void TextConsole::SetTextColor(uint8_t c) {
    // Background bits survive: 0x17 with c = 20 gives 0x94.
    textAttr_ = static_cast<uint8_t>((textAttr_ & 0x70) | (c & 0x0F) | (c >= 16 ? 0x80 : 0));
}

void TextConsole::SetTextBackground(uint8_t c) {
    textAttr_ = static_cast<uint8_t>((textAttr_ & 0x8F) | ((c & 0x07) << 4));
}

bool TextConsole::KeyAvailable() {
    return scanPending_ || machine_.KeyWaiting();
}

uint8_t TextConsole::ReadKeyChar() {
    if (scanPending_) {
        scanPending_ = false;
        return pendingScan_;
    }
    const platform::PcKey key = machine_.ReadKey();
    if (key.breakRequest) EndProgram(BreakExitCode);
    if (key.character == 0) {
        // Held so that KeyAvailable stays true until the second half is read.
        pendingScan_ = key.scan;
        scanPending_ = true;
    }
    return key.character;
}

void TextConsole::ToneOn(uint16_t hz) {
    if (hz <= 18) return;  // the timer's divisor would not fit in 16 bits
    machine_.Sound(hz);
}

void TextConsole::ToneOff() {
    machine_.Sound(0);
}

void TextConsole::WaitMilliseconds(uint16_t ms) {
    if (ms == 0) return;
    machine_.Delay(ms);
}

void TextConsole::EndProgram(int code) {
    // Thrown, so callers' destructors run as the stack unwinds.
    throw platform::ProgramExit{code, {}};
}

}  // namespace qm::console
