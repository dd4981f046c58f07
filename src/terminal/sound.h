// The speaker as the user hears it. The PC's tone generator is reproduced where a pitched
// tone can be had: on the Linux console through its own bell controls, or as a square wave
// on a sound device (ALSA, loaded at run time so that the program runs without it). Other
// terminals get their bell: one BEL for each tone that starts after silence.
//
// The speaker is switched on and off, but a tone's length is only known at the timed wait
// that follows it; so a tone is played when its wait begins (`Hold`), for exactly that
// long. A tone that no wait follows is played for `DefaultToneMs` once it ends.
//
// Environment: QUILLMERE_AUDIO_DEVICE names the ALSA device to play on ("default" when
// unset); set and empty, no sound device is tried.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm::terminal {

enum class SoundPath : uint8_t {
    Bell,          // the terminal's bell, without pitch or length
    LinuxConsole,  // the console's bell, its pitch and length set for each tone
    Device,        // a square wave on a sound device
};

// Puts the Linux console's bell back to its defaults (750 Hz, 125 ms). The console cannot
// be asked for its bell, so this is sent only once a tone has retuned it: a user's own
// pitch and length (setterm -bfreq, -blength) stay as they were after a run with no tone.
inline constexpr std::string_view ConsoleBellDefaults = "\x1b[10]\x1b[11]";

// The length of a tone that no timed wait follows, in milliseconds.
inline constexpr uint32_t DefaultToneMs = 100;

// The console takes bell lengths below 2 seconds; a longer one would be silence.
inline constexpr uint32_t ConsoleLongestBellMs = 1999;

struct SoundChoice {
    bool linuxConsole = false;     // the output is a Linux virtual console
    const char* device = nullptr;  // ALSA device to try; nullptr or "": none
};

// TERM=linux, or the console's KDGETMODE answered on `fd`, chooses the console; otherwise
// the device QUILLMERE_AUDIO_DEVICE names, or "default".
SoundChoice ChooseSound(int fd);

// A library loaded at run time, unloaded when the object goes.
class SharedLibrary {
  public:
    SharedLibrary() = default;
    explicit SharedLibrary(const char* name);  // empty when it cannot be loaded
    ~SharedLibrary();
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    void* Symbol(const char* name) const;  // nullptr when missing or empty

  private:
    void* handle_ = nullptr;
};

// The few calls of libasound the sound device needs, found in the library once it is
// loaded. Unloading frees the library's cached configuration first: nothing of it may
// outlive the library.
class AlsaLibrary {
  public:
    using ErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                  const char* fmt, ...);
    struct Calls {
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
        int (*freeGlobalConfig)() = nullptr;  // optional
    };

    AlsaLibrary() = default;
    ~AlsaLibrary() { Unload(); }
    AlsaLibrary(const AlsaLibrary&) = delete;
    AlsaLibrary& operator=(const AlsaLibrary&) = delete;

    bool Load();  // true when loaded, now or before, with every call found
    void Unload();
    const Calls& calls() const { return calls_; }

  private:
    SharedLibrary library_;
    Calls calls_;
};

// Called before the Linux console's bell is first retuned, so that a restore routine that
// may run at any moment (a signal handler) knows to put it back.
using BellRetuneHook = void (*)();

class Sound {
  public:
    // Takes the first way that works: the console, the device, the bell. Bell and console
    // bytes go to `fd`. Nothing is ever printed, whatever fails.
    Sound(int fd, const SoundChoice& choice, BellRetuneHook onRetune = nullptr);
    ~Sound();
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
    uint32_t DeviceRate() const { return rate_; }
    uint32_t DeviceSampleBytes() const { return sampleBytes_; }

    // The speaker: `hz` > 0 sounds a tone until the next call, 0 is silence.
    void Tone(uint32_t hz);
    // A timed wait of `ms` begins: the tone now on lasts that long.
    void Hold(uint32_t ms);
    // Gives the device what it can take now; never waits.
    void Feed();
    // Milliseconds until `Feed` should run again; -1 when nothing is left to write.
    int FeedDelayMs() const;

  private:
    struct Segment {
        uint32_t hz = 0;
        uint32_t frames = 0;  // left to write
    };
    static constexpr std::size_t MaxSegments = 8;
    static constexpr std::size_t ChunkFrames = 512;

    void ChooseDevice();
    void Play(uint32_t hz, uint32_t ms);
    void WriteBytes(std::string_view bytes) const;
    bool OpenDevice(const char* name);
    void CloseDevice();
    bool FillChunk();
    bool Ready();
    void Finish();

    int fd_;
    BellRetuneHook onRetune_;
    bool bellRetuned_ = false;  // the console's bell no longer has the user's settings
    AlsaLibrary alsa_;          // loaded at the first tone that wants a device
    SoundPath path_ = SoundPath::Bell;
    const char* device_ = nullptr;  // a device still to be tried
    uint32_t hz_ = 0;               // the tone on now, 0 for silence
    bool held_ = false;             // a timed wait has played the tone on now

    // The device: the stream, its format and the square wave's state.
    void* pcm_ = nullptr;  // snd_pcm_t*
    uint32_t rate_ = 0;
    uint32_t sampleBytes_ = 0;  // 1 (unsigned 8-bit) or 2 (signed 16-bit little-endian)
    bool high_ = false;         // the wave's level
    uint32_t phase_ = 0;        // advances 2 * hz per frame; the level flips at each rate_
    std::array<Segment, MaxSegments> segments_{};
    std::size_t firstSegment_ = 0;
    std::size_t segmentCount_ = 0;
    std::array<uint8_t, ChunkFrames * 2> chunk_{};
    std::size_t chunkFrames_ = 0;  // frames generated into chunk_
    std::size_t chunkDone_ = 0;    // of them written
};

}  // namespace qm::terminal
