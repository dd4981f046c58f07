// The terminal host's signals. Every signal whose default action ends the process gives
// the terminal back first and then ends it as it would have; a break request, a resize, a
// stop and a continue are recorded for the host's loop and wake its poll.
#pragma once

#include <signal.h>

#include <array>
#include <cstddef>
#include <memory>

#include "platform/unique_fd.h"

namespace qm::terminal {

enum class SignalEvent : uint8_t { Break, Resize, Suspend, Continue };

// The handlers, installed for as long as one lives (one at a time). Crash signals run on
// an alternate stack of their own, so that a stack overflow still gives the terminal back.
class SignalHandlers {
  public:
    // Throws TerminalError when the wake-up pipe cannot be made; nothing is installed then.
    SignalHandlers();
    ~SignalHandlers();  // every handler and the signal stack as they were before
    SignalHandlers(const SignalHandlers&) = delete;
    SignalHandlers& operator=(const SignalHandlers&) = delete;

    // Readable whenever a recorded signal has come since the last Drain.
    int WakeFd() const { return wakeRead_.get(); }
    void Drain() const;
    // Whether the event came since the last call.
    static bool Take(SignalEvent event);
    // Stops the process as the stop key would, and returns once it is continued.
    void StopProcess();
    // The stop key stops this process: its parent left SIGTSTP to it, not ignored (as a
    // shell without job control, which could not continue it, does).
    bool MayStop() const { return mayStop_; }

    // Every signal that ends the process by default and can be caught.
    static std::size_t FatalSignals(std::array<int, 64>& out);

  private:
    void Install(int sig, void (*handler)(int), int flags);

    platform::UniqueFd wakeRead_;
    platform::UniqueFd wakeWrite_;
    std::unique_ptr<std::byte[]> altStack_;
    stack_t previousStack_{};
    std::array<struct sigaction, NSIG> previous_{};
    std::array<bool, NSIG> installed_{};
    bool mayStop_ = true;
};

// While one lives, the fatal signals wait: the host's own way out is not cut in two by one.
class FatalSignalsHeld {
  public:
    FatalSignalsHeld();
    ~FatalSignalsHeld();
    FatalSignalsHeld(const FatalSignalsHeld&) = delete;
    FatalSignalsHeld& operator=(const FatalSignalsHeld&) = delete;

  private:
    sigset_t previous_{};
};

}  // namespace qm::terminal
