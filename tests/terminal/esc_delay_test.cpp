// The ESC delay on a clock of the test's own: the keyboard host reads a scripted terminal
// whose bytes come at given milliseconds, and the question a lone ESC raises is answered
// (or not) as that terminal would. Each key is told with the moment it was decided, so a
// decision taken early or late by a single millisecond shows, and nothing sleeps.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../support/pc_keys.h"
#include "platform/dos_files.h"
#include "platform/machine.h"
#include "terminal/esc_questions.h"
#include "terminal/keyboard_host.h"

namespace qm::terminal {
using platform::PcKey;

void PrintTo(const PcKey& key, std::ostream* os) {
    char text[16];
    std::snprintf(text, sizeof text, "%02Xh/%02Xh", key.character, key.scan);
    *os << text;
}

namespace {

using namespace qm::testing::pc_keys;

constexpr const char* Answer = "\x1b[?62;22c";  // the primary attributes

struct Told {
    int64_t atMs;
    PcKey key;
    bool operator==(const Told&) const = default;
};

using Tolds = std::vector<Told>;

void PrintTo(const Told& told, std::ostream* os) {
    *os << told.atMs << " ms: ";
    qm::terminal::PrintTo(told.key, os);
}

// A terminal on the test's clock: each piece sent is one read, at its moment.
class ScriptedKeyboard final : public KeyboardHost {
  public:
    // `answerAfterMs`: how long after the question the terminal answers; -1 for never.
    ScriptedKeyboard(int escDelayMs, int answerAfterMs)
        : KeyboardHost(escDelayMs, false), answerAfterMs_(answerAfterMs) {}

    void Send(int64_t atMs, std::string bytes) {
        auto at = script_.begin();
        while (at != script_.end() && at->first <= atMs) ++at;
        script_.insert(at, {atMs, std::move(bytes)});
    }
    // The keyboard serviced until `ms` on the test's clock, as the program's waits do.
    void RunUntil(platform::Machine& m, int64_t ms) { Wait(m, static_cast<uint32_t>(ms - now_)); }

    void Speaker(platform::Machine&, uint32_t) override {}

    Tolds told;
    std::vector<int64_t> asked;  // when each question went out

  protected:
    void ShowFrame(platform::Machine&) override {}
    void HandleModeSignals(platform::Machine&) override {}
    bool Deliver(platform::Machine&, const PcKey& key) override {
        told.push_back({now_, key});
        return true;
    }
    void TakeReplies() override {
        if (decoder_.Replies().Take() & reply::PrimaryAttributes) questions_.Answered();
    }
    void EscapeAlone() override {
        if (!questions_.Ask(now_)) return;
        asked.push_back(now_);
        if (answerAfterMs_ >= 0) Send(now_ + answerAfterMs_, Answer);
    }
    int64_t Now() const override { return now_; }
    int Poll(pollfd (&fds)[2], int timeoutMs) override {
        fds[0].revents = fds[1].revents = 0;
        const bool due = !script_.empty() && (fds[0].events & POLLIN) &&
                         (timeoutMs < 0 || script_.front().first <= now_ + timeoutMs);
        if (due) {
            now_ = std::max(now_, script_.front().first);
            fds[0].revents = POLLIN;
            return 1;
        }
        EXPECT_GE(timeoutMs, 0) << "a wait without end, at " << now_ << " ms";
        // A host that polls on without the clock moving spins: a fault of its own.
        spins_ = timeoutMs > 0 ? 0 : spins_ + 1;
        if (spins_ > 1000) throw std::runtime_error("spinning at " + std::to_string(now_));
        now_ += std::max(timeoutMs, 0);
        return 0;
    }
    ssize_t ReadIn(uint8_t* to, std::size_t room) override {
        if (script_.empty() || script_.front().first > now_) {
            errno = EAGAIN;
            return -1;
        }
        const std::string bytes = std::move(script_.front().second);
        script_.pop_front();
        const std::size_t n = std::min(room, bytes.size());
        std::memcpy(to, bytes.data(), n);
        return static_cast<ssize_t>(n);
    }

  private:
    int answerAfterMs_;
    int64_t now_ = 0;
    int spins_ = 0;
    std::deque<std::pair<int64_t, std::string>> script_;
    EscQuestions questions_;
};

struct Pc {
    Pc(int escDelayMs, int answerAfterMs, bool answeredAtStart = true)
        : host(escDelayMs, answerAfterMs) {
        // The start-up questions' answer, which tells that this terminal answers them.
        if (answeredAtStart) host.Send(1, Answer);
        host.RunUntil(machine, 100);
    }
    ScriptedKeyboard host;
    platform::PosixFileSystem files;
    platform::Machine machine{platform::AdapterKind::Vga, host, files};
};

constexpr int64_t T = 100;  // when the ESC comes, after the start-up answer

TEST(LoneEsc, ALoneEscIsToldByTheAnswerWhenItComesFirst) {
    // ESCDELAY far off: the answer alone decides, a round trip after the ESC.
    Pc pc(1000, 8);
    pc.host.Send(T, "\x1b");
    pc.host.RunUntil(pc.machine, 3000);
    EXPECT_EQ(pc.host.asked, (std::vector<int64_t>{T}));
    EXPECT_EQ(pc.host.told, (Tolds{{T + 8, Esc}}));
}

TEST(LoneEsc, AKeysRestBeforeTheAnswerMakesTheKey) {
    // The terminal had sent Left whole; its rest was read a little after the ESC.
    const PcKey ctrlUp = qm::testing::PcKeyOf(platform::KeyName::Up, platform::Column::Ctrl);
    struct Case {
        const char* name;
        std::vector<std::pair<int64_t, std::string>> rest;
        PcKey key;
        int64_t atMs;
    } cases[] = {
        {"Left", {{T + 3, "[D"}}, Left, T + 3},
        {"Ctrl+Up in three reads", {{T + 2, "[1"}, {T + 5, ";5"}, {T + 7, "A"}}, ctrlUp, T + 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pc pc(1000, 10);
        pc.host.Send(T, "\x1b");
        for (const auto& [at, bytes] : c.rest) pc.host.Send(at, bytes);
        pc.host.RunUntil(pc.machine, 3000);
        EXPECT_EQ(pc.host.told, (Tolds{{c.atMs, c.key}})) << "the answer was a key";
    }
}

TEST(LoneEsc, UnansweredTheEscIsToldAtTheDelayAndTheLateAnswerDropped) {
    for (const int delay : {1, 10, 50, 200, 1000}) {
        SCOPED_TRACE(delay);
        Pc pc(delay, delay + 30);
        pc.host.Send(T, "\x1b");
        pc.host.RunUntil(pc.machine, T + delay - 1);
        EXPECT_TRUE(pc.host.told.empty()) << "told before the delay";
        pc.host.RunUntil(pc.machine, T + delay + 2000);
        EXPECT_EQ(pc.host.told, (Tolds{{T + delay, Esc}}));
        // The next ESC asks again, its answer read as one, not as keys.
        pc.host.told.clear();
        const int64_t again = T + delay + 2000;
        pc.host.Send(again, "\x1b");
        pc.host.RunUntil(pc.machine, again + 3000);
        EXPECT_EQ(pc.host.asked, (std::vector<int64_t>{T, again}));
        EXPECT_EQ(pc.host.told, (Tolds{{again + delay, Esc}}));
    }
}

TEST(LoneEsc, ATerminalThatNeverAnsweredIsNotAskedAndWaitsTheDelay) {
    for (const int delay : {10, 50, 400}) {
        SCOPED_TRACE(delay);
        Pc pc(delay, 5, /*answeredAtStart=*/false);
        pc.host.Send(T, "\x1b");
        pc.host.RunUntil(pc.machine, T + 3000);
        EXPECT_TRUE(pc.host.asked.empty());
        EXPECT_EQ(pc.host.told, (Tolds{{T + delay, Esc}}));
    }
}

TEST(LoneEsc, ASequenceSplitAcrossReadsStaysOneKeyWhileEachGapIsShort) {
    // Each piece within the delay of the last: the quiet counts from the latest byte, so
    // the whole may take longer than the delay. A gap as long as the delay ends it.
    const PcKey ctrlUp = qm::testing::PcKeyOf(platform::KeyName::Up, platform::Column::Ctrl);
    struct Case {
        const char* name;
        int gapMs;
        Tolds told;
    } cases[] = {
        {"gaps just short", 49, {{T + 4 * 49, ctrlUp}}},
        {"the first gap as long as the delay", 50, {{T + 50, Esc}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pc pc(50, -1, /*answeredAtStart=*/false);
        const char* pieces[] = {"\x1b", "[", "1;", "5", "A"};
        // One millisecond after the gap: a piece at the very moment of the decision is read
        // with it, and a reply's start ([) then keeps a held ESC open.
        int64_t at = T;
        for (const char* piece : pieces) {
            pc.host.Send(at, piece);
            at += c.gapMs == 50 ? 51 : c.gapMs;
        }
        pc.host.RunUntil(pc.machine, T + 3000);
        ASSERT_GE(pc.host.told.size(), c.told.size());
        pc.host.told.resize(c.told.size());  // after an Esc, the rest is typed characters
        EXPECT_EQ(pc.host.told, c.told);
    }
}

}  // namespace
}  // namespace qm::terminal
