// The PC text console: clear screen in a current text attribute, key test and key read,
// the speaker's tone, a millisecond wait and the end of the program.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace qm::console {

// Exit code of a run ended by the break key.
inline constexpr int BreakExitCode = platform::BreakExitCode;

class TextConsole {
  public:
    explicit TextConsole(platform::Machine& machine) : machine_(machine) {}

    platform::Machine& machine() { return machine_; }

    // Before anything is drawn: a graphics mode is replaced by text mode 3; the current
    // text attribute becomes the attribute of the cell under the cursor, blink cleared.
    void Prepare();

    void ClearScreen();                 // spaces in the current attribute, cursor to 1,1
    void SetTextColor(uint8_t c);       // foreground c mod 16, blink when c >= 16
    void SetTextBackground(uint8_t c);  // background c mod 8
    uint8_t TextAttr() const { return textAttr_; }

    bool KeyAvailable();    // a key, or the scan code of an extended key, is waiting
    uint8_t ReadKeyChar();  // waits; an extended key gives 0, then its scan code

    void ToneOn(uint16_t hz);  // hz of 18 or less changes nothing
    void ToneOff();
    void WaitMilliseconds(uint16_t ms);

    [[noreturn]] void EndProgram(int code);

  private:
    platform::Machine& machine_;
    uint8_t textAttr_ = 0x07;
    uint8_t pendingScan_ = 0;
    bool scanPending_ = false;
};

}  // namespace qm::console
