// The sound device in a build without ALSA's header: none ever opens, tones take the bell.
#include "sound/alsa_device.h"

namespace qm::sound {

struct AlsaDevice::Stream {};

AlsaDevice::AlsaDevice() = default;

AlsaDevice::~AlsaDevice() = default;

bool AlsaDevice::IsOpen() const {
    return false;
}

bool AlsaDevice::Open(const char*) {
    return false;
}

void AlsaDevice::Play(uint32_t, uint32_t) {}

void AlsaDevice::Feed() {}

void AlsaDevice::Finish() {}

}  // namespace qm::sound
