// Arbitrary bytes as a compiled terminfo entry: as given, and with the legacy and the
// extended number format's magic written over the first two bytes, each in a buffer of
// exactly its size so that a read past the entry is caught. Checks: the colours the
// reader finds are a number of the entry's width or -1, and agree with a plain reading
// of the header and the numbers section.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "terminal/terminal_caps.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

constexpr uint16_t LegacyMagic = 0432;
constexpr uint16_t ExtendedMagic = 01036;

int16_t Short(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<int16_t>(b[at] | b[at + 1] << 8);
}

// The "colors" number read field by field: -1 for anything that is not a whole entry.
int64_t PlainColours(std::span<const uint8_t> b) {
    if (b.size() < 12) return -1;
    const auto magic = static_cast<uint16_t>(Short(b, 0));
    if (magic != LegacyMagic && magic != ExtendedMagic) return -1;
    int64_t counts[5];
    for (int i = 0; i < 5; ++i) {
        counts[i] = Short(b, 2 + 2 * static_cast<std::size_t>(i));
        if (counts[i] < 0) return -1;
    }
    const int64_t width = magic == ExtendedMagic ? 4 : 2;
    int64_t numbers = 12 + counts[0] + counts[1];
    if (numbers % 2 != 0) ++numbers;
    const int64_t end = numbers + width * counts[2] + 2 * counts[3] + counts[4];
    if (end > static_cast<int64_t>(b.size())) return -1;
    if (counts[2] <= 13) return 0;
    const auto at = static_cast<std::size_t>(numbers + width * 13);
    int64_t value = 0;
    for (int64_t i = width - 1; i >= 0; --i)
        value = value << 8 | b[at + static_cast<std::size_t>(i)];
    if (width == 2) value = static_cast<int16_t>(value);
    if (width == 4) value = static_cast<int32_t>(value);
    return value < 0 ? 0 : value;
}

void CheckEntry(std::span<const uint8_t> entry) {
    const int colours = qm::terminal::TerminfoColoursFromEntry(entry);
    Check(colours >= -1);
    if (entry.size() >= 2 && static_cast<uint16_t>(Short(entry, 0)) == LegacyMagic) {
        Check(colours <= INT16_MAX);
    }
    Check(colours == PlainColours(entry));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    CheckEntry({data, size});
    if (size < 2) return 0;
    std::vector<uint8_t> entry(data, data + size);
    for (const uint16_t magic : {LegacyMagic, ExtendedMagic}) {
        entry[0] = static_cast<uint8_t>(magic & 0xFF);
        entry[1] = static_cast<uint8_t>(magic >> 8);
        CheckEntry(entry);
    }
    return 0;
}
