// Terminal bytes as text for comparisons and failure messages: ESC and BEL by name.
#pragma once

#include <string>
#include <string_view>

namespace qm::testing {

inline std::string Readable(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        if (c == '\x1b') {
            out += "ESC";
        } else if (c == '\a') {
            out += "BEL";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace qm::testing
