// The controls in terminal output by name ("CSI x", "CSI ?x", "ESC x"), and those a
// terminfo entry's strings send: what the terminal tests compare instead of raw bytes.
#pragma once

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminfo.h"

namespace qm::test {

// Each control sequence of `out` by its introducer, private marker and final byte.
inline std::vector<std::string> Controls(std::string_view out) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] != 0x1B) continue;
        if (out[i + 1] != '[') {
            names.push_back(std::string("ESC ") + out[i + 1]);
            ++i;
            continue;
        }
        std::size_t j = i + 2;
        const bool marker = j < out.size() && (out[j] == '?' || out[j] == '>' || out[j] == '<');
        const char mark = marker ? out[j] : ' ';
        while (j < out.size() && static_cast<unsigned char>(out[j]) >= 0x20 &&
               static_cast<unsigned char>(out[j]) <= 0x3F)
            ++j;
        if (j < out.size()) {
            names.push_back(marker ? std::string("CSI ") + mark + out[j]
                                   : std::string("CSI ") + out[j]);
        }
        i = j;
    }
    return names;
}

inline int Count(const std::vector<std::string>& controls, std::string_view name) {
    return static_cast<int>(std::count(controls.begin(), controls.end(), name));
}

// The controls that the entry's strings send, expanded with sample parameters.
inline std::set<std::string> Listed(const terminal::Terminfo& info) {
    std::set<std::string> names;
    for (std::size_t c = 0; c < terminal::CapCount; ++c) {
        const auto cap = static_cast<terminal::Cap>(c);
        if (!info.Has(cap)) continue;
        std::array<char, 64> out{};
        const std::size_t size = terminal::ExpandCap(info.Get(cap), {3, 7}, out.data(), out.size());
        for (const std::string& name : Controls(std::string_view(out.data(), size))) {
            names.insert(name);
        }
    }
    return names;
}

}  // namespace qm::test
