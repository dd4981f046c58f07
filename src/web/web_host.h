// The host for the browser: shows text memory on the page's canvas and in #screen-text,
// feeds the keyboard queue from the page's key events, sounds the speaker through
// WebAudio, and gives the browser its turn whenever the program polls an unchanged screen
// or waits, so that an idle page does no work.
#pragma once

#include <cstdint>

#include "platform/host.h"
#include "platform/machine.h"
#include "web/screen_painter.h"

namespace qm::web {

class WebHost final : public platform::Host {
  public:
    void ServiceKeyboard(platform::Machine& m, bool block) override;
    void Wait(platform::Machine& m, uint32_t ms) override;
    void Speaker(platform::Machine& m, uint32_t hz) override;
    void Present(platform::Machine& m) override;
    void Busy(platform::Machine& m) override;

    // The end of a run: the failure line written at the cursor as DOS writes to the
    // screen, the last frame shown, the page told, and silence.
    void Finish(platform::Machine& m, const platform::ProgramExit& exit);
    // Waits for "Start again", the last screen still blinking meanwhile.
    void AwaitRestart(platform::Machine& m);

  private:
    // Paints what changed and returns true when the frame differs from the last one.
    bool Show(platform::Machine& m);
    // Moves the page's keys into the keyboard queue while it has room.
    void TakeKeys(platform::Machine& m, bool busy = false);
    // Milliseconds until the next blink change, or -1 when nothing blinks.
    int UntilBlink() const;
    void YieldIfLong();

    ScreenPainter painter_;
    ScreenText text_;
    BlinkPhase phase_{};
    double nextTextBlink_ = 0;  // page time of the next blink change, 0 when none runs
    double nextCursorBlink_ = 0;
    double lastYield_ = 0;
    uint64_t shownGeneration_ = ~uint64_t{0};
    platform::CursorState shownCursor_{};
};

}  // namespace qm::web
