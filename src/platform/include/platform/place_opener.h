// Opening a written place by typing, one at a time, the keys a reader would type to reach
// it: a key at the title, the issue's letter, Down (or Up) to the article, Enter, then PgDn
// and Down (or End) to the line. So the program is where a reader's keys would have brought
// it, by the program's own rules. A host steps it each time the program waits for a key.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/machine.h"
#include "platform/place_form.h"

namespace qm::platform {

class PlaceOpener {
  public:
    enum class Outcome : uint8_t {
        Idle,          // nothing to open
        Opening,       // keys still to type
        Opened,        // the program stands at the place
        IssueMissing,  // the issue's file was not found: its message shows, as for a reader
        Stopped,       // a key did not move the program (an article the issue has not)
    };

    PlaceOpener() = default;
    explicit PlaceOpener(const PlaceForm& target) : target_(target), outcome_(Outcome::Opening) {}

    // While opening, types the next key when the program has taken the last one (the
    // keyboard is empty) and returns true; the host then returns to the program, without
    // waiting or reading the reader's keys. Returns false once there is nothing to type.
    bool Step(Machine& machine);

    Outcome outcome() const { return outcome_; }
    bool opening() const { return outcome_ == Outcome::Opening; }
    // The place the keys brought the program to, once Opened: in the pager its letter,
    // article and first line in sight.
    std::optional<PlaceForm> reached() const { return reached_; }

  private:
    // The next key from `place` towards the target; nullopt when there is none to type.
    std::optional<PcKey> NextKey(const Place& place);
    void Finish(Outcome outcome, const Place& place);

    PlaceForm target_{};
    Outcome outcome_ = Outcome::Idle;
    bool letterTyped_ = false;
    bool keyTyped_ = false;
    uint64_t typedAt_ = 0;  // the place's generation when the last key was typed
    std::optional<PlaceForm> reached_;
};

}  // namespace qm::platform
