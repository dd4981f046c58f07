// The headless host: scripted keys, virtual time, recorded tones, screens read back.
#include "platform/headless_host.h"

#include <utility>

#include "platform/cp437.h"
#include "platform/program_exit.h"

namespace qm::platform {

HeadlessHost& HeadlessHost::Key(PcKey key) {
    steps_.push_back({Step::KeyStep, {key}, {}});
    return *this;
}

// Each character becomes a step of its own, so the next one is queued only when a poll finds the
// queue empty again.
HeadlessHost& HeadlessHost::Type(std::string_view text) {
    for (const char c : text) Key(static_cast<uint8_t>(c));
    return *this;
}

HeadlessHost& HeadlessHost::TypeAhead(std::initializer_list<PcKey> keys) {
    steps_.push_back({Step::TypeAheadStep, std::vector<PcKey>(keys), {}});
    return *this;
}

HeadlessHost& HeadlessHost::Break() {
    return Key(PcKey{0, 0, true});
}

// Busy takes this step when it is at the front. If an empty poll reaches it first, ServiceKeyboard
// queues its break key like an ordinary one.
HeadlessHost& HeadlessHost::BreakWhileBusy() {
    steps_.push_back({Step::BusyBreakStep, {PcKey{0, 0, true}}, {}});
    return *this;
}

HeadlessHost& HeadlessHost::Then(Check check) {
    steps_.push_back({Step::CheckStep, {}, std::move(check)});
    return *this;
}

void HeadlessHost::TakeTypeAhead(Machine& m) {
    // Keys beyond the queue's room stay in the script, in order, until there is room.
    while (!steps_.empty() && steps_.front().kind == Step::TypeAheadStep) {
        std::vector<PcKey>& keys = steps_.front().keys;
        std::size_t queued = 0;
        while (queued < keys.size() && m.keyboard.Push(keys[queued])) ++queued;
        // Only the keys that were queued go: with five keys and room for three, the last two stay
        // in the front step and hold back the steps behind it.
        keys.erase(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(queued));
        if (!keys.empty()) return;
        steps_.pop_front();
    }
}

void HeadlessHost::ServiceKeyboard(Machine& m, bool /*block*/) {
    ++polls;
    TakeTypeAhead(m);
    while (m.keyboard.Empty()) {
        if (steps_.empty()) throw ScriptEnd{};
        if (steps_.front().kind == Step::TypeAheadStep) {
            TakeTypeAhead(m);
            continue;
        }
        if (steps_.front().kind == Step::CheckStep && !idle_) {
            // A loop writes part of its screen after the poll (the article menu's count
            // line, the pager's indicator): the screen is complete at the second empty poll
            // in a row.
            idle_ = true;
            return;
        }
        // The step leaves the script before its check runs, so a check that throws is not met
        // again at the next poll.
        Step step = std::move(steps_.front());
        steps_.pop_front();
        if (step.kind == Step::CheckStep) {
            step.check(m);
        } else {
            for (const PcKey& key : step.keys) m.keyboard.Push(key);
        }
    }
    idle_ = false;
}

// A wait between two empty polls restarts the count towards a check. The onWait callback runs
// before the clock advances, so it sees the time at which the wait began.
void HeadlessHost::Wait(Machine& m, uint32_t ms) {
    idle_ = false;
    if (onWait) onWait(m, ms);
    TakeTypeAhead(m);
    waits.push_back(ms);
    nowMs += ms;
}

void HeadlessHost::Speaker(Machine& m, uint32_t hz) {
    idle_ = false;
    TakeTypeAhead(m);
    tones.push_back({nowMs, hz});
}

void HeadlessHost::Present(Machine& m) {
    TakeTypeAhead(m);
}

void HeadlessHost::Busy(Machine& m) {
    ++busyTurns;
    TakeTypeAhead(m);
    if (!steps_.empty() && steps_.front().kind == Step::BusyBreakStep) {
        // Removed before the throw, so one scripted break ends the program once.
        steps_.pop_front();
        throw ProgramExit{BreakExitCode, {}};
    }
}

// Column and row are 1-based and a cell takes two bytes, character first: column 3 of row 1 is at
// byte 4, its attribute at byte 5.
uint8_t CellChar(const Machine& m, int col, int row) {
    return m.VisiblePage()[static_cast<std::size_t>(((row - 1) * ScreenColumns + col - 1) * 2)];
}

uint8_t CellAttr(const Machine& m, int col, int row) {
    return m.VisiblePage()[static_cast<std::size_t>(((row - 1) * ScreenColumns + col - 1) * 2 + 1)];
}

// Blanks at the row's end are kept. The result is UTF-8, so its size in bytes can exceed the
// number of columns.
std::string RowText(const Machine& m, int row) {
    std::string text;
    for (int col = 1; col <= ScreenColumns; ++col) text += Cp437ToUtf8(CellChar(m, col, row));
    return text;
}

}  // namespace qm::platform
