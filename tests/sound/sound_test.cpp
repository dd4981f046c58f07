// The speaker's tones as they leave the program: the Linux console's bell controls, the
// terminal's bell, and the square wave a sound device receives (through libasound's file
// plugin, which records what is played).
#include "sound/sound.h"
#include "sound/shared_library.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/readable_bytes.h"
#include "support/recording.h"
#include "support/temp_dir.h"

namespace qm::sound {
namespace {

namespace fs = std::filesystem;

// A pipe standing in for the terminal: what the sound writes, read back.
class Pipe {
  public:
    // Both ends are non-blocking so that Drain can stop at an empty pipe while the write end is
    // still open; a blocking read would wait there for ever. If pipe2 fails the constructor
    // throws, and the destructor, which closes both descriptors, does not run.
    Pipe() {
        if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
    }
    ~Pipe() {
        close(fds_[0]);
        close(fds_[1]);
    }
    // A copy would hold the same two descriptor numbers, and the second destructor would close
    // them again.
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    // Lends the descriptor without giving it up, so whatever writes to it must be finished before
    // the Pipe is destroyed.
    int WriteEnd() const { return fds_[1]; }
    // Takes out what has been written since the last call, so a second call sees only newer bytes.
    // The loop ends when read returns 0 or, with the pipe empty, fails at once.
    std::string Drain() const {
        std::string out;
        char buffer[256];
        for (ssize_t n; (n = read(fds_[0], buffer, sizeof buffer)) > 0;) {
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

  private:
    int fds_[2] = {-1, -1};
};

using qm::testing::Readable;

// What the program does to the speaker: a tone (0 is silence) or a timed wait.
struct Step {
    enum Kind { Tone, Wait } kind;
    // Hertz for a Tone, milliseconds for a Wait.
    uint32_t value;
};
// T and W keep the case tables short: {T(800), W(150), T(0)} is 800 Hz held for 150 ms, then
// silence.
constexpr Step T(uint32_t hz) {
    return {Step::Tone, hz};
}
constexpr Step W(uint32_t ms) {
    return {Step::Wait, ms};
}

// As the terminal host drives the sound: a wait holds the tone and feeds the device until
// it has taken everything (the file plugin takes samples as fast as they come).
void Drive(Sound& sound, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        if (s.kind == Step::Tone) {
            sound.Tone(s.value);
            continue;
        }
        sound.Hold(s.value);
        // Nothing sleeps here: the delay is only tested for its sign, and a negative one means
        // there is no more to feed. The limit of 1000 rounds keeps a device that never finishes
        // from hanging the test.
        for (int i = 0; i < 1000 && sound.FeedDelayMs() >= 0; ++i) sound.Feed();
    }
}

const std::vector<Step> ErrorBeep = {T(800), W(150), T(600), W(100), T(0)};

// Appends from the argument and not from the copy, because inserting a vector's own range into
// itself is not allowed. ErrorBeep ends in T(0), so doubling it leaves a silence between the two
// beeps, which makes the plain bell ring twice.
std::vector<Step> Twice(const std::vector<Step>& steps) {
    std::vector<Step> out = steps;
    out.insert(out.end(), steps.begin(), steps.end());
    return out;
}

// Plays every step list down both paths. The console gets pitch, length and BEL for each stretch
// of tone, while another terminal gets one BEL each time sound starts from silence. The error
// beep, 800 Hz then 600 Hz with no silence between, is therefore two console bells but a single
// BEL elsewhere.
TEST(Sound, ConsoleAndBellBytesForEachToneSequence) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string console;  // what the Linux console receives
        std::string bell;     // what any other terminal receives
    };
    // The edge cases fix the lengths: a tone that is replaced or silenced before any wait lasts
    // 100 ms, and a wait of 3000 ms is cut to 1999. A wait of 0 ms writes nothing to the console,
    // yet the plain bell has already rung.
    const std::vector<Case> cases = {
        {"error beep", ErrorBeep, "ESC[10;800]ESC[11;150]BELESC[10;600]ESC[11;100]BEL", "BEL"},
        {"two error beeps in a row", Twice(ErrorBeep),
         "ESC[10;800]ESC[11;150]BELESC[10;600]ESC[11;100]BEL"
         "ESC[10;800]ESC[11;150]BELESC[10;600]ESC[11;100]BEL",
         "BELBEL"},
        {"one tone held by two waits",
         {T(800), W(150), W(100), T(0)},
         "ESC[10;800]ESC[11;150]BELESC[10;800]ESC[11;100]BEL",
         "BEL"},
        {"the same pitch set again",
         {T(800), W(150), T(800), W(100), T(0)},
         "ESC[10;800]ESC[11;150]BELESC[10;800]ESC[11;100]BEL",
         "BEL"},
        {"a tone no wait follows: the default length",
         {T(800), T(0)},
         "ESC[10;800]ESC[11;100]BEL",
         "BEL"},
        {"a tone replaced before any wait",
         {T(800), T(600), W(100), T(0)},
         "ESC[10;800]ESC[11;100]BELESC[10;600]ESC[11;100]BEL",
         "BEL"},
        {"longer than the console's longest bell",
         {T(440), W(3000), T(0)},
         "ESC[10;440]ESC[11;1999]BEL",
         "BEL"},
        {"a wait in silence", {W(150), T(0), W(100)}, "", ""},
        {"a tone held for no time", {T(800), W(0), T(0)}, "", "BEL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe console;
        {
            // The inner scope ends the Sound before the pipe is drained, so bytes written by its
            // destructor would count too.
            Sound sound(console.WriteEnd(), SoundChoice{true, nullptr});
            ASSERT_EQ(sound.path(), SoundPath::LinuxConsole);
            Drive(sound, c.steps);
        }
        EXPECT_EQ(Readable(console.Drain()), c.console);
        Pipe bell;
        {
            Sound sound(bell.WriteEnd(), SoundChoice{false, nullptr});
            ASSERT_EQ(sound.path(), SoundPath::Bell);
            Drive(sound, c.steps);
        }
        EXPECT_EQ(Readable(bell.Drain()), c.bell);
    }
}

// What the retune hook saw: how often it ran, and what the console had received by then.
struct HookRecord {
    const Pipe* console = nullptr;
    int calls = 0;
    std::string before;
};
// The hook is a plain function without arguments, so it can reach the current case only through a
// global.
HookRecord hookRecord;

void RecordRetune() {
    ++hookRecord.calls;
    // Draining at the moment of the call shows the order: a retuning byte written before the hook
    // ran would end up in this string, which the test expects to stay empty.
    hookRecord.before += hookRecord.console->Drain();
}

TEST(Sound, TheConsolesBellIsPutBackOnlyOnceAToneHasRetunedIt) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool retuned;
    };
    // A tone held for 0 ms sends nothing and so retunes nothing, but a tone with no wait at all is
    // sent at the default length and does.
    const std::vector<Case> cases = {
        {"no tone at all", {}, false},
        {"waits in silence", {W(150), T(0), W(100)}, false},
        {"a tone held for no time", {T(800), W(0), T(0)}, false},
        {"an error beep", ErrorBeep, true},
        {"two error beeps", Twice(ErrorBeep), true},
        {"a tone no wait follows", {T(800), T(0)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe console;
        // Set afresh before the Sound exists; otherwise the hook would follow a pointer to the
        // previous case's destroyed pipe and add to its count.
        hookRecord = HookRecord{&console, 0, {}};
        Sound sound(console.WriteEnd(), SoundChoice{true, nullptr}, RecordRetune);
        Drive(sound, c.steps);
        // Without a number the two controls return the console's bell pitch and length to their
        // defaults.
        EXPECT_EQ(Readable(std::string(sound.RestoreSequence())),
                  c.retuned ? "ESC[10]ESC[11]" : "");
        EXPECT_EQ(hookRecord.calls, c.retuned ? 1 : 0) << "once, at the first retune";
        EXPECT_EQ(hookRecord.before, "") << "told before any retuning byte is written";
        if (!c.retuned) {
            EXPECT_EQ(console.Drain(), "");
        }
    }
    // Another terminal's bell has nothing to put back.
    Pipe out;
    hookRecord = HookRecord{&out, 0, {}};
    Sound bell(out.WriteEnd(), SoundChoice{false, nullptr}, RecordRetune);
    Drive(bell, ErrorBeep);
    EXPECT_EQ(bell.RestoreSequence(), "");
    EXPECT_EQ(hookRecord.calls, 0);
}

TEST(SharedLibrary, LoadsFindsAndHandsItsHandleOn) {
    const SharedLibrary missing("libqm-no-such-library.so.0");
    EXPECT_FALSE(missing);
    // Asking a library that did not load for a symbol must give null, not fail.
    EXPECT_EQ(missing.Symbol("cos"), nullptr);

    SharedLibrary maths("libm.so.6");
    ASSERT_TRUE(maths);
    EXPECT_EQ(maths.Symbol("qm_no_such_symbol"), nullptr);
    SharedLibrary owner(std::move(maths));
    EXPECT_FALSE(maths) << "a moved-from library holds nothing";  // NOLINT(bugprone-use-after-move)
    // The symbol comes back as an untyped pointer and needs its signature restored. Calling it
    // proves that the handle survived the move, which a non-null pointer alone would not.
    auto* cosine = reinterpret_cast<double (*)(double)>(owner.Symbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    // Covers move assignment; the move constructor was tested above.
    SharedLibrary other;
    other = std::move(owner);
    EXPECT_FALSE(owner);  // NOLINT(bugprone-use-after-move)
    EXPECT_NE(other.Symbol("cos"), nullptr);
}

// Sets an environment variable for one scope.
class ScopedEnv {
  public:
    // The old value is copied into a string before the change, since setenv may invalidate the
    // pointer getenv returned. A null value unsets the variable, while an empty string sets it to
    // empty, and the choice test depends on that difference. Only the pointer to the name is kept,
    // so the name must outlive the object.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // An empty optional means the variable did not exist before, so it is removed again and
        // not left set to an empty string.
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Sound, ChoiceFollowsTheTerminalAndTheEnvironment) {
    struct Case {
        const char* term;
        const char* device;  // QUILLMERE_AUDIO_DEVICE, nullptr: unset
        bool console;
        std::string chosenDevice;
    };
    // The console is chosen for TERM "linux" itself or with a hyphen and suffix, so "linuxish"
    // does not match. An unset device variable gives "default", but an empty one is passed on as
    // it is.
    const Case cases[] = {
        {"linux", nullptr, true, "default"},
        {"linux-16color", nullptr, true, "default"},
        {"xterm-256color", nullptr, false, "default"},
        {"xterm-256color", "qm-test-device", false, "qm-test-device"},
        {"xterm-256color", "", false, ""},  // set and empty: no device
        {nullptr, nullptr, false, "default"},
        {"linuxish", nullptr, false, "default"},
    };
    Pipe notAConsole;  // KDGETMODE fails on it, as on any pseudo-terminal
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term ? c.term : "(no TERM)") + " / " +
                     (c.device ? c.device : "(unset)"));
        const ScopedEnv term("TERM", c.term);
        const ScopedEnv device("QUILLMERE_AUDIO_DEVICE", c.device);
        const SoundChoice choice = ChooseSound(notAConsole.WriteEnd());
        EXPECT_EQ(choice.linuxConsole, c.console);
        // Must stop the test here, because building a std::string from a null pointer on the next
        // line is undefined.
        ASSERT_NE(choice.device, nullptr);
        EXPECT_EQ(std::string(choice.device), c.chosenDevice);
    }
}

// Standard error captured for one scope: libasound must not say anything there.
class CapturedStderr {
  public:
    // Redirects the descriptor itself and not a C++ stream, so text written by a C library is
    // caught as well.
    CapturedStderr() {
        saved_ = dup(STDERR_FILENO);
        dup2(pipe_.WriteEnd(), STDERR_FILENO);
    }
    ~CapturedStderr() { Restore(); }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;
    std::string Take() {
        // Standard error goes back first, so a failure reported after this call is seen and not
        // swallowed by the pipe.
        Restore();
        return pipe_.Drain();
    }

  private:
    void Restore() {
        // The value -1 marks that the descriptor is already back, which makes the destructor
        // harmless after Take.
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    Pipe pipe_;
    int saved_ = -1;
};

TEST(Sound, DeviceThatCannotBeOpenedFallsBackToTheBellSilently) {
    for (const char* device : {"qm-no-such-device", "hw:97,3", "plughw:CARD=QmNone"}) {
        SCOPED_TRACE(device);
        Pipe out;
        CapturedStderr err;
        {
            Sound sound(out.WriteEnd(), SoundChoice{false, device});
            EXPECT_EQ(sound.path(), SoundPath::Bell);
            Drive(sound, ErrorBeep);
        }
        // Taken after the Sound has ended, so messages from closing count as well as those from
        // opening.
        EXPECT_EQ(err.Take(), "");
        EXPECT_EQ(Readable(out.Drain()), "BEL");
    }
}

// --- The sound device, recorded by libasound's file plugin ---

// The device "qmrecord" writes what it is given, raw, to a file.
class RecordingDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!qm::testing::LibasoundPresent()) GTEST_SKIP() << "libasound.so.2 cannot be loaded";
        const fs::path config = dir_.path() / "asound.conf";
        qm::testing::WriteRecordingConfig(config, "qmrecord", recording_, "raw");
        // Held in an optional so that it can start here, once the file is written, and last until
        // the test ends. The local path may go out of scope, since setenv copies the value.
        configPath_.emplace("ALSA_CONFIG_PATH", config.c_str());
    }
    std::string Recording() const { return qm::testing::ReadAll(recording_); }

    qm::testing::TempDir dir_{false};
    // Built from dir_, so it must stay declared after it.
    fs::path recording_ = dir_.path() / "played.raw";
    std::optional<ScopedEnv> configPath_;
};

TEST_F(RecordingDevice, EachToneIsItsLengthOfSquareWaveAtItsPitch) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::pair<double, uint32_t>> tones;  // hz and ms, in order
    };
    // Two waits under one tone join into one stretch, 150 + 100 = 250 ms, with no break in the
    // wave.
    const std::vector<Case> cases = {
        {"error beep", ErrorBeep, {{800, 150}, {600, 100}}},
        {"two error beeps", Twice(ErrorBeep), {{800, 150}, {600, 100}, {800, 150}, {600, 100}}},
        {"one tone held by two waits", {T(800), W(150), W(100), T(0)}, {{800, 250}}},
        {"a tone no wait follows", {T(600), T(0)}, {{600, DefaultToneMs}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe terminal;
        uint32_t rate = 0;
        uint32_t sampleBytes = 0;
        {
            CapturedStderr err;
            Sound sound(terminal.WriteEnd(), SoundChoice{false, "qmrecord"});
            ASSERT_EQ(sound.path(), SoundPath::Device);
            // Rate and sample size are asked of the open device, not assumed, and kept for
            // decoding after the Sound is gone.
            rate = sound.DeviceRate();
            sampleBytes = sound.DeviceSampleBytes();
            Drive(sound, c.steps);
            EXPECT_EQ(err.Take(), "");
        }
        EXPECT_EQ(terminal.Drain(), "") << "no bell when the device plays";

        ASSERT_TRUE(sampleBytes == 1 || sampleBytes == 2);
        const qm::testing::Samples samples = qm::testing::DecodeRaw(Recording(), rate, sampleBytes);
        EXPECT_EQ(samples.levels, 2u) << "a square wave has two levels";

        std::size_t expectedTotal = 0;
        std::vector<double> pitches;
        for (const auto& [hz, ms] : c.tones) {
            // At 48,000 Hz, for example, the error beep is 7200 + 4800 = 12,000 samples. The exact
            // total leaves no room for padding or gaps between tones.
            expectedTotal += static_cast<std::size_t>(rate) * ms / 1000;
            pitches.push_back(hz);
        }
        EXPECT_EQ(samples.high.size(), expectedTotal) << "every tone exactly its length";
        const std::vector<qm::testing::Part> parts = qm::testing::Analyse(samples, pitches);
        ASSERT_EQ(parts.size(), c.tones.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            SCOPED_TRACE("tone " + std::to_string(i + 1));
            const auto [hz, ms] = c.tones[i];
            const double wantSamples = static_cast<double>(rate) * ms / 1000;
            // Where one tone ends and the next begins is measured from the wave, so each part may
            // be 3 ms out although the total may not. The pitch may be 2% out: 784 to 816 Hz for
            // 800.
            EXPECT_NEAR(static_cast<double>(parts[i].samples), wantSamples, rate * 0.003);
            EXPECT_NEAR(parts[i].hz, hz, hz * 0.02);
            std::printf("[ measured ] %s, tone %zu: %zu samples at %u Hz = %.1f ms, %.1f Hz\n",
                        c.name, i + 1, parts[i].samples, rate,
                        1000.0 * static_cast<double>(parts[i].samples) / rate, parts[i].hz);
        }
    }
}

TEST_F(RecordingDevice, NothingIsPlayedWithoutATone) {
    Pipe terminal;
    {
        Sound sound(terminal.WriteEnd(), SoundChoice{false, "qmrecord"});
        ASSERT_EQ(sound.path(), SoundPath::Device);
        // Includes a tone held for 0 ms, which rings the plain bell but must give the device no
        // samples.
        Drive(sound, {W(150), T(0), W(100), T(800), W(0), T(0)});
        EXPECT_EQ(sound.FeedDelayMs(), -1);
    }
    EXPECT_EQ(Recording().size(), 0u);
}

}  // namespace
}  // namespace qm::sound
