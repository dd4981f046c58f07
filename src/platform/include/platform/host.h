// What drives the emulated PC: the terminal host for the real program, the headless host
// for tests. The machine calls the host whenever the program could be waiting for the
// outside world, and the host shows text memory before it waits for anything.
#pragma once

#include <cstdint>
#include <string_view>

namespace qm::platform {

class Machine;

class Host {
  public:
    virtual ~Host() = default;

    // The program polled the keyboard and found the queue empty. The host shows the
    // current frame and moves typed keys into the queue. With `block` it returns only once
    // a key is queued; without, it may still wait for the terminal a little, but returns
    // as soon as there is input.
    virtual void ServiceKeyboard(Machine& m, bool block) = 0;

    // A timed wait of `ms` milliseconds; keys typed meanwhile are queued, not lost.
    virtual void Wait(Machine& m, uint32_t ms) = 0;

    // The speaker: `hz` > 0 sounds a tone until the next call, 0 is silence.
    virtual void Speaker(Machine& m, uint32_t hz) = 0;

    // A file operation that may take long is about to start: show the frame first.
    virtual void Present(Machine& m) = 0;

    // A long file operation is under way (called between buffer fills): the host takes its
    // turn, keeping the screen alive (blink) and queueing typed keys, and may end the
    // program (throw ProgramExit) on a break request or when the terminal has gone away.
    virtual void Busy(Machine& m) { Present(m); }
};

}  // namespace qm::platform
