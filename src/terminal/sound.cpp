// Sound: the Linux console's bell controls, an ALSA square wave, or the terminal's bell.
#include "terminal/sound.h"

#include <dlfcn.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/write_all.h"

namespace qm::terminal {
namespace {

// libasound's constant values, as its ABI has them, so that the program neither links
// against it nor needs its headers to build.
namespace alsa {
constexpr int StreamPlayback = 0;
constexpr int OpenNonBlock = 1;
constexpr int FormatU8 = 1;
constexpr int FormatS16Le = 2;
constexpr int AccessRwInterleaved = 3;
enum State : int {
    Open = 0,
    Setup = 1,
    Prepared = 2,
    Running = 3,
    Xrun = 4,
    Draining = 5,
    Paused = 6,
    Suspended = 7,
    Disconnected = 8,
};
}  // namespace alsa

// libasound reports every failure on standard error unless told otherwise, and standard
// error is the terminal the reader is drawing on.
void Silent(const char*, int, const char*, int, const char*, ...) {}

template <class F>
bool Resolve(const SharedLibrary& library, const char* name, F& f) {
    void* symbol = library.Symbol(name);
    f = reinterpret_cast<F>(symbol);
    return symbol != nullptr;
}

// Formats to ask the device for, best first. The latency is the device's buffer: enough
// to ride over a late feed, short enough that a tone starts at once.
struct DeviceFormat {
    int format;
    uint32_t sampleBytes;
    uint32_t rate;
};
constexpr DeviceFormat DeviceFormats[] = {
    {alsa::FormatS16Le, 2, 22050},
    {alsa::FormatU8, 1, 8000},
};
constexpr unsigned DeviceLatencyUs = 100000;
constexpr int FeedIntervalMs = 10;

// The square wave's swing: well below full scale, a warning and not a blast.
constexpr int16_t Amplitude16 = 8000;
constexpr uint8_t Amplitude8 = 32;

}  // namespace

SharedLibrary::SharedLibrary(const char* name) : handle_(dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}

SharedLibrary::~SharedLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept : handle_(other.handle_) {
    other.handle_ = nullptr;
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) dlclose(handle_);
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

void* SharedLibrary::Symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

bool AlsaLibrary::Load() {
    if (library_) return true;
    SharedLibrary library("libasound.so.2");
    if (!library) return false;
    Calls c;
    const bool all =
        Resolve(library, "snd_pcm_open", c.pcmOpen) &&
        Resolve(library, "snd_pcm_set_params", c.setParams) &&
        Resolve(library, "snd_pcm_writei", c.writei) &&
        Resolve(library, "snd_pcm_prepare", c.prepare) &&
        Resolve(library, "snd_pcm_start", c.start) && Resolve(library, "snd_pcm_drop", c.drop) &&
        Resolve(library, "snd_pcm_drain", c.drain) &&
        Resolve(library, "snd_pcm_recover", c.recover) &&
        Resolve(library, "snd_pcm_state", c.state) && Resolve(library, "snd_pcm_close", c.close) &&
        Resolve(library, "snd_lib_error_set_handler", c.setErrorHandler);
    if (!all) return false;  // unloaded again as `library` goes
    Resolve(library, "snd_config_update_free_global", c.freeGlobalConfig);
    c.setErrorHandler(Silent);
    library_ = std::move(library);
    calls_ = c;
    return true;
}

void AlsaLibrary::Unload() {
    if (!library_) return;
    if (calls_.freeGlobalConfig != nullptr) calls_.freeGlobalConfig();
    calls_ = Calls{};
    library_ = SharedLibrary{};
}

SoundChoice ChooseSound(int fd) {
    SoundChoice choice;
    const char* term = std::getenv("TERM");
    const std::string_view name = term != nullptr ? term : "";
    int mode = 0;
    choice.linuxConsole =
        name == "linux" || name.starts_with("linux-") || ioctl(fd, KDGETMODE, &mode) == 0;
    const char* device = std::getenv("QUILLMERE_AUDIO_DEVICE");
    choice.device = device != nullptr ? device : "default";
    return choice;
}

Sound::Sound(int fd, const SoundChoice& choice, BellRetuneHook onRetune)
    : fd_(fd), onRetune_(onRetune) {
    if (choice.linuxConsole) {
        path_ = SoundPath::LinuxConsole;
    } else if (choice.device != nullptr && choice.device[0] != '\0') {
        device_ = choice.device;  // opened at the first tone: start-up stays fast and small
    }
}

void Sound::ChooseDevice() {
    if (device_ == nullptr) return;
    const char* name = device_;
    device_ = nullptr;
    if (OpenDevice(name)) {
        path_ = SoundPath::Device;
    } else {
        alsa_.Unload();  // a machine without sound pays nothing more for it
    }
}

SoundPath Sound::path() {
    ChooseDevice();
    return path_;
}

Sound::~Sound() {
    CloseDevice();  // before the library goes
}

bool Sound::OpenDevice(const char* name) {
    if (!alsa_.Load()) return false;
    const AlsaLibrary::Calls* lib = &alsa_.calls();
    void* pcm = nullptr;
    if (lib->pcmOpen(&pcm, name, alsa::StreamPlayback, alsa::OpenNonBlock) < 0) return false;
    for (const DeviceFormat& f : DeviceFormats) {
        if (lib->setParams(pcm, f.format, alsa::AccessRwInterleaved, 1, f.rate, 1,
                           DeviceLatencyUs) == 0) {
            pcm_ = pcm;
            rate_ = f.rate;
            sampleBytes_ = f.sampleBytes;
            return true;
        }
    }
    lib->close(pcm);
    return false;
}

void Sound::CloseDevice() {
    if (pcm_ == nullptr) return;
    alsa_.calls().close(pcm_);
    pcm_ = nullptr;
    segmentCount_ = 0;
    chunkFrames_ = chunkDone_ = 0;
    path_ = SoundPath::Bell;
}

void Sound::WriteBytes(std::string_view bytes) const {
    platform::WriteAll(fd_, bytes);  // a bell that cannot be written is silence
}

void Sound::Tone(uint32_t hz) {
    if (hz == hz_) return;
    if (hz > 0) ChooseDevice();
    if (hz_ > 0 && !held_) Play(hz_, DefaultToneMs);
    if (path_ == SoundPath::Bell && hz > 0 && hz_ == 0) WriteBytes("\a");
    hz_ = hz;
    held_ = false;
    if (hz == 0) Finish();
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
            bellRetuned_ = true;
            if (onRetune_ != nullptr) onRetune_();
        }
        char bytes[48];
        const int n = std::snprintf(bytes, sizeof bytes, "\x1b[10;%u]\x1b[11;%u]\a",
                                    static_cast<unsigned>(hz),
                                    static_cast<unsigned>(std::min(ms, ConsoleLongestBellMs)));
        if (n > 0) WriteBytes(std::string_view(bytes, static_cast<std::size_t>(n)));
        return;
    }
    if (path_ != SoundPath::Device) return;
    const auto frames = static_cast<uint32_t>(uint64_t{rate_} * ms / 1000);
    if (frames == 0) return;
    if (segmentCount_ > 0) {
        Segment& last = segments_[(firstSegment_ + segmentCount_ - 1) % MaxSegments];
        if (last.hz == hz) {  // the same tone held on: one unbroken wave
            last.frames += frames;
            Feed();
            return;
        }
    }
    if (segmentCount_ == MaxSegments) {  // the device is far behind: the oldest goes
        firstSegment_ = (firstSegment_ + 1) % MaxSegments;
        --segmentCount_;
    }
    segments_[(firstSegment_ + segmentCount_) % MaxSegments] = Segment{hz, frames};
    ++segmentCount_;
    Feed();
}

bool Sound::FillChunk() {
    if (segmentCount_ == 0) return false;
    Segment& s = segments_[firstSegment_];
    const auto frames = static_cast<uint32_t>(std::min<std::size_t>(s.frames, ChunkFrames));
    for (uint32_t i = 0; i < frames; ++i) {
        if (sampleBytes_ == 2) {
            const int16_t v = high_ ? Amplitude16 : static_cast<int16_t>(-Amplitude16);
            const auto u = static_cast<uint16_t>(v);
            chunk_[2 * i] = static_cast<uint8_t>(u & 0xFF);
            chunk_[2 * i + 1] = static_cast<uint8_t>(u >> 8);
        } else {
            chunk_[i] = static_cast<uint8_t>(high_ ? 128 + Amplitude8 : 128 - Amplitude8);
        }
        phase_ += 2 * s.hz;
        while (phase_ >= rate_) {
            phase_ -= rate_;
            high_ = !high_;
        }
    }
    s.frames -= frames;
    if (s.frames == 0) {
        firstSegment_ = (firstSegment_ + 1) % MaxSegments;
        --segmentCount_;
    }
    chunkFrames_ = frames;
    chunkDone_ = 0;
    return true;
}

// Brings the stream to where it takes samples: after a drain, an underrun or a suspend it
// has to be prepared again. False when the device is unusable.
bool Sound::Ready() {
    const AlsaLibrary::Calls& lib = alsa_.calls();
    switch (lib.state(pcm_)) {
        case alsa::Prepared:
        case alsa::Running:
            return true;
        case alsa::Draining:
            // The end of the last tone: its time is over, so what is left of it goes.
            lib.drop(pcm_);
            return lib.prepare(pcm_) == 0;
        case alsa::Setup:
        case alsa::Xrun:
            return lib.prepare(pcm_) == 0;
        case alsa::Suspended:
            return lib.recover(pcm_, -ESTRPIPE, 1) == 0;
        default:
            return false;
    }
}

void Sound::Feed() {
    if (path_ != SoundPath::Device) return;
    if (chunkDone_ == chunkFrames_ && segmentCount_ == 0) return;
    const AlsaLibrary::Calls& lib = alsa_.calls();
    if (!Ready()) {
        CloseDevice();  // from now on the bell
        return;
    }
    bool wrote = false;
    int recoveries = 0;
    while (chunkDone_ < chunkFrames_ || FillChunk()) {
        const long n =
            lib.writei(pcm_, chunk_.data() + chunkDone_ * sampleBytes_, chunkFrames_ - chunkDone_);
        if (n == -EAGAIN) break;  // full: the rest at the next feed
        if (n < 0) {
            if (++recoveries <= 2 && lib.recover(pcm_, static_cast<int>(n), 1) == 0) continue;
            CloseDevice();
            return;
        }
        chunkDone_ += static_cast<std::size_t>(n);
        wrote = true;
    }
    // A stream starts by itself only once its buffer is full; a short tone never fills it.
    if (wrote && lib.state(pcm_) == alsa::Prepared) lib.start(pcm_);
}

// The tone is off: what the device has not taken by now is late, and goes; what it holds
// is played to the end and then the stream stops, without waiting here.
void Sound::Finish() {
    if (path_ != SoundPath::Device) return;
    Feed();
    if (pcm_ == nullptr) return;
    segmentCount_ = 0;
    chunkFrames_ = chunkDone_ = 0;
    const AlsaLibrary::Calls& lib = alsa_.calls();
    const int state = lib.state(pcm_);
    if (state == alsa::Running || state == alsa::Prepared) lib.drain(pcm_);
}

int Sound::FeedDelayMs() const {
    const bool pending = segmentCount_ > 0 || chunkDone_ < chunkFrames_;
    return path_ == SoundPath::Device && pending ? FeedIntervalMs : -1;
}

}  // namespace qm::terminal
