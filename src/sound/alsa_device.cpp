// The sound device through ALSA: libasound's calls, declared by its own header, found in
// the library loaded at run time; the square wave made and fed to the stream.
#include "sound/alsa_device.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "sound/shared_library.h"

#include <alsa/asoundlib.h>

namespace qm::sound {
namespace {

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
    snd_pcm_format_t format;
    uint32_t sampleBytes;
    uint32_t rate;
};
constexpr DeviceFormat DeviceFormats[] = {
    {SND_PCM_FORMAT_S16_LE, 2, 22050},
    {SND_PCM_FORMAT_U8, 1, 8000},
};
constexpr unsigned DeviceLatencyUs = 100000;

// The square wave's swing: well below full scale, a warning and not a blast.
constexpr int16_t Amplitude16 = 8000;
constexpr uint8_t Amplitude8 = 32;

}  // namespace

// The few calls of libasound the device needs. Going, it closes the stream and frees the
// library's cached configuration before the library is unloaded: nothing of it may
// outlive the library.
struct AlsaDevice::Stream {
    struct Calls {
        decltype(&snd_pcm_open) open = nullptr;
        decltype(&snd_pcm_set_params) setParams = nullptr;
        decltype(&snd_pcm_writei) writei = nullptr;
        decltype(&snd_pcm_prepare) prepare = nullptr;
        decltype(&snd_pcm_start) start = nullptr;
        decltype(&snd_pcm_drop) drop = nullptr;
        decltype(&snd_pcm_drain) drain = nullptr;
        decltype(&snd_pcm_recover) recover = nullptr;
        decltype(&snd_pcm_state) state = nullptr;
        decltype(&snd_pcm_close) close = nullptr;
        decltype(&snd_lib_error_set_handler) setErrorHandler = nullptr;
        decltype(&snd_config_update_free_global) freeGlobalConfig = nullptr;  // optional
    };

    SharedLibrary library;
    Calls calls;
    snd_pcm_t* pcm = nullptr;

    Stream() = default;
    ~Stream() {
        if (pcm != nullptr) calls.close(pcm);
        if (calls.freeGlobalConfig != nullptr) calls.freeGlobalConfig();
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // True when the library is loaded with every call found.
    bool Load() {
        SharedLibrary loaded("libasound.so.2");
        if (!loaded) return false;
        Calls c;
        const bool all = Resolve(loaded, "snd_pcm_open", c.open) &&
                         Resolve(loaded, "snd_pcm_set_params", c.setParams) &&
                         Resolve(loaded, "snd_pcm_writei", c.writei) &&
                         Resolve(loaded, "snd_pcm_prepare", c.prepare) &&
                         Resolve(loaded, "snd_pcm_start", c.start) &&
                         Resolve(loaded, "snd_pcm_drop", c.drop) &&
                         Resolve(loaded, "snd_pcm_drain", c.drain) &&
                         Resolve(loaded, "snd_pcm_recover", c.recover) &&
                         Resolve(loaded, "snd_pcm_state", c.state) &&
                         Resolve(loaded, "snd_pcm_close", c.close) &&
                         Resolve(loaded, "snd_lib_error_set_handler", c.setErrorHandler);
        if (!all) return false;  // unloaded again as `loaded` goes
        Resolve(loaded, "snd_config_update_free_global", c.freeGlobalConfig);
        c.setErrorHandler(Silent);
        library = std::move(loaded);
        calls = c;
        return true;
    }
};

AlsaDevice::AlsaDevice() = default;

AlsaDevice::~AlsaDevice() = default;

bool AlsaDevice::IsOpen() const {
    return stream_ != nullptr;
}

bool AlsaDevice::Open(const char* name) {
    Close();
    auto stream = std::make_unique<Stream>();
    if (!stream->Load()) return false;
    const Stream::Calls& lib = stream->calls;
    snd_pcm_t* pcm = nullptr;
    if (lib.open(&pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
    stream->pcm = pcm;  // closed with the stream from here on
    for (const DeviceFormat& f : DeviceFormats) {
        if (lib.setParams(pcm, f.format, SND_PCM_ACCESS_RW_INTERLEAVED, 1, f.rate, 1,
                          DeviceLatencyUs) == 0) {
            rate_ = f.rate;
            sampleBytes_ = f.sampleBytes;
            stream_ = std::move(stream);
            return true;
        }
    }
    return false;
}

void AlsaDevice::Close() {
    stream_.reset();
    segmentCount_ = 0;
    chunkFrames_ = chunkDone_ = 0;
}

void AlsaDevice::Play(uint32_t hz, uint32_t ms) {
    if (!IsOpen()) return;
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

bool AlsaDevice::FillChunk() {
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
bool AlsaDevice::Ready() {
    const Stream::Calls& lib = stream_->calls;
    snd_pcm_t* pcm = stream_->pcm;
    switch (lib.state(pcm)) {
        case SND_PCM_STATE_PREPARED:
        case SND_PCM_STATE_RUNNING:
            return true;
        case SND_PCM_STATE_DRAINING:
            // The end of the last tone: its time is over, so what is left of it goes.
            lib.drop(pcm);
            return lib.prepare(pcm) == 0;
        case SND_PCM_STATE_SETUP:
        case SND_PCM_STATE_XRUN:
            return lib.prepare(pcm) == 0;
        case SND_PCM_STATE_SUSPENDED:
            return lib.recover(pcm, -ESTRPIPE, 1) == 0;
        default:
            return false;
    }
}

void AlsaDevice::Feed() {
    if (!IsOpen() || !Pending()) return;
    if (!Ready()) {
        Close();  // from now on the bell
        return;
    }
    const Stream::Calls& lib = stream_->calls;
    snd_pcm_t* pcm = stream_->pcm;
    bool wrote = false;
    int recoveries = 0;
    while (chunkDone_ < chunkFrames_ || FillChunk()) {
        const snd_pcm_sframes_t n =
            lib.writei(pcm, chunk_.data() + chunkDone_ * sampleBytes_, chunkFrames_ - chunkDone_);
        if (n == -EAGAIN) break;  // full: the rest at the next feed
        if (n < 0) {
            if (++recoveries <= 2 && lib.recover(pcm, static_cast<int>(n), 1) == 0) continue;
            Close();
            return;
        }
        chunkDone_ += static_cast<std::size_t>(n);
        wrote = true;
    }
    // A stream starts by itself only once its buffer is full; a short tone never fills it.
    if (wrote && lib.state(pcm) == SND_PCM_STATE_PREPARED) lib.start(pcm);
}

void AlsaDevice::Finish() {
    Feed();
    if (!IsOpen()) return;
    segmentCount_ = 0;
    chunkFrames_ = chunkDone_ = 0;
    const Stream::Calls& lib = stream_->calls;
    const snd_pcm_state_t state = lib.state(stream_->pcm);
    if (state == SND_PCM_STATE_RUNNING || state == SND_PCM_STATE_PREPARED) lib.drain(stream_->pcm);
}

}  // namespace qm::sound
