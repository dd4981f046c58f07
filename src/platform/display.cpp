// The PC display's rules for blink and the cursor's lines.
#include "platform/display.h"

#include <algorithm>
#include <cstring>

namespace qm::platform {

bool CellBlinks(uint8_t character, uint8_t attribute, bool monochrome) {
    if ((attribute & BlinkBit) == 0) return false;
    if (monochrome) {
        if ((attribute & 0x77) == 0) return false;  // 00h and 08h show nothing
        // A glyph, or an underline.
        return !BlankCharacter(character) || (attribute & 0x77) == 0x01;
    }
    return ShowsGlyph(character, attribute);
}

bool BlinkClock::Advance(bool running, int64_t nowMs) {
    if (!running) {
        on = true;
        nextMs = 0;
        return false;
    }
    if (nextMs == 0) {
        nextMs = nowMs + halfPeriodMs;
        return false;
    }
    if (nowMs < nextMs) return false;
    on = !on;
    nextMs = std::max<int64_t>(nextMs + halfPeriodMs, nowMs + halfPeriodMs / 2);
    return true;
}

bool PageBlinks(std::span<const uint8_t, ScreenBytes> page, bool monochrome) {
    // Four cells a word: only a word with some blink bit set is looked at cell by cell.
    static_assert(ScreenBytes % 8 == 0);
    constexpr std::array<uint8_t, 8> BlinkBytes{0, BlinkBit, 0, BlinkBit, 0, BlinkBit, 0, BlinkBit};
    uint64_t blinkBits;
    std::memcpy(&blinkBits, BlinkBytes.data(), sizeof blinkBits);
    const uint8_t* data = page.data();
    for (std::size_t i = 0; i < ScreenBytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        if ((word & blinkBits) == 0) continue;
        for (std::size_t k = i; k < i + 8; k += 2) {
            if (CellBlinks(data[k], data[k + 1], monochrome)) return true;
        }
    }
    return false;
}

bool CursorLines(const CursorState& cursor, int cellHeight, int& first, int& last) {
    if (!cursor.Visible()) return false;
    first = cursor.startLine & 0x1F;
    last = cursor.endLine & 0x1F;
    const int stretch = cellHeight / 8;
    if (last < 8 && stretch > 1) {
        // As the VGA's cursor emulation does: a start line other than 0 moves to the
        // bottom of its stretched line, so the underline stays two lines thick.
        first = first == 0 ? 0 : first * stretch + stretch - 1;
        last = last * stretch;
    }
    first = std::min(first, cellHeight - 1);
    last = std::min(last, cellHeight - 1);
    return first <= last;
}

}  // namespace qm::platform
