// Reading one row of text memory as phrases: decoration and runs of blanks left out.
#include "narration/row_reading.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/display.h"

namespace qm::narration {
namespace {

constexpr int PhraseGap = 3;          // blanks that end a phrase
constexpr std::size_t LetterRun = 3;  // single letters a blank apart, at least, read as one word
constexpr std::string_view PhraseJoint = "  ";
using platform::BlinkBit;

bool IsLetterOrDigit(uint8_t c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    // Code page 437's accented letters and its Greek letters.
    return (c >= 0x80 && c <= 0x9A) || (c >= 0xA0 && c <= 0xA5) || (c >= 0xE0 && c <= 0xEB);
}

struct Word {
    uint8_t first = 0;
    uint8_t length = 0;
};

}  // namespace

Cell CellAt(std::span<const uint8_t, platform::ScreenBytes> page, int row, int column) {
    const std::size_t at = static_cast<std::size_t>((row * Columns + column) * 2);
    return {page[at], static_cast<uint8_t>(page[at + 1] & ~BlinkBit)};
}

CellKind KindOf(Cell cell) {
    if (!platform::ShowsGlyph(cell.character, cell.attribute)) return CellKind::Blank;
    const char32_t u = platform::Cp437ToUnicode(cell.character);
    if (u >= 0x2500 && u <= 0x257F) return CellKind::Frame;
    if (u >= 0x2580 && u <= 0x259F) return CellKind::Block;
    return CellKind::Text;
}

void ReadRow(std::span<const uint8_t, platform::ScreenBytes> page, int row, RowReading& out) {
    out.told.fill(0);
    out.phraseCount = 0;
    std::array<CellKind, Columns> kinds{};
    bool drawn = false;  // the row holds box, block or shade characters
    for (int c = 0; c < Columns; ++c) {
        kinds[c] = KindOf(CellAt(page, row, c));
        drawn = drawn || kinds[c] == CellKind::Frame || kinds[c] == CellKind::Block;
    }
    int c = 0;
    while (c < Columns) {
        if (kinds[c] != CellKind::Text) {
            ++c;
            continue;
        }
        // A phrase runs on over gaps shorter than PhraseGap that end in text.
        const int first = c;
        int last = c;
        bool hasWord = false;
        for (int at = c; at < Columns;) {
            if (kinds[at] == CellKind::Text) {
                last = at;
                hasWord = hasWord || IsLetterOrDigit(CellAt(page, row, at).character);
                ++at;
                continue;
            }
            if (kinds[at] != CellKind::Blank) break;
            int gapEnd = at;
            while (gapEnd < Columns && kinds[gapEnd] == CellKind::Blank) ++gapEnd;
            if (gapEnd - at >= PhraseGap || gapEnd == Columns || kinds[gapEnd] != CellKind::Text)
                break;
            at = gapEnd;
        }
        c = last + 1;
        // Symbols alone are text on a line of their own ("* * *", a section break) and
        // drawing beside boxes and blocks ("=====", "/", "[ ]" in a picture); text squeezed
        // between two blocks is part of a picture.
        const bool squeezed = first > 0 && last + 1 < Columns &&
                              kinds[first - 1] == CellKind::Block &&
                              kinds[last + 1] == CellKind::Block;
        if ((!hasWord && drawn) || squeezed) continue;
        out.phrases[out.phraseCount++] = {static_cast<uint8_t>(first), static_cast<uint8_t>(last)};
        for (int at = first; at <= last; ++at) {
            if (kinds[at] == CellKind::Text) out.told[at] = CellAt(page, row, at).character;
        }
    }
    out.textLength = AppendPhrases(out, 0, Columns - 1, out.text.data(), out.text.size(), 0);
}

std::size_t AppendPhrases(const RowReading& row, int first, int last, uint8_t* out,
                          std::size_t room, std::size_t length) {
    const auto put = [&](uint8_t c) {
        if (length < room) out[length++] = c;
    };
    bool any = false;
    for (std::size_t p = 0; p < row.phraseCount; ++p) {
        const Phrase phrase = row.phrases[p];
        if (phrase.last < first || phrase.first > last) continue;
        if (any) {
            for (const char c : PhraseJoint) put(static_cast<uint8_t>(c));
        }
        any = true;
        // The phrase's words with the blanks between them as the row has them (two after a
        // full stop stay two), but letters spaced out one blank apart ("Q u i l l m e r e")
        // read as the word they spell.
        std::array<Word, Columns / 2 + 1> words{};
        std::size_t count = 0;
        for (int c = phrase.first; c <= phrase.last;) {
            if (row.told[c] == 0) {
                ++c;
                continue;
            }
            const int start = c;
            while (c <= phrase.last && row.told[c] != 0) ++c;
            words[count++] = {static_cast<uint8_t>(start), static_cast<uint8_t>(c - start)};
        }
        const auto single = [&](std::size_t w) {
            return words[w].length == 1 && IsLetterOrDigit(row.told[words[w].first]);
        };
        const auto spacedPair = [&](std::size_t w) {  // words w and w + 1 are spaced letters
            return single(w) && single(w + 1) && words[w + 1].first == words[w].first + 2;
        };
        std::array<bool, Columns / 2 + 1> joinAfter{};
        for (std::size_t w = 0; w < count;) {
            std::size_t end = w;
            while (end + 1 < count && spacedPair(end)) ++end;
            if (end - w + 1 >= LetterRun) {
                for (std::size_t k = w; k < end; ++k) joinAfter[k] = true;
            }
            w = end + 1;
        }
        for (std::size_t w = 0; w < count; ++w) {
            if (w > 0 && !joinAfter[w - 1]) {
                for (int c = words[w - 1].first + words[w - 1].length; c < words[w].first; ++c)
                    put(' ');
            }
            for (int c = words[w].first; c < words[w].first + words[w].length; ++c)
                put(row.told[c]);
        }
    }
    return length;
}

}  // namespace qm::narration
