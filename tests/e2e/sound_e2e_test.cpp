// The error beep of the real program on a pseudo-terminal, by each way a tone can take:
// the Linux console's tuned bell, the plain bell, and a sound device (recorded by
// libasound's file plugin).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "e2e/program_fixture.h"
#include "support/pty_harness.h"
#include "support/readable_bytes.h"
#include "support/recording.h"

namespace qm::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* Up = "\x1b[A";
constexpr const char* Down = "\x1b[B";

using qm::testing::Readable;

class ErrorBeep : public ProgramTest {
  protected:
    ErrorBeep() : ProgramTest(QM_BINARY) {}

    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped()) return;
        WriteSamples(QM_SAMPLES, dir_);
    }

    PtyOptions Options(const char* term = "xterm-256color") const {
        PtyOptions o = ProgramTest::Options();
        o.term = term;
        o.colorterm = std::nullopt;
        o.capture_stderr = true;
        return o;
    }

    // Starts the program and opens the article menu of issue 1, on its first article,
    // where Up cannot act and beeps.
    static std::unique_ptr<PtyProgram> StartAtArticleMenu(PtyOptions o) {
        auto p = e2e::StartAtMenu(std::move(o));
        EXPECT_TRUE(p->Send("a"));
        EXPECT_TRUE(p->WaitForText(" Article Selection: 1 of ")) << p->Screen();
        EXPECT_TRUE(p->WaitSettled(100ms));
        return p;
    }

    // Esc back to the magazine menu, Esc again to end.
    static void EscToTheEnd(PtyProgram& p) {
        ASSERT_TRUE(p.Send("\x1b"));
        ASSERT_TRUE(p.WaitForText(MenuTitle)) << p.Screen();
        ASSERT_TRUE(p.WaitSettled(100ms));
        ASSERT_TRUE(p.Send("\x1b"));
        const ExitStatus s = p.WaitExit();
        EXPECT_TRUE(s.exited && s.code == 0) << ToString(s);
    }
};

TEST_F(ErrorBeep, LinuxConsoleBellIsTunedForEachToneAndPutBackOnEveryWayOut) {
    struct Case {
        const char* name;
        bool bySignal;
    };
    for (const Case c : {Case{"Esc", false}, Case{"SIGTERM", true}}) {
        SCOPED_TRACE(c.name);
        auto p = StartAtArticleMenu(Options("linux"));
        const std::size_t mark = p->Mark();
        ASSERT_TRUE(p->Send(Up));
        const auto beeped = [&](const PtyProgram& q) {
            return q.BytesSince(mark).find("\x1b[11;100]\a") != std::string::npos;
        };
        ASSERT_TRUE(p->WaitFor(beeped, 2s)) << Readable(p->BytesSince(mark));
        EXPECT_NE(Readable(p->BytesSince(mark))
                      .find("ESC[10;800]ESC[11;150]BELESC[10;600]ESC[11;100]BEL"),
                  std::string::npos)
            << Readable(p->BytesSince(mark));
        if (c.bySignal) {
            p->Signal(SIGTERM);
            const ExitStatus s = p->WaitExit();
            EXPECT_TRUE(s.signaled && s.signal == SIGTERM) << ToString(s);
        } else {
            EscToTheEnd(*p);
        }
        // The bell's defaults come right after the rest of the terminal is given back
        // (autowrap, then the cursor as the console's entry shows it).
        const std::string all = p->BytesSince(0);
        const std::size_t leave = all.rfind("\x1b[?7h");
        ASSERT_NE(leave, std::string::npos);
        EXPECT_EQ(Readable(all.substr(leave + 5)), "ESC[?25hESC[?0cESC[10]ESC[11]");
        EXPECT_FALSE(p->AltScreen());
        EXPECT_EQ(p->Stderr(), "");
    }
}

TEST_F(ErrorBeep, LinuxConsoleBellIsLeftAloneByARunWithoutATone) {
    // A user's own pitch and length (setterm -bfreq) survive: nothing resets them.
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "Esc");
        auto p = StartAtArticleMenu(Options("linux"));
        if (bySignal) {
            p->Signal(SIGTERM);
            const ExitStatus s = p->WaitExit();
            EXPECT_TRUE(s.signaled && s.signal == SIGTERM) << ToString(s);
        } else {
            EscToTheEnd(*p);
        }
        // The console's bell controls: ESC [ 10 ; n ] and ESC [ 11 ; n ], or without n.
        const std::regex bellControl("\x1b\\[1[01](;[0-9]*)?\\]");
        const std::string all = p->BytesSince(0);
        EXPECT_FALSE(std::regex_search(all, bellControl)) << Readable(all);
        EXPECT_FALSE(p->AltScreen());
    }
}

TEST_F(ErrorBeep, WithoutASoundDeviceEachBeepIsOneBell) {
    PtyOptions o = Options();
    o.env_set = {{"QUILLMERE_AUDIO_DEVICE", "qm-no-such-device"}};
    auto p = StartAtArticleMenu(o);
    const std::size_t mark = p->Mark();
    for (int beeps = 1; beeps <= 2; ++beeps) {
        ASSERT_TRUE(p->Send(Up));
        ASSERT_TRUE(p->WaitFor([&](const PtyProgram& q) { return q.Bells() >= beeps; }, 2s));
        ASSERT_TRUE(p->WaitSettled(300ms));
        EXPECT_EQ(p->Bells(), beeps);
    }
    EXPECT_EQ(p->BytesSince(mark).find("\x1b[10;"), std::string::npos)
        << "no console controls on another terminal";
    EscToTheEnd(*p);
    EXPECT_EQ(p->Stderr(), "") << "libasound said nothing";
}

TEST_F(ErrorBeep, SoundDevicePlaysBothTonesWhileKeysTypedMeanwhileWait) {
    if (!qm::testing::LibasoundPresent()) GTEST_SKIP() << "libasound.so.2 cannot be loaded";
    const fs::path config = dir_ / "asound.conf";
    const fs::path recording = dir_ / "played.wav";
    qm::testing::WriteRecordingConfig(config, "qmrecord", recording, "wav");
    PtyOptions o = Options();
    o.env_set = {{"ALSA_CONFIG_PATH", config.string()}, {"QUILLMERE_AUDIO_DEVICE", "qmrecord"}};
    auto p = StartAtArticleMenu(o);

    // Down, typed during the beep, moves the highlight only once the beep is over.
    const auto typed = Clock::now();
    ASSERT_TRUE(p->Send(std::string(Up) + Down));
    ASSERT_TRUE(p->WaitForText(" Article Selection: 2 of ", 3s)) << p->Screen();
    EXPECT_GE(Clock::now() - typed, 250ms);
    EXPECT_EQ(p->Bells(), 0) << "the device plays the tones, not the terminal's bell";
    EscToTheEnd(*p);
    EXPECT_EQ(p->Stderr(), "");

    const auto samples = qm::testing::DecodeWav(qm::testing::ReadAll(recording));
    ASSERT_TRUE(samples.has_value()) << "no WAV file recorded";
    EXPECT_EQ(samples->levels, 2u);
    const std::vector<qm::testing::Part> parts = qm::testing::Analyse(*samples, {800, 600});
    ASSERT_EQ(parts.size(), 2u);
    const double rate = samples->rate;
    EXPECT_NEAR(static_cast<double>(parts[0].samples), rate * 0.150, rate * 0.003);
    EXPECT_NEAR(parts[0].hz, 800, 16);
    EXPECT_NEAR(static_cast<double>(parts[1].samples), rate * 0.100, rate * 0.003);
    EXPECT_NEAR(parts[1].hz, 600, 12);
}

}  // namespace
}  // namespace qm::e2e
