// The PC's sixteen colours as a truecolour terminal shows them, by attribute value and by
// name: what the tests expect each colour of the program to look like.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "support/pty_harness.h"

namespace qm::test {

// 0xRRGGBB by attribute value: the CGA's colours, brown with its green halved.
inline constexpr std::array<uint32_t, 16> PcRgb{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace qm::test

namespace qm::e2e {

inline constexpr std::array<Rgb, 16> PcPalette = [] {
    std::array<Rgb, 16> rgb{};
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        const uint32_t c = qm::test::PcRgb[i];
        rgb[i] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                  static_cast<uint8_t>(c)};
    }
    return rgb;
}();

inline constexpr Rgb Black = PcPalette[0];
inline constexpr Rgb Green = PcPalette[2];
inline constexpr Rgb Cyan = PcPalette[3];
inline constexpr Rgb Red = PcPalette[4];
inline constexpr Rgb Brown = PcPalette[6];
inline constexpr Rgb LightGreen = PcPalette[10];
inline constexpr Rgb Yellow = PcPalette[14];
inline constexpr Rgb White = PcPalette[15];

}  // namespace qm::e2e
