// The pager: the page, the help line, the indicator and the move table.
#include "reader/pager.h"

#include <algorithm>

#include "console/screen_vocabulary.h"
#include "platform/machine.h"

namespace qm::reader {

namespace colour = console::colour;

namespace {

using namespace console::keycode;

// Shows a stored article as a window of PageRows lines and lets keys move that window. The loop in
// Pager holds the top line, passes each key to MovePage and redraws through DrawPage only when the
// top line changed. MovePage and the indicator rely on the same page arithmetic, so End appears
// exactly at the last top line that MovePage allows.
constexpr std::string_view LeftMargin = "     ";  // five spaces before every line

struct Indicator {
    std::string_view text;
    int16_t fg, bg;
};
constexpr Indicator BeginIndicator{" Begin ", colour::White, colour::Green};
constexpr Indicator EndIndicator{"  End  ", colour::White, colour::Red};
constexpr Indicator MoreIndicator{" More  ", colour::Yellow, colour::Black};

// The last valid top line. An article shorter than a page (never left by a loader)
// keeps the top at line 1.
int16_t LastTop(int16_t count) {
    return static_cast<int16_t>(std::max<int>(1, count - (PageRows - 1)));
}

// The first condition that holds wins, so a one-page article says Begin.
const Indicator& IndicatorFor(int16_t topLine, int16_t count) {
    if (topLine == 1) return BeginIndicator;
    if (topLine + (PageRows - 1) == count) return EndIndicator;
    return MoreIndicator;
}

// The lines in sight, added to the issue and article the place already names (the article
// menu said them when it loaded the article).
void SayPagerPlace(platform::Machine& machine, int16_t topLine, int16_t count) {
    platform::Place place = machine.place();
    place.screen = platform::PlaceScreen::Pager;
    place.firstLine = topLine;
    place.lastLine = static_cast<int16_t>(std::min<int>(count, topLine + (PageRows - 1)));
    place.lineCount = count;
    place.chosen = 0;
    place.entryCount = 0;
    place.entries = {};
    machine.SetPlace(place);
}

}  // namespace

PageMove MovePage(int16_t& topLine, console::KeyCode key, int16_t count) {
    const int16_t lastTop = LastTop(count);
    int16_t next = topLine;
    switch (key) {
        case Up:
            if (topLine <= 1) return PageMove::CannotAct;
            next = static_cast<int16_t>(topLine - 1);
            break;
        case Down:
            if (topLine >= lastTop) return PageMove::CannotAct;
            next = static_cast<int16_t>(topLine + 1);
            break;
        case PgUp:
            if (topLine <= 1) return PageMove::CannotAct;
            next = static_cast<int16_t>(std::max(1, topLine - PageStep));
            break;
        case PgDn:
            if (topLine >= lastTop) return PageMove::CannotAct;
            // With 100 lines, PgDn from 60 would give 83 and is held at 77, keeping the page full.
            next = static_cast<int16_t>(std::min<int>(lastTop, topLine + PageStep));
            break;
        case Home:
            if (topLine == 1) return PageMove::CannotAct;
            next = 1;
            break;
        case End:
            if (topLine == lastTop) return PageMove::CannotAct;
            next = lastTop;
            break;
        default:
            return PageMove::Ignored;
    }
    // Reached only by a real move; the refused and ignored keys return earlier and leave the
    // caller's top line as it was.
    topLine = next;
    return PageMove::Moved;
}

void DrawPage(console::Console& console, const LineStore& store, int16_t top) {
    console.writer.ClearRegion(1, 1, 80, 24, colour::Black, colour::Black);
    // Only Lines 1 to Count are the article, and never more than the store holds.
    const int last = std::min<int>(store.Count, LineStoreCapacity);
    for (int16_t r = 1; r <= PageRows; ++r) {
        console::ScreenText text(LeftMargin);
        const int k = top + r - 1;
        if (k >= 1 && k <= last) text.Append(store.Lines[static_cast<std::size_t>(k)]);
        console.writer.WriteAt(1, r, colour::Cyan, colour::Black, text);
    }
}

void Pager(console::Console& console, const LineStore& store) {
    console.text.ClearScreen();
    int16_t topLine = 1;
    DrawPage(console, store, topLine);
    console.writer.WriteAt(1, 25, colour::White, colour::Brown, PagerHelp);
    SayPagerPlace(console.machine(), topLine, store.Count);
    do {
        const Indicator& indicator = IndicatorFor(topLine, store.Count);
        console.writer.WriteAt(73, 25, indicator.fg, indicator.bg, indicator.text);
        console.LastKey = None;
        if (console.text.KeyAvailable()) console::ReadKeyCode(console.text, console.LastKey);
        switch (MovePage(topLine, console.LastKey, store.Count)) {
            case PageMove::Moved:
                DrawPage(console, store, topLine);
                SayPagerPlace(console.machine(), topLine, store.Count);
                break;
            case PageMove::CannotAct:
                console::ErrorBeep(console.text);
                break;
            case PageMove::Ignored:
                break;
        }
    } while (console.LastKey != Esc);
}

}  // namespace qm::reader
