// What a sound device was given, as libasound's file plugin records it: the samples as a
// square wave's levels, split into stretches of one pitch.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace qm::testing {

inline bool LibasoundPresent() {
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return false;
    dlclose(lib);
    return true;
}

// A complete libasound configuration (ALSA_CONFIG_PATH replaces the system's): the device
// `name` writes every sample it is given to `recording`, in `format` ("raw" or "wav"), and
// plays it nowhere.
inline void WriteRecordingConfig(const std::filesystem::path& config, std::string_view name,
                                 const std::filesystem::path& recording, std::string_view format) {
    std::ofstream(config) << "pcm." << name
                          << " {\n"
                             "    type file\n"
                             "    slave { pcm { type null } }\n"
                             "    file \""
                          << recording.string() << "\"\n    format \"" << format << "\"\n}\n";
}

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Samples {
    uint32_t rate = 0;
    std::vector<bool> high;  // each sample above the midpoint
    std::size_t levels = 0;  // distinct sample values
};

// Unsigned 8-bit or signed 16-bit little-endian mono samples.
inline Samples DecodeRaw(std::string_view raw, uint32_t rate, uint32_t sampleBytes) {
    Samples s;
    s.rate = rate;
    std::vector<int> seen;
    for (std::size_t i = 0; i + sampleBytes <= raw.size(); i += sampleBytes) {
        const int v = sampleBytes == 2 ? static_cast<int16_t>(static_cast<uint8_t>(raw[i]) |
                                                              static_cast<uint8_t>(raw[i + 1]) << 8)
                                       : static_cast<uint8_t>(raw[i]) - 128;
        s.high.push_back(v > 0);
        if (std::find(seen.begin(), seen.end(), v) == seen.end()) seen.push_back(v);
    }
    s.levels = seen.size();
    return s;
}

// A WAV file as the file plugin writes it: the canonical 44-byte header, mono PCM.
inline std::optional<Samples> DecodeWav(std::string_view wav) {
    if (wav.size() < 44 || wav.substr(0, 4) != "RIFF" || wav.substr(8, 4) != "WAVE") {
        return std::nullopt;
    }
    auto u16 = [&](std::size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(wav[at]) |
                                     static_cast<uint8_t>(wav[at + 1]) << 8);
    };
    const uint32_t channels = u16(22);
    const uint32_t rate = u16(24) | u16(26) << 16;
    const uint32_t bits = u16(34);
    if (channels != 1 || (bits != 8 && bits != 16)) return std::nullopt;
    return DecodeRaw(wav.substr(44), rate, bits / 8);
}

// One stretch of the recording at one pitch.
struct Part {
    double hz;
    std::size_t samples;
};

// Splits a square wave into stretches of one pitch, each half-wave taken for the nearer of
// `pitches`; a stretch shorter than 3 ms (the half-wave where the pitch changes, or the
// last, cut off) joins the one before.
inline std::vector<Part> Analyse(const Samples& s, const std::vector<double>& pitches) {
    struct Stretch {
        double pitch;
        std::size_t samples;
        std::size_t halfWaves;
    };
    std::vector<Stretch> stretches;
    for (std::size_t i = 0; i < s.high.size();) {
        std::size_t j = i;
        while (j < s.high.size() && s.high[j] == s.high[i]) ++j;
        const double estimate = s.rate / (2.0 * static_cast<double>(j - i));
        double best = pitches.front();
        for (const double p : pitches) {
            if (std::abs(p - estimate) < std::abs(best - estimate)) best = p;
        }
        if (!stretches.empty() && stretches.back().pitch == best) {
            stretches.back().samples += j - i;
            ++stretches.back().halfWaves;
        } else {
            stretches.push_back({best, j - i, 1});
        }
        i = j;
    }
    std::vector<Stretch> merged;
    for (const Stretch& st : stretches) {
        const bool tiny = st.samples * 1000 < 3 * static_cast<std::size_t>(s.rate);
        if (!merged.empty() && (tiny || merged.back().pitch == st.pitch)) {
            merged.back().samples += st.samples;
            if (!tiny) merged.back().halfWaves += st.halfWaves;
        } else {
            merged.push_back(st);
        }
    }
    std::vector<Part> parts;
    for (const Stretch& st : merged) {
        parts.push_back(
            {static_cast<double>(st.halfWaves) * s.rate / 2.0 / static_cast<double>(st.samples),
             st.samples});
    }
    return parts;
}

}  // namespace qm::testing
