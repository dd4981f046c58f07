// Sound: the way each tone goes (the Linux console, an ALSA device, the terminal's bell).
#include "sound/sound.h"

#include <cstdlib>

#include "platform/write_all.h"

namespace qm::sound {
namespace {

// Turns speaker changes into output on one path. Tone records the pitch, Hold plays it for a
// wait's length, and a pitch that ends unheld gets the default length. A device is tried once, and
// if it later closes, tones fall back to the bell.
constexpr int FeedIntervalMs = 10;

}  // namespace

SoundChoice ChooseSound(int fd) {
    SoundChoice choice;
    const char* term = std::getenv("TERM");
    const std::string_view name = term != nullptr ? term : "";
    choice.linuxConsole = name == "linux" || name.starts_with("linux-") || IsLinuxConsole(fd);
    const char* device = std::getenv("QUILLMERE_AUDIO_DEVICE");
    choice.device = device != nullptr ? device : "default";
    return choice;
}

Sound::Sound(int fd, const SoundChoice& choice, BellRetuneHook onRetune)
    : fd_(fd), onRetune_(onRetune) {
    if (choice.linuxConsole) {
        path_ = SoundPath::LinuxConsole;
    } else if (choice.device != nullptr && choice.device[0] != '\0') {
        deviceName_ = choice.device;  // opened at the first tone: start-up stays fast and small
    }
}

void Sound::ChooseDevice() {
    if (deviceName_ == nullptr) return;
    const char* name = deviceName_;
    // Cleared before the attempt, so a device that fails to open is not tried again at the next
    // tone.
    deviceName_ = nullptr;
    if (device_.Open(name)) path_ = SoundPath::Device;
}

SoundPath Sound::path() {
    ChooseDevice();
    return path_;
}

void Sound::FollowDevice() {
    if (path_ == SoundPath::Device && !device_.IsOpen()) path_ = SoundPath::Bell;
}

void Sound::WriteBytes(std::string_view bytes) const {
    platform::WriteAll(fd_, bytes);  // a bell that cannot be written is silence
}

void Sound::Tone(uint32_t hz) {
    // A repeated pitch leaves held_ alone, so a tone already held is not played again when it
    // ends.
    if (hz == hz_) return;
    if (hz > 0) ChooseDevice();
    // Tone(440) then Tone(880) with no Hold between: 440 gets its 100 ms here, before hz_ is
    // overwritten.
    if (hz_ > 0 && !held_) Play(hz_, DefaultToneMs);
    if (path_ == SoundPath::Bell && hz > 0 && hz_ == 0) WriteBytes("\a");
    hz_ = hz;
    held_ = false;
    if (hz == 0 && path_ == SoundPath::Device) {
        // Comes after Play above, which offers the last tone to the device before Finish drops
        // what was not taken.
        device_.Finish();
        FollowDevice();
    }
}

void Sound::Hold(uint32_t ms) {
    if (hz_ == 0) return;
    Play(hz_, ms);
    held_ = true;
}

void Sound::Play(uint32_t hz, uint32_t ms) {
    if (ms == 0) return;
    if (path_ == SoundPath::LinuxConsole) {
        if (!bellRetuned_) {
            // Set before the bytes go out, so RestoreSequence covers even a retune that was only
            // partly written.
            bellRetuned_ = true;
            if (onRetune_ != nullptr) onRetune_();
        }
        WriteBytes(ConsoleToneBytes(hz, ms).View());
        return;
    }
    if (path_ != SoundPath::Device) return;
    device_.Play(hz, ms);
    FollowDevice();
}

void Sound::Feed() {
    if (path_ != SoundPath::Device) return;
    device_.Feed();
    FollowDevice();
}

int Sound::FeedDelayMs() const {
    return path_ == SoundPath::Device && device_.Pending() ? FeedIntervalMs : -1;
}

}  // namespace qm::sound
