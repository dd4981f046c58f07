// The PC's sixteen colours as a truecolour terminal shows them, by attribute value and by
// name: what the tests expect each colour of the program to look like.
#pragma once

#include <array>

#include "support/pty_harness.h"

namespace qm::e2e {

inline constexpr std::array<Rgb, 16> PcPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

inline constexpr Rgb Black = PcPalette[0];
inline constexpr Rgb Green = PcPalette[2];
inline constexpr Rgb Cyan = PcPalette[3];
inline constexpr Rgb Red = PcPalette[4];
inline constexpr Rgb Brown = PcPalette[6];
inline constexpr Rgb LightGreen = PcPalette[10];
inline constexpr Rgb Yellow = PcPalette[14];
inline constexpr Rgb White = PcPalette[15];

}  // namespace qm::e2e
