// A terminal's answer to the query of its number of colours.
#include "terminal/capability_reply.h"

namespace qm::terminal {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ColoursFromCapabilityReply(std::string_view reply, uint32_t& colours) {
    constexpr std::string_view Name = "636f6c6f7273";  // "colors"
    if (!reply.starts_with("1+r") || reply.size() < 3 + Name.size() + 1) return false;
    reply.remove_prefix(3);
    for (std::size_t i = 0; i < Name.size(); ++i) {
        if (HexDigit(reply[i]) != HexDigit(Name[i])) return false;
    }
    reply.remove_prefix(Name.size());
    if (reply.front() != '=') return false;
    reply.remove_prefix(1);
    // The value: decimal digits, each as two hex digits, and no more than fit.
    if (reply.empty() || reply.size() % 2 != 0 || reply.size() > 2 * 9) return false;
    uint32_t value = 0;
    for (std::size_t i = 0; i < reply.size(); i += 2) {
        const int high = HexDigit(reply[i]);
        const int low = HexDigit(reply[i + 1]);
        if (high != 3 || low < 0 || low > 9) return false;
        value = value * 10 + static_cast<uint32_t>(low);
    }
    colours = value;
    return true;
}

}  // namespace qm::terminal
