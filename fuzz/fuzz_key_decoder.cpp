// Arbitrary terminal input into the key decoder and the replies it hands on. The first
// byte chooses how the rest is cut into reads, when the input goes quiet and whether a
// cursor position report is due (and a quiet ESC then held). Checks: every key is one a
// PC keyboard gives, the decoder never loses a key while CanFeed holds, a split between
// reads decides nothing (the same keys and replies as one read, with silence only at the
// end), and what a reply says is in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/scan_codes.h"
#include "terminal/key_decoder.h"

namespace {

using qm::platform::PcKey;
using qm::terminal::KeyDecoder;
namespace reply = qm::terminal::reply;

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

// Every reply read, and the keys.
struct Outcome {
    std::vector<PcKey> keys;
    uint32_t replies = 0;
    bool operator==(const Outcome&) const = default;
};

void TakeReplies(KeyDecoder& d, uint32_t& replies) {
    const uint32_t got = d.Replies().Take();
    if (got & reply::PaletteColour) {
        const uint8_t digits = d.Replies().Palette().digits;
        Check(digits >= 1 && digits <= 4);
    }
    if (got & reply::CursorPosition) {
        Check(d.Replies().Cursor().row >= 1 && d.Replies().Cursor().column >= 1);
    }
    replies |= got;
}

// Feeds as the host does: while CanFeed, taking the keys (a read's worth at a time, or
// whenever there is no room). `quietAfterRead` adds an Expire after every read.
Outcome Run(const uint8_t* data, std::size_t size, std::size_t readLength, bool quietAfterRead,
            bool reportDue) {
    KeyDecoder d;
    if (reportDue) d.Replies().Expect(reply::CursorPosition | reply::PrimaryAttributes);
    uint32_t replies = 0;
    std::vector<PcKey> keys;
    std::size_t inRead = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (!d.CanFeed()) TakeAll(d, keys);
        Check(d.CanFeed());
        d.Feed(data[i]);
        TakeReplies(d, replies);
        if (++inRead == readLength) {
            inRead = 0;
            TakeAll(d, keys);
            if (quietAfterRead && d.Pending() && reportDue) {
                d.Hold();  // as the host keeps an ESC that may start a reply
            } else if (quietAfterRead && d.Pending()) {
                d.Expire();
                Check(!d.Pending());
            }
        }
    }
    TakeAll(d, keys);
    d.Expire();
    Check(!d.Pending());
    TakeAll(d, keys);
    TakeReplies(d, replies);
    return {keys, replies};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const uint8_t pattern = data[0];
    ++data;
    --size;
    const std::size_t readLength = 1 + (pattern & 0x3F);  // 1 to 64 bytes a read
    const bool reportDue = (pattern & 0x80) != 0;
    const Outcome whole = Run(data, size, size + 1, false, reportDue);
    const Outcome split = Run(data, size, readLength, false, reportDue);
    Check(split == whole);
    if (pattern & 0x40) Run(data, size, readLength, true, reportDue);  // quiet after every read
    return 0;
}
