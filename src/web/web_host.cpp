// The web host: frames to the canvas, page keys onto the keyboard, waits that give the
// browser its turn.
#include "web/web_host.h"

#include <algorithm>
#include <cmath>

#include "narration/place_words.h"
#include "platform/display.h"
#include "web/web_page.h"

namespace qm::web {
namespace {

// The longest the program may run without giving the browser a turn: a run of changing
// frames or a long file operation still lets the page paint and take keys.
constexpr double LongestTurnMs = 50;

// Light grey on black, the colours of a DOS prompt.
constexpr uint8_t ReportAttribute = 0x07;

}  // namespace

bool WebHost::Show(platform::Machine& m) {
    const auto now = static_cast<int64_t>(qm_page_now());
    const auto page = m.VisiblePage();
    int first = 0, last = 0;
    // With blinking off (reduced motion, the Blink control) blinking cells show steady.
    const bool blinks = qm_page_blink() != 0;
    textBlink_.Advance(blinks && platform::PageBlinks(page, m.videoMode() == 7), now);
    cursorBlink_.Advance(blinks && platform::CursorLines(m.cursor(), GlyphHeight, first, last),
                         now);
    const Rect dirty = painter_.Paint(page, m.cursor(), {textBlink_.on, cursorBlink_.on});
    if (!dirty.Empty()) {
        qm_page_present(painter_.Pixels().data(), dirty.x, dirty.y, dirty.width, dirty.height);
    }
    if (m.textGeneration() != shownGeneration_) {
        shownGeneration_ = m.textGeneration();
        const std::string_view text = text_.Update(page);
        qm_page_text(text.data(), text.size());
        review_.Update(page);
        const std::string_view rows = review_.Text();
        qm_page_review(rows.data(), rows.size(), &review_.Colours()[0].foreground,
                       review_.Highlight());
    }
    return !dirty.Empty();
}

void WebHost::Publish(platform::Machine& m) {
    if (m.placeGeneration() == publishedGeneration_) return;
    publishedGeneration_ = m.placeGeneration();
    const std::string_view json = placeJson_.Write(m.place());
    qm_page_place(json.data(), json.size());
}

void WebHost::Open(const platform::PlaceForm& form) {
    opener_ = platform::PlaceOpener(form);
}

void WebHost::StopOpening() {
    if (opener_.opening()) Opened(platform::PlaceOpener::Outcome::Idle, {});
    opener_ = {};
}

void WebHost::Opened(platform::PlaceOpener::Outcome outcome, const platform::PlaceFormText& form) {
    qm_page_opened(static_cast<int>(outcome), form.view().data(), form.size());
}

bool WebHost::StepOpener(platform::Machine& m) {
    // Keys the reader pressed and the program has yet to take come first (Type has ended
    // the opening for them).
    if (!opener_.opening() || heldCount_ > 0) return false;
    const bool typed = opener_.Step(m);
    if (!opener_.opening()) {
        Publish(m);  // the page follows the place reached
        const auto reached = opener_.reached();
        Opened(opener_.outcome(),
               reached ? platform::FormatPlaceForm(*reached) : platform::PlaceFormText{});
    }
    // A long way (a line far down) still gives the browser its turns.
    if (typed) YieldIfLong();
    return typed;
}

void WebHost::Narrate(platform::Machine& m) {
    Publish(m);
    std::size_t length = 0;
    const auto put = [&](std::string_view text) {
        const std::size_t n = std::min(text.size(), told_.size() - length);
        std::copy_n(text.begin(), n, told_.begin() + static_cast<std::ptrdiff_t>(length));
        length += n;
    };
    if (m.textGeneration() != toldGeneration_) {
        toldGeneration_ = m.textGeneration();
        put(narrator_.Tell(m.VisiblePage(), m.place()).Text());
    }
    // The answer follows what the key changed, once the program has read it.
    if (whereAsked_ && m.keyboard().Empty()) {
        whereAsked_ = false;
        spoken_.Clear();
        narration::TellWhere(m.place(), spoken_);
        put(spoken_.Text());
    }
    if (length > 0) qm_page_narrate(told_.data(), length);
}

int WebHost::UntilBlink() const {
    int64_t next = 0;
    for (const int64_t at : {textBlink_.nextMs, cursorBlink_.nextMs}) {
        if (at != 0 && (next == 0 || at < next)) next = at;
    }
    if (next == 0) return -1;
    return std::max(0, static_cast<int>(std::ceil(static_cast<double>(next) - qm_page_now())));
}

void WebHost::Attach(platform::Machine* m) {
    machine_ = m;
    heldCount_ = 0;
    // A run's first turn is as long as any other: its first frame comes before the page
    // is given a turn.
    lastYield_ = qm_page_now();
}

bool WebHost::Type(const BrowserKey& key) {
    if (machine_ == nullptr) return false;
    const auto pc = PcKeyFor(key);
    if (!pc) return false;
    // A break while the program works (loading a file) ends it there, as in the terminal:
    // at the end of the busy turn the page is giving.
    if (pc->breakRequest && busy_) {
        breakWhileBusy_ = true;
        return true;
    }
    // The reader's own key takes over from an opening under way.
    StopOpening();
    if (!pc->breakRequest) PressHeld(*machine_);
    bool taken = true;
    platform::KeyPress fate = platform::KeyPress::Held;
    if (heldCount_ == 0 || pc->breakRequest) fate = machine_->PressKey(*pc);
    if (fate == platform::KeyPress::Held) {
        taken = heldCount_ < held_.size();
        if (taken) held_[(heldHead_ + heldCount_++) % held_.size()] = *pc;
    } else {
        taken = fate == platform::KeyPress::Typed;
    }
    // The where-am-I key goes to the program as every key does; the page hears the place.
    if (taken && !pc->breakRequest && pc->character == narration::WhereKey) whereAsked_ = true;
    return taken;
}

void WebHost::PressHeld(platform::Machine& m) {
    while (heldCount_ > 0 && m.PressKey(held_[heldHead_]) != platform::KeyPress::Held) {
        heldHead_ = (heldHead_ + 1) % held_.size();
        --heldCount_;
    }
}

void WebHost::YieldIfLong() {
    const double now = qm_page_now();
    if (now - lastYield_ < LongestTurnMs) return;
    qm_page_yield();
    lastYield_ = qm_page_now();
}

void WebHost::ServiceKeyboard(platform::Machine& m, bool block) {
    PressHeld(m);
    const bool changed = Show(m);
    if (!m.keyboard().Empty() || StepOpener(m)) return;
    // A loop that has just drawn polls again before it is idle (it may draw more after
    // the poll); only a poll that finds the same screen waits for the page.
    if (changed && !block) {
        YieldIfLong();
        return;
    }
    for (;;) {
        Narrate(m);
        const int event = qm_page_wait(UntilBlink());
        lastYield_ = qm_page_now();
        Show(m);
        if (!m.keyboard().Empty() || StepOpener(m)) return;
        if (!block && event == PageFiles) return;
    }
}

void WebHost::Wait(platform::Machine& m, uint32_t ms) {
    Show(m);
    Narrate(m);
    const double deadline = qm_page_now() + ms;
    for (double now = qm_page_now(); now < deadline; now = qm_page_now()) {
        int timeout = static_cast<int>(std::ceil(deadline - now));
        const int blink = UntilBlink();
        if (blink >= 0) timeout = std::min(timeout, blink);
        qm_page_sleep(timeout);
        Show(m);
    }
    lastYield_ = qm_page_now();
}

void WebHost::Speaker(platform::Machine& m, uint32_t hz) {
    Show(m);
    qm_page_tone(static_cast<int>(hz));
    // A beep that means the reader is at an edge says which, once as it starts.
    if (hz > 0 && !sounding_) {
        const std::string_view word = narration::EdgeWord(m.place(), m.lastKeyRead());
        if (!word.empty()) {
            spoken_.Clear();
            spoken_.Add(word);
            qm_page_narrate(spoken_.Text().data(), spoken_.Text().size());
        }
    }
    sounding_ = hz > 0;
}

void WebHost::Present(platform::Machine& m) {
    Show(m);
    Narrate(m);
    YieldIfLong();
}

void WebHost::Busy(platform::Machine& m) {
    Show(m);
    busy_ = true;
    YieldIfLong();  // keys typed meanwhile reach the keyboard through Type
    busy_ = false;
    if (breakWhileBusy_) {
        breakWhileBusy_ = false;
        throw platform::ProgramExit{platform::BreakExitCode, {}};
    }
}

void WebHost::Finish(platform::Machine& m, const platform::ProgramExit& exit) {
    qm_page_tone(0);
    sounding_ = false;
    // The failure line goes to the screen at the cursor, as DOS writes standard output in
    // text mode, but in light grey on black: the cells under it may hold black on black.
    const uint16_t segment = m.videoMode() == 7 ? platform::MonoSegment : platform::ColourSegment;
    int column = m.cursor().column, row = m.cursor().row;
    for (const char c : exit.report.view()) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            if (row + 1 < platform::ScreenRows) {
                ++row;
            } else {
                platform::Registers scroll{.ax = 0x0601, .bx = 0x0700, .cx = 0, .dx = 0x184F};
                m.Int10(scroll);
            }
        } else {
            const auto cell = static_cast<uint16_t>((row * platform::ScreenColumns + column) * 2);
            m.Store8(segment, cell, static_cast<uint8_t>(c));
            m.Store8(segment, static_cast<uint16_t>(cell + 1), ReportAttribute);
            if (++column == platform::ScreenColumns) {
                column = 0;
                row = std::min(row + 1, platform::ScreenRows - 1);
            }
        }
    }
    platform::Registers place{.ax = 0x0200, .dx = static_cast<uint16_t>(row << 8 | column)};
    m.Int10(place);
    Show(m);
    Narrate(m);
    const std::string_view report = exit.report.view();
    const std::string_view detail = exit.detail.view();
    qm_page_ended(exit.code, report.data(), report.size(), detail.data(), detail.size());
}

void WebHost::AwaitRestart(platform::Machine& m) {
    while (qm_page_wait_restart(UntilBlink()) != PageRestart) Show(m);
}

}  // namespace qm::web
