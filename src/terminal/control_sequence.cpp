// Reading a control sequence's parameter and intermediate bytes.
#include "terminal/control_sequence.h"

namespace qm::terminal {
namespace {

void Accumulate(uint32_t& v, uint8_t digit) {
    v = v * 10 + (digit - '0');
    if (v > 0xFFFF) v = 0xFFFF;  // no real key number or reply value is that large
}

}  // namespace

Parameters ParseParameters(const uint8_t* bytes, std::size_t length) {
    Parameters p;
    std::size_t i = 0;
    if (length > 0 && bytes[0] >= 0x3C && bytes[0] <= 0x3F) p.marker = bytes[i++];
    std::size_t sub = 0;  // which sub-parameter of the current number the digits belong to
    for (; i < length && bytes[i] >= 0x30 && bytes[i] <= 0x3F; ++i) {
        const uint8_t b = bytes[i];
        if (p.count == 0) p.count = 1;
        if (b == ';') {
            ++p.count;
            sub = 0;
        } else if (b == ':') {
            ++sub;
        } else if (b > '9') {
            p.malformed = true;  // a marker byte in the middle
        } else if (sub == 0 && p.count <= Parameters::Room) {
            Accumulate(p.value[p.count - 1], b);
        } else if (sub == 1 && p.count == 2) {
            Accumulate(p.event, b);
        }
    }
    for (; i < length; ++i) {
        if (bytes[i] >= 0x20 && bytes[i] <= 0x2F) {
            p.intermediate = bytes[i];
        } else {
            p.malformed = true;  // a parameter byte after an intermediate
        }
    }
    return p;
}

}  // namespace qm::terminal
