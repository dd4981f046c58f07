// The keys from where the program stands to a written place, typed one at a time.
#include "platform/place_opener.h"

#include <array>

#include "platform/scan_codes.h"

namespace qm::platform {

namespace {

constexpr PcKey KeyOf(KeyName name) {
    const PcCode code = CodeOf(name, Column::Normal);
    return {code.character, code.scan};
}

constexpr std::array<KeyName, 12> IssueKeys = {KeyName::A, KeyName::B, KeyName::C, KeyName::D,
                                               KeyName::E, KeyName::F, KeyName::G, KeyName::H,
                                               KeyName::I, KeyName::J, KeyName::K, KeyName::L};

}  // namespace

void PlaceOpener::Finish(Outcome outcome, const Place& place) {
    outcome_ = outcome;
    if (outcome == Outcome::Opened) reached_ = PlaceFormOf(place);
}

std::optional<PcKey> PlaceOpener::NextKey(const Place& place) {
    const bool inIssue = place.issueLetter == target_.letter;
    switch (place.screen) {
        case PlaceScreen::Title:
            return KeyOf(KeyName::Space);  // ends the title; the magazine menu ignores it
        case PlaceScreen::MagazineMenu:
            // Back at the menu after its letter: the message of a missing file has shown.
            if (letterTyped_) {
                Finish(Outcome::IssueMissing, place);
                return std::nullopt;
            }
            if (target_.letter < 'A' || target_.letter > 'L') break;
            letterTyped_ = true;
            return KeyOf(IssueKeys[static_cast<std::size_t>(target_.letter - 'A')]);
        case PlaceScreen::IssueMissing:
            if (letterTyped_ && inIssue) Finish(Outcome::IssueMissing, place);
            return std::nullopt;  // the message's wait ends by itself
        case PlaceScreen::ArticleMenu:
            if (!inIssue) return KeyOf(KeyName::Esc);
            if (target_.article == 0) break;
            if (place.chosen < target_.article) return KeyOf(KeyName::Down);
            if (place.chosen > target_.article) return KeyOf(KeyName::Up);
            return KeyOf(KeyName::Enter);
        case PlaceScreen::Pager: {
            if (!inIssue || place.article != target_.article) return KeyOf(KeyName::Esc);
            // The last top line the pager takes, and its step by page, from the lines in
            // sight; a line at or past it is in sight at the end, where End goes.
            const int rows = place.lastLine - place.firstLine + 1;
            const int lastTop = place.lineCount - rows + 1;
            const int top = target_.line == 0 ? 1 : target_.line;
            const int step = rows - 1;
            if (top >= lastTop) {
                if (place.firstLine >= lastTop) break;
                return KeyOf(KeyName::End);
            }
            if (place.firstLine < top) {
                return KeyOf(top - place.firstLine >= step ? KeyName::PgDn : KeyName::Down);
            }
            if (place.firstLine > top) {
                return KeyOf(place.firstLine - top >= step ? KeyName::PgUp : KeyName::Up);
            }
            break;
        }
        case PlaceScreen::None:
        case PlaceScreen::Loading:
            return std::nullopt;  // the program has not reached a screen that takes keys
        case PlaceScreen::Failure:
            Finish(Outcome::Stopped, place);
            return std::nullopt;
    }
    if (outcome_ == Outcome::Opening) Finish(Outcome::Opened, place);
    return std::nullopt;
}

bool PlaceOpener::Step(Machine& machine) {
    if (outcome_ != Outcome::Opening) return false;
    if (!machine.keyboard().Empty()) return true;  // the program has yet to take the last
    const Place& place = machine.place();
    // A key typed and taken that left the place as it was: the program went nowhere, and
    // the same key would go nowhere again.
    if (keyTyped_ && machine.placeGeneration() == typedAt_) {
        Finish(Outcome::Stopped, place);
        return false;
    }
    const std::optional<PcKey> key = NextKey(place);
    if (!key) return false;  // the program is busy on its way (a load, a message)
    keyTyped_ = true;
    typedAt_ = machine.placeGeneration();
    machine.TypeKey(*key);
    return true;
}

}  // namespace qm::platform
