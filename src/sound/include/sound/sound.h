// The speaker as the user hears it. The PC's tone generator is reproduced where a pitched
// tone can be had: on the Linux console through its own bell controls, or as a square wave
// on a sound device (ALSA). Other terminals get their bell: one BEL for each tone that
// starts after silence. The terminal host drives it; the web host has WebAudio instead.
//
// The speaker is switched on and off, but a tone's length is only known at the timed wait
// that follows it; so a tone is played when its wait begins (`Hold`), for exactly that
// long. A tone that no wait follows is played for `DefaultToneMs` once it ends.
//
// Environment: QUILLMERE_AUDIO_DEVICE names the ALSA device to play on ("default" when
// unset); set and empty, no sound device is tried.
#pragma once

#include <cstdint>
#include <string_view>

#include "sound/alsa_device.h"
#include "sound/linux_console.h"

namespace qm::sound {

enum class SoundPath : uint8_t {
    Bell,          // the terminal's bell, without pitch or length
    LinuxConsole,  // the console's bell, its pitch and length set for each tone
    Device,        // a square wave on a sound device
};

// The length of a tone that no timed wait follows, in milliseconds.
inline constexpr uint32_t DefaultToneMs = 100;

struct SoundChoice {
    bool linuxConsole = false;     // the output is a Linux virtual console
    const char* device = nullptr;  // ALSA device to try; nullptr or "": none
};

// TERM=linux, or the console answering on `fd`, chooses the console; otherwise the device
// QUILLMERE_AUDIO_DEVICE names, or "default".
SoundChoice ChooseSound(int fd);

// Called before the Linux console's bell is first retuned, so that a restore routine that
// may run at any moment (a signal handler) knows to put it back.
using BellRetuneHook = void (*)();

class Sound {
  public:
    // Takes the first way that works: the console, the device, the bell. Bell and console
    // bytes go to `fd`. Nothing is ever printed, whatever fails.
    Sound(int fd, const SoundChoice& choice, BellRetuneHook onRetune = nullptr);
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Which way tones go; a device is tried here or at the first tone, whichever is first.
    SoundPath path();
    bool OnLinuxConsole() const { return path_ == SoundPath::LinuxConsole; }
    // The bytes that give the terminal back its bell: none until a tone has retuned it.
    std::string_view RestoreSequence() const {
        return bellRetuned_ ? ConsoleBellDefaults : std::string_view{};
    }

    // The device's sample rate and sample size in bytes; 0 on the other paths (and until
    // path() or the first tone has opened the device).
    uint32_t DeviceRate() const { return device_.Rate(); }
    uint32_t DeviceSampleBytes() const { return device_.SampleBytes(); }

    // The speaker: `hz` > 0 sounds a tone until the next call, 0 is silence.
    void Tone(uint32_t hz);
    // A timed wait of `ms` begins: the tone now on lasts that long.
    void Hold(uint32_t ms);
    // Gives the device what it can take now; never waits.
    void Feed();
    // Milliseconds until `Feed` should run again; -1 when nothing is left to write.
    int FeedDelayMs() const;

  private:
    void ChooseDevice();
    void Play(uint32_t hz, uint32_t ms);
    void WriteBytes(std::string_view bytes) const;
    void FollowDevice();  // a device that has failed leaves the bell

    int fd_;
    BellRetuneHook onRetune_;
    bool bellRetuned_ = false;  // the console's bell no longer has the user's settings
    SoundPath path_ = SoundPath::Bell;
    const char* deviceName_ = nullptr;  // a device still to be tried
    uint32_t hz_ = 0;                   // the tone on now, 0 for silence
    bool held_ = false;                 // a timed wait has played the tone on now
    AlsaDevice device_;                 // opened at the first tone that wants a device
};

}  // namespace qm::sound
