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

namespace qm::terminal {
namespace {

// The few calls of libasound this needs, with the ABI's constant values, so that the
// program neither links against it nor needs its headers to build.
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
using ErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                              const char* fmt, ...);

struct Library {
    int (*pcmOpen)(void** pcm, const char* name, int stream, int mode) = nullptr;
    int (*setParams)(void* pcm, int format, int access, unsigned channels, unsigned rate,
                     int softResample, unsigned latencyUs) = nullptr;
    long (*writei)(void* pcm, const void* buffer, unsigned long frames) = nullptr;
    int (*prepare)(void* pcm) = nullptr;
    int (*start)(void* pcm) = nullptr;
    int (*drop)(void* pcm) = nullptr;
    int (*drain)(void* pcm) = nullptr;
    int (*recover)(void* pcm, int err, int silent) = nullptr;
    int (*state)(void* pcm) = nullptr;
    int (*close)(void* pcm) = nullptr;
    int (*setErrorHandler)(ErrorHandler handler) = nullptr;
};

// libasound reports every failure on standard error unless told otherwise, and standard
// error is the terminal the reader is drawing on.
void Silent(const char*, int, const char*, int, const char*, ...) {}

template <class F>
bool Resolve(void* lib, const char* name, F& f) {
    void* symbol = dlsym(lib, name);
    f = reinterpret_cast<F>(symbol);
    return symbol != nullptr;
}

// Loaded at the first tone that wants a device, and unloaded again when no device opens,
// so that a machine without sound pays nothing for it. Its cached configuration is freed
// before unloading: nothing of it may outlive the library.
Library library;
void* handle = nullptr;
int (*freeGlobalConfig)() = nullptr;

bool Load() {
    if (handle != nullptr) return true;
    handle = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    Library lib;
    const bool all = Resolve(handle, "snd_pcm_open", lib.pcmOpen) &&
                     Resolve(handle, "snd_pcm_set_params", lib.setParams) &&
                     Resolve(handle, "snd_pcm_writei", lib.writei) &&
                     Resolve(handle, "snd_pcm_prepare", lib.prepare) &&
                     Resolve(handle, "snd_pcm_start", lib.start) &&
                     Resolve(handle, "snd_pcm_drop", lib.drop) &&
                     Resolve(handle, "snd_pcm_drain", lib.drain) &&
                     Resolve(handle, "snd_pcm_recover", lib.recover) &&
                     Resolve(handle, "snd_pcm_state", lib.state) &&
                     Resolve(handle, "snd_pcm_close", lib.close) &&
                     Resolve(handle, "snd_lib_error_set_handler", lib.setErrorHandler);
    Resolve(handle, "snd_config_update_free_global", freeGlobalConfig);
    if (!all) {
        dlclose(handle);
        handle = nullptr;
        return false;
    }
    lib.setErrorHandler(Silent);
    library = lib;
    return true;
}

void Unload() {
    if (handle == nullptr) return;
    if (freeGlobalConfig != nullptr) freeGlobalConfig();
    dlclose(handle);
    handle = nullptr;
    library = Library{};
    freeGlobalConfig = nullptr;
}
}  // namespace alsa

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

Sound::Sound(int fd, const SoundChoice& choice) : fd_(fd) {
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
        alsa::Unload();
    }
}

SoundPath Sound::path() {
    ChooseDevice();
    return path_;
}

Sound::~Sound() {
    CloseDevice();
    alsa::Unload();
}

bool Sound::OpenDevice(const char* name) {
    if (!alsa::Load()) return false;
    const alsa::Library* lib = &alsa::library;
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
    alsa::library.close(pcm_);
    pcm_ = nullptr;
    segmentCount_ = 0;
    chunkFrames_ = chunkDone_ = 0;
    path_ = SoundPath::Bell;
}

void Sound::WriteBytes(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t n = write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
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
    const alsa::Library& lib = alsa::library;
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
    const alsa::Library& lib = alsa::library;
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
    const alsa::Library& lib = alsa::library;
    const int state = lib.state(pcm_);
    if (state == alsa::Running || state == alsa::Prepared) lib.drain(pcm_);
}

int Sound::FeedDelayMs() const {
    const bool pending = segmentCount_ > 0 || chunkDone_ < chunkFrames_;
    return path_ == SoundPath::Device && pending ? FeedIntervalMs : -1;
}

}  // namespace qm::terminal
