// The host for the browser: shows text memory on the page's canvas and as its review text,
// types the page's key events on the machine's keyboard as they come, sounds the speaker through
// WebAudio, and gives the browser its turn whenever the program polls an unchanged screen
// or waits, so that an idle page does no work.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "narration/narrator.h"
#include "platform/display.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/place_opener.h"
#include "web/place_json.h"
#include "web/screen_painter.h"
#include "web/screen_review.h"
#include "web/web_keys.h"

namespace qm::web {

class WebHost final : public platform::Host {
  public:
    void ServiceKeyboard(platform::Machine& m, bool block) override;
    void Wait(platform::Machine& m, uint32_t ms) override;
    void Speaker(platform::Machine& m, uint32_t hz) override;
    void Present(platform::Machine& m) override;
    void Busy(platform::Machine& m) override;

    // The machine of the run under way, whose keyboard the page's keys are typed on; none
    // between runs.
    void Attach(platform::Machine* m);
    // A key pressed on the page (the page calls this while the program waits or yields),
    // pressed on the machine's keyboard by its rule: true when it is in the keyboard buffer
    // or held for the program's next poll, false when the PC has no such key, the program
    // was busy and the buffer full, or no run is under way.
    bool Type(const BrowserKey& key);
    // Opens `form` by typing the keys a reader would, one each time the program has taken
    // the last; the page hears the outcome (qm_page_opened). A key the reader types ends
    // the opening there.
    void Open(const platform::PlaceForm& form);
    void StopOpening();

    // The end of a run: the failure line written at the cursor as DOS writes to the
    // screen, the last frame shown, the page told, and silence.
    void Finish(platform::Machine& m, const platform::ProgramExit& exit);
    // Waits for "Start again", the last screen still blinking meanwhile.
    void AwaitRestart(platform::Machine& m);

  private:
    // Paints what changed and returns true when the frame differs from the last one.
    bool Show(platform::Machine& m);
    // Tells the page what the screen says, when text memory changed since the frame told
    // last, and the reader's place when the where-am-I key asked for it and the program
    // has taken it. Called where the program waits, so that only whole frames are told.
    void Narrate(platform::Machine& m);
    // Tells the page the reader's place when it changed since it was told last.
    void Publish(platform::Machine& m);
    // Types the opener's next key; true when the program is to go on without waiting.
    bool StepOpener(platform::Machine& m);
    void Opened(platform::PlaceOpener::Outcome outcome, const platform::PlaceFormText& form);
    // Milliseconds until the next blink change, or -1 when nothing blinks.
    int UntilBlink() const;
    void YieldIfLong();
    // Presses the held keys, in order, until the machine holds one again.
    void PressHeld(platform::Machine& m);

    platform::Machine* machine_ = nullptr;
    // Keys of a burst (many in one task: a paste, a macro) that the machine held back until
    // the program takes the key before them. Room for more than any hand types.
    std::array<platform::PcKey, 4096> held_{};
    std::size_t heldHead_ = 0;
    std::size_t heldCount_ = 0;
    bool busy_ = false;            // the program is in a long file operation's turn
    bool breakWhileBusy_ = false;  // a break came during it: it ends the program
    ScreenPainter painter_;
    ScreenText text_;
    ScreenReview review_;
    narration::Narrator narrator_;
    narration::Telling spoken_;  // the answer to where-am-I, or a beep's word
    // A frame's telling and the place after it, in UTF-8: the page hears them as one.
    std::array<char, 2 * narration::Telling::TextRoom> told_{};
    uint64_t toldGeneration_ = ~uint64_t{0};
    PlaceJson placeJson_;
    uint64_t publishedGeneration_ = ~uint64_t{0};
    platform::PlaceOpener opener_;
    bool whereAsked_ = false;  // the where-am-I key was typed and is not answered yet
    bool sounding_ = false;    // a tone is on: a beep's word is said once, as it starts
    platform::BlinkClock textBlink_{platform::BlinkHalfPeriodMs};
    platform::BlinkClock cursorBlink_{platform::CursorBlinkHalfPeriodMs};
    double lastYield_ = 0;
    uint64_t shownGeneration_ = ~uint64_t{0};
    platform::CursorState shownCursor_{};
};

}  // namespace qm::web
