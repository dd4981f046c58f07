// A square wave on a sound device through ALSA. libasound is loaded at run time where it
// is installed, so that the program runs without it; tones are queued by pitch and length
// and given to the device without waiting.
//
// Built without ALSA's header (alsa_device_absent.cpp), no device ever opens.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qm::sound {

class AlsaDevice {
  public:
    AlsaDevice();
    ~AlsaDevice();  // the stream closed, then the library unloaded
    AlsaDevice(const AlsaDevice&) = delete;
    AlsaDevice& operator=(const AlsaDevice&) = delete;

    // Loads libasound and opens the device `name` for playing; false, with nothing kept
    // loaded, when either fails. libasound never prints: its errors go nowhere.
    bool Open(const char* name);
    bool IsOpen() const;
    // The sample rate and the sample size in bytes; 0 until the device is open.
    uint32_t Rate() const { return rate_; }
    uint32_t SampleBytes() const { return sampleBytes_; }

    // Queues `ms` of a square wave at `hz` (one unbroken wave when the last queued tone
    // has the same pitch) and gives the device what it takes now.
    void Play(uint32_t hz, uint32_t ms);
    // Gives the device what it can take now; never waits. A device that fails is closed.
    void Feed();
    // The tone is off: what the device has not taken by now is late, and goes; what it
    // holds is played to the end and then the stream stops, without waiting here.
    void Finish();
    // True while queued samples wait for the device.
    bool Pending() const { return segmentCount_ > 0 || chunkDone_ < chunkFrames_; }

  private:
    struct Stream;  // libasound, its calls and the open stream
    struct Segment {
        uint32_t hz = 0;
        uint32_t frames = 0;  // left to write
    };
    static constexpr std::size_t MaxSegments = 8;
    static constexpr std::size_t ChunkFrames = 512;

    void Close();
    bool FillChunk();
    bool Ready();

    std::unique_ptr<Stream> stream_;  // made at the first Open, which is at the first tone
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

}  // namespace qm::sound
