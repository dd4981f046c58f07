// The host for tests: keys come from a script, time is virtual (a wait advances the clock
// at once, and the script may let time pass while the program waits for a key), tones are
// recorded, blink runs on the virtual clock, and the screen is read back from text memory. A check
// step runs when the program polls an empty queue for the second time in a row, that is
// when it is idle and its screen complete. When the script runs out, the run ends with
// ScriptEnd.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/dos_files.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/place_opener.h"

namespace qm::headless {

using platform::AdapterKind;
using platform::Host;
using platform::Machine;
using platform::PcKey;
using platform::PosixFileSystem;

struct ScriptEnd {};  // thrown when the program polls after the last script step

struct ToneEvent {
    uint64_t atMs;  // virtual time the speaker changed
    uint32_t hz;    // 0 = silence
    friend bool operator==(const ToneEvent&, const ToneEvent&) = default;
};

class HeadlessHost final : public Host {
  public:
    using Check = std::function<void(Machine&)>;

    // A key typed when the program next polls an empty queue.
    HeadlessHost& Key(PcKey key);
    HeadlessHost& Key(uint8_t character, uint8_t scan = 0) { return Key(PcKey{character, scan}); }
    HeadlessHost& Extended(uint8_t scan) { return Key(PcKey{0, scan}); }
    // Ordinary characters, one key step each.
    HeadlessHost& Type(std::string_view text);
    // Keys typed while the program is busy: typed into the keyboard buffer at the next call
    // into the host of any kind (a wait, a tone, a poll, a file operation); those beyond
    // its room are dropped, as the machine drops them.
    HeadlessHost& TypeAhead(std::initializer_list<PcKey> keys);
    HeadlessHost& Break();
    // A break request during a long file operation: at the next busy turn it ends the
    // program with the break's exit code, as the terminal host does. Should the program
    // poll the keyboard first, it arrives there as an ordinary break request.
    HeadlessHost& BreakWhileBusy();
    HeadlessHost& Then(Check check);
    // Opens a written place as a host does: from the next empty poll on, the opener types
    // its keys one at a time, each when the program has taken the last; then the script
    // goes on.
    HeadlessHost& Open(const platform::PlaceForm& place);
    const platform::PlaceOpener& opener() const { return opener_; }
    // Time passing while the program waits for a key: `ms` on the virtual clock, at the next
    // poll of an empty queue.
    HeadlessHost& Pass(uint32_t ms);

    void ServiceKeyboard(Machine& m, bool block) override;
    void Wait(Machine& m, uint32_t ms) override;
    void Speaker(Machine& m, uint32_t hz) override;
    void Present(Machine& m) override;
    void Busy(Machine& m) override;

    // Called at the start of every timed wait, with the screen as it stands then.
    std::function<void(Machine&, uint32_t ms)> onWait;
    // Called as the speaker changes, with the machine as it stands then.
    std::function<void(Machine&, uint32_t hz)> onTone;

    uint64_t nowMs = 0;
    platform::BlinkClock blink;  // the phase of blinking text, brought to nowMs at every call
    std::vector<ToneEvent> tones;
    std::vector<uint32_t> waits;  // every timed wait, in ms
    uint64_t polls = 0;           // keyboard services with an empty queue
    uint64_t busyTurns = 0;       // turns given between the fills of a long file operation

  private:
    struct Step {
        enum Kind { KeyStep, TypeAheadStep, CheckStep, BusyBreakStep, OpenStep, PassStep } kind;
        std::vector<PcKey> keys;
        Check check;
        platform::PlaceForm place{};
        uint32_t ms = 0;
    };
    void TakeTypeAhead(Machine& m);
    void Tick(const Machine& m);
    std::deque<Step> steps_;
    platform::PlaceOpener opener_;
    bool idle_ = false;  // the last poll found the queue empty and delivered nothing
};

// A machine with a headless host and the real file system, for tests.
struct HeadlessPc {
    explicit HeadlessPc(AdapterKind adapter = AdapterKind::Vga) : machine(adapter, host, files) {}
    HeadlessHost host;
    PosixFileSystem files;
    Machine machine;
};

// Reading the screen back: the character of a cell as UTF-8 (code page 437), its
// attribute, and a row as text. Columns and rows are 1-based.
uint8_t CellChar(const Machine& m, int col, int row);
uint8_t CellAttr(const Machine& m, int col, int row);
std::string RowText(const Machine& m, int row);  // 80 characters, UTF-8

}  // namespace qm::headless
