// Arbitrary terminal input into the key decoder. The first byte chooses how the rest is
// cut into reads and when the input goes quiet. Checks: every key is one a PC keyboard
// gives, the decoder never loses a key while CanFeed holds, and a split between reads
// decides nothing (the same keys as one read, with silence only at the end).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/scan_codes.h"
#include "terminal/key_decoder.h"

namespace {

using qm::platform::PcKey;
using qm::terminal::KeyDecoder;

void Check(bool ok) {
    if (!ok) std::abort();
}

void TakeAll(KeyDecoder& d, std::vector<PcKey>& keys) {
    PcKey key;
    while (d.Take(key)) {
        Check(!key.breakRequest);
        Check(key.character != 0 || qm::platform::IsExtendedScan(key.scan));
        keys.push_back(key);
    }
}

// Feeds as the host does: while CanFeed, taking the keys (a read's worth at a time, or
// whenever there is no room). `quietAfterRead` adds an Expire after every read.
std::vector<PcKey> Run(const uint8_t* data, std::size_t size, std::size_t readLength,
                       bool quietAfterRead) {
    KeyDecoder d;
    std::vector<PcKey> keys;
    std::size_t inRead = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (!d.CanFeed()) TakeAll(d, keys);
        Check(d.CanFeed());
        d.Feed(data[i]);
        if (++inRead == readLength) {
            inRead = 0;
            TakeAll(d, keys);
            if (quietAfterRead && d.Pending()) {
                d.Expire();
                Check(!d.Pending());
            }
        }
    }
    TakeAll(d, keys);
    d.Expire();
    Check(!d.Pending());
    TakeAll(d, keys);
    d.TakeReports();
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const uint8_t pattern = data[0];
    ++data;
    --size;
    const std::size_t readLength = 1 + (pattern & 0x3F);  // 1 to 64 bytes a read
    const std::vector<PcKey> whole = Run(data, size, size + 1, false);
    const std::vector<PcKey> split = Run(data, size, readLength, false);
    Check(split == whole);
    if (pattern & 0x40) Run(data, size, readLength, true);  // quiet after every read
    return 0;
}
