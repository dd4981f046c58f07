// The headless host: scripted keys, virtual time, recorded tones, screens read back.
#include "headless/headless_host.h"

#include <utility>

#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/program_exit.h"

namespace qm::headless {

HeadlessHost& HeadlessHost::Key(PcKey key) {
    steps_.push_back({Step::KeyStep, {key}, {}});
    return *this;
}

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

HeadlessHost& HeadlessHost::BreakWhileBusy() {
    steps_.push_back({Step::BusyBreakStep, {PcKey{0, 0, true}}, {}});
    return *this;
}

HeadlessHost& HeadlessHost::Then(Check check) {
    steps_.push_back({Step::CheckStep, {}, std::move(check)});
    return *this;
}

HeadlessHost& HeadlessHost::Open(const platform::PlaceForm& place) {
    steps_.push_back({Step::OpenStep, {}, {}, place});
    return *this;
}

HeadlessHost& HeadlessHost::Pass(uint32_t ms) {
    steps_.push_back({Step::PassStep, {}, {}, {}, ms});
    return *this;
}

void HeadlessHost::Tick(const Machine& m) {
    blink.Advance(platform::PageBlinks(m.VisiblePage(), m.videoMode() == 7),
                  static_cast<int64_t>(nowMs));
}

void HeadlessHost::TakeTypeAhead(Machine& m) {
    // Typed at once, as keys typed during a long operation reach the keyboard buffer:
    // those beyond its room are dropped.
    while (!steps_.empty() && steps_.front().kind == Step::TypeAheadStep) {
        for (const PcKey& key : steps_.front().keys) m.TypeKey(key);
        steps_.pop_front();
    }
}

void HeadlessHost::ServiceKeyboard(Machine& m, bool /*block*/) {
    ++polls;
    Tick(m);
    TakeTypeAhead(m);
    while (m.keyboard().Empty()) {
        if (opener_.Step(m)) break;
        if (steps_.empty()) throw ScriptEnd{};
        if (steps_.front().kind == Step::CheckStep && !idle_) {
            // A loop writes part of its screen after the poll (the article menu's count
            // line, the pager's indicator): the screen is complete at the second empty poll
            // in a row.
            idle_ = true;
            return;
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        if (step.kind == Step::OpenStep) {
            opener_ = platform::PlaceOpener(step.place);
        } else if (step.kind == Step::CheckStep) {
            step.check(m);
        } else if (step.kind == Step::PassStep) {
            nowMs += step.ms;
            Tick(m);
            idle_ = false;
            return;  // the program polls again, as it does when its wait wakes for nothing
        } else {
            for (const PcKey& key : step.keys) m.TypeKey(key);
        }
    }
    idle_ = false;
}

void HeadlessHost::Wait(Machine& m, uint32_t ms) {
    idle_ = false;
    if (onWait) onWait(m, ms);
    Tick(m);
    TakeTypeAhead(m);
    waits.push_back(ms);
    nowMs += ms;
    Tick(m);
}

void HeadlessHost::Speaker(Machine& m, uint32_t hz) {
    idle_ = false;
    TakeTypeAhead(m);
    tones.push_back({nowMs, hz});
    if (onTone) onTone(m, hz);
}

void HeadlessHost::Present(Machine& m) {
    Tick(m);
    TakeTypeAhead(m);
}

void HeadlessHost::Busy(Machine& m) {
    ++busyTurns;
    Tick(m);
    TakeTypeAhead(m);
    if (!steps_.empty() && steps_.front().kind == Step::BusyBreakStep) {
        steps_.pop_front();
        throw platform::ProgramExit{platform::BreakExitCode, {}};
    }
}

uint8_t CellChar(const Machine& m, int col, int row) {
    return m.VisiblePage()[static_cast<std::size_t>(
        ((row - 1) * platform::ScreenColumns + col - 1) * 2)];
}

uint8_t CellAttr(const Machine& m, int col, int row) {
    return m.VisiblePage()[static_cast<std::size_t>(
        ((row - 1) * platform::ScreenColumns + col - 1) * 2 + 1)];
}

std::string RowText(const Machine& m, int row) {
    std::string text;
    for (int col = 1; col <= platform::ScreenColumns; ++col)
        text += platform::Cp437ToUtf8(CellChar(m, col, row));
    return text;
}

}  // namespace qm::headless
