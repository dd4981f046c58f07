// keybench: what the bytes of an answer are spent on.
#include <cstdio>
#include <cstring>

#include "keybench_figures.h"

namespace qm::bench {

// Walks the bytes once, with i at the start of the next unit. Each branch adds the unit's length
// and one count to a Part, then moves i past it. Text is counted by runs instead: "ab\r\ncd" gives
// 4 text bytes in 2 runs and 2 control bytes in 2 counts.
Breakdown Classify(std::string_view s) {
    Breakdown b;
    const auto put = [&](Part p, std::size_t n) {
        b.bytes[p] += static_cast<double>(n);
        b.count[p] += 1;
    };
    std::size_t i = 0;
    bool inText = false;
    while (i < s.size()) {
        // Unsigned, so that UTF-8 bytes from 0x80 up fall through to text where char is signed. An
        // ESC that is the last byte counts as a control.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == 0x1b && i + 1 < s.size()) {
            inText = false;
            const char kind = s[i + 1];
            if (kind == '[') {
                std::size_t j = i + 2;
                // A private marker changes what a final byte means, so such a sequence is not
                // taken for a cursor move or a scroll.
                const bool privateMode = j < s.size() && std::strchr("<=>?", s[j]) != nullptr;
                while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 &&
                       static_cast<unsigned char>(s[j]) <= 0x3F)
                    ++j;
                // The loop stops at the first byte outside 0x20 to 0x3F, the final one: for ESC [
                // 1 ; 3 1 m, j - i is 6 and n is 7.
                const char final = j < s.size() ? s[j] : '\0';
                const std::size_t n = j + 1 - i;
                if (final == 'm') {
                    put(Sgr, n);
                } else if (std::strchr("HfGdCDABEF`ae", final) && !privateMode) {
                    put(Move, n);
                } else if (std::strchr("rSTML", final) && !privateMode) {
                    put(Scroll, n);
                } else if (std::strchr("KJXP@", final)) {
                    put(Erase, n);
                } else if (final == 'h' || final == 'l') {
                    put(Mode, n);
                } else {
                    put(Other, n);
                }
                i = j + 1;
            } else if (kind == ']') {
                std::size_t j = i + 2;
                while (j < s.size() && s[j] != '\a' && !(s[j] == '\x1b' && j + 1 < s.size())) ++j;
                j += (j < s.size() && s[j] == '\x1b') ? 2 : 1;
                put(Other, j - i);
                i = j;
            } else if (kind == 'E' || kind == '7' || kind == '8') {
                put(Move, 2);
                i += 2;
            } else if (kind == 'M' || kind == 'D') {
                put(Scroll, 2);
                i += 2;
            } else if (kind == '=' || kind == '>') {
                put(Mode, 2);
                i += 2;
            } else if (kind == '(' || kind == ')') {
                // The third byte names the character set; left behind, it would count as text.
                put(Other, 3);
                i += 3;
            } else {
                put(Other, 2);
                i += 2;
            }
        } else if (c < 0x20 || c == 0x7f) {
            inText = false;
            put(Control, 1);
            ++i;
        } else {
            if (!inText) b.count[Text] += 1;
            inText = true;
            b.bytes[Text] += 1;
            ++i;
        }
    }
    return b;
}

std::string Escaped(std::string_view s) {
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0x1b) {
            out += "\\e";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\a') {
            out += "\\a";
        } else if (c < 0x20 || c == 0x7f) {
            // Room for the longest case, four characters such as \x1f and the terminator.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace qm::bench
