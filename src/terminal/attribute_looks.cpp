// How the PC's attributes look on a terminal: tables built once per colour depth.
#include "terminal/attribute_looks.h"

namespace qm::terminal {
namespace {

// The fixed part of the xterm palette: a 6x6x6 cube from 16 and 24 greys from 232. The
// first 16 entries are left out: each terminal sets them its own way.
constexpr platform::Rgb XtermColour(int index) {
    constexpr uint8_t Levels[6] = {0, 95, 135, 175, 215, 255};
    if (index >= 232) {
        const auto grey = static_cast<uint8_t>(8 + 10 * (index - 232));
        return {grey, grey, grey};
    }
    const int cube = index - 16;
    return {Levels[cube / 36], Levels[cube / 6 % 6], Levels[cube % 6]};
}

constexpr std::array<uint8_t, 16> Indexed = [] {
    std::array<uint8_t, 16> indices{};
    for (int pc = 0; pc < 16; ++pc) {
        int best = 16;
        int bestDistance = 1 << 30;
        for (int index = 16; index < 256; ++index) {
            const platform::Rgb x = XtermColour(index);
            const platform::Rgb p = platform::Palette[pc];
            const int d =
                (x.r - p.r) * (x.r - p.r) + (x.g - p.g) * (x.g - p.g) + (x.b - p.b) * (x.b - p.b);
            if (d < bestDistance) {
                bestDistance = d;
                best = index;
            }
        }
        indices[pc] = static_cast<uint8_t>(best);
    }
    indices[6] = 130;  // brown, whatever a distance says
    return indices;
}();
static_assert(Indexed[0] == 16 && Indexed[6] == 130 && Indexed[7] == 248 && Indexed[15] == 231);

// 1 for the codes that show nothing: 00h, the space, FFh (a no-break space).
constexpr std::array<uint8_t, 256> BlankGlyphs = [] {
    std::array<uint8_t, 256> blank{};
    blank[0x00] = blank[Space] = blank[0xFF] = 1;
    return blank;
}();

// The pen bits a canonical look of bold, underline and reverse asks for.
constexpr uint8_t MonoPen(uint8_t attr) {
    return attr == MonoReverse           ? PenReverse
           : attr == MonoBrightReverse   ? PenReverse | PenBold
           : attr == MonoUnderline       ? PenUnderline
           : attr == MonoBrightUnderline ? PenUnderline | PenBold
           : attr == MonoBright          ? PenBold
                                         : 0;
}

// Bold shows on a glyph, and on a blank that is underlined or reversed.
constexpr bool BoldMatters(uint8_t glyph, uint8_t want) {
    return glyph != Space || (want & (PenUnderline | PenReverse)) != 0;
}

}  // namespace

uint8_t Xterm256Index(int pcColour) {
    return Indexed[pcColour & 15];
}

AttributeLooks::AttributeLooks(ColourDepth depth, bool monochromeDisplay)
    : coloured_(!monochromeDisplay && depth != ColourDepth::None) {
    if (monochromeDisplay) {
        BuildMonochrome();
    } else if (coloured_) {
        BuildColour();
    } else {
        BuildColourless();
    }
}

// A blank, or a glyph in its own background colour, is a space in the background
// colour. A blinking cell in its off phase keeps only its background.
void AttributeLooks::BuildColour() {
    for (int attr = 0; attr < 256; ++attr) {
        const bool blinks = (attr & 0x80) != 0;
        const bool invisible = (attr & 0x0F) == (attr >> 4 & 0x07);
        looks_[LookGlyph][attr] = static_cast<uint8_t>(attr & 0x7F);
        looks_[LookBlank][attr] = looks_[LookHidden][attr] = static_cast<uint8_t>(attr & 0x70);
        hide_[attr] =
            static_cast<uint8_t>((invisible ? HideAlways : 0) | (blinks ? HideBlinkOff : 0));
    }
}

// Each attribute becomes one of the monochrome display's five looks.
void AttributeLooks::BuildMonochrome() {
    for (int attr = 0; attr < 256; ++attr) {
        const bool blinks = (attr & 0x80) != 0;
        const int fg = attr & 0x07;
        const int bg = attr >> 4 & 0x07;
        const bool bright = (attr & 0x08) != 0;
        uint8_t look = bright ? MonoBright : MonoNormal;
        bool invisible = false;
        if (fg == 0 && bg == 0) {
            invisible = true;
        } else if (fg == 0 && bg == 7) {
            look = MonoReverse;
        } else if (fg == 1 && bg == 0) {
            look = bright ? MonoBrightUnderline : MonoUnderline;
        }
        looks_[LookGlyph][attr] = look;
        looks_[LookBlank][attr] = look == MonoBright ? MonoNormal : look;
        looks_[LookHidden][attr] = look == MonoReverse ? MonoReverse : MonoNormal;
        hide_[attr] =
            static_cast<uint8_t>((invisible ? HideAlways : 0) | (blinks ? HideBlinkOff : 0));
    }
}

// The colour screen without colour: every distinction it makes by a background shows as
// reverse video, and a bright foreground as bold. A glyph in its own background colour,
// and a blinking one in its off phase, is a blank of its background. Reversed cells keep
// their bold on blanks too: many terminals brighten a bold cell's foreground, which reverse
// video shows as the cell's background, and a panel must not come out in patches.
void AttributeLooks::BuildColourless() {
    for (int attr = 0; attr < 256; ++attr) {
        const bool blinks = (attr & 0x80) != 0;
        const bool invisible = (attr & 0x0F) == (attr >> 4 & 0x07);
        const bool reverse = (attr & 0x70) != 0;
        const bool bright = (attr & 0x08) != 0;
        const uint8_t look = bright ? (reverse ? MonoBrightReverse : MonoBright)
                                    : (reverse ? MonoReverse : MonoNormal);
        looks_[LookGlyph][attr] = look;
        looks_[LookBlank][attr] = looks_[LookHidden][attr] = reverse ? look : MonoNormal;
        hide_[attr] =
            static_cast<uint8_t>((invisible ? HideAlways : 0) | (blinks ? HideBlinkOff : 0));
    }
}

void AttributeLooks::Canonicalise(std::span<const uint8_t, ScreenBytes> cells, bool blinkOn,
                                  Cells& canonical) const {
    const uint8_t* in = cells.data();
    uint8_t* out = canonical.data();
    const uint8_t hideMask = blinkOn ? HideAlways : (HideAlways | HideBlinkOff);
    for (std::size_t i = 0; i < ScreenBytes; i += 2) {
        const uint8_t ch = in[i];
        const uint8_t attr = in[i + 1];
        const unsigned kind = (hide_[attr] & hideMask) != 0 ? LookHidden : BlankGlyphs[ch];
        out[i] = kind != LookGlyph ? Space : ch;
        out[i + 1] = looks_[kind][attr];
    }
}

bool AttributeLooks::Fits(const Pen& pen, uint8_t glyph, uint8_t attr) const {
    if (coloured_) return pen.bg == (attr >> 4 & 7) && (glyph == Space || pen.fg == (attr & 15));
    const uint8_t want = MonoPen(attr);
    const uint8_t mask = BoldMatters(glyph, want) ? (PenBold | PenUnderline | PenReverse)
                                                  : (PenUnderline | PenReverse);
    return (pen.attrs & mask) == (want & mask);
}

Pen AttributeLooks::PenFor(const Pen& pen, uint8_t glyph, uint8_t attr) const {
    Pen next = pen;
    if (coloured_) {
        if (glyph != Space) next.fg = static_cast<int8_t>(attr & 15);
        next.bg = static_cast<int8_t>(attr >> 4 & 7);
        return next;
    }
    const uint8_t free = FreeAttrs(glyph, attr);
    next.attrs = static_cast<uint8_t>((MonoPen(attr) & ~free) | (pen.attrs & free));
    return next;
}

uint8_t AttributeLooks::FreeAttrs(uint8_t glyph, uint8_t attr) const {
    return coloured_ || BoldMatters(glyph, MonoPen(attr)) ? 0 : PenBold;
}

}  // namespace qm::terminal
