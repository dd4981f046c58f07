// How the PC's attributes look on a terminal: tables built once per colour depth.
#include "terminal/attribute_looks.h"

namespace qm::terminal {

// In colour a blank, or a glyph in its own background colour, is a space in the
// background colour. The monochrome display has five looks. The colour screen without
// colour shows every distinction it makes by a background as reverse video, and a bright
// foreground as bold; reversed cells keep their bold on blanks too, since many terminals
// brighten a bold cell's foreground, which reverse video shows as the cell's background,
// and a panel must not come out in patches. A blinking cell in its off phase is hidden.
AttributeLooks::AttributeLooks(ColourDepth depth, bool monochromeDisplay)
    : coloured_(!monochromeDisplay && depth != ColourDepth::None) {
    for (int attr = 0; attr < 256; ++attr) {
        const int fg = attr & 0x07;
        const int bg = attr >> 4 & 0x07;
        const bool bright = (attr & 0x08) != 0;
        bool invisible = (attr & 0x0F) == bg;
        uint8_t look = bright ? PenBold : 0;
        if (coloured_) {
            look = static_cast<uint8_t>(attr & 0x7F);
            looks_[LookBlank][attr] = looks_[LookHidden][attr] = static_cast<uint8_t>(attr & 0x70);
        } else if (monochromeDisplay) {
            invisible = fg == 0 && bg == 0;
            if (fg == 0 && bg == 7) look = PenReverse;
            if (fg == 1 && bg == 0) look |= PenUnderline;
            looks_[LookBlank][attr] = look == PenBold ? 0 : look;
            looks_[LookHidden][attr] = look == PenReverse ? PenReverse : 0;
        } else {
            if (bg != 0) look |= PenReverse;
            looks_[LookBlank][attr] = looks_[LookHidden][attr] = bg != 0 ? look : 0;
        }
        looks_[LookGlyph][attr] = look;
        hide_[attr] = static_cast<uint8_t>((invisible ? HideAlways : 0) |
                                           ((attr & 0x80) != 0 ? HideBlinkOff : 0));
    }
}

void AttributeLooks::Canonicalise(std::span<const uint8_t, ScreenBytes> cells, bool blinkOn,
                                  Cells& canonical) const {
    const uint8_t hideMask = blinkOn ? HideAlways : (HideAlways | HideBlinkOff);
    for (std::size_t i = 0; i < ScreenBytes; i += 2) {
        const uint8_t ch = cells[i];
        const uint8_t attr = cells[i + 1];
        // 00h, the space and FFh (a no-break space) show nothing.
        const uint8_t kind = (hide_[attr] & hideMask) != 0             ? LookHidden
                             : ch == 0x00 || ch == Space || ch == 0xFF ? LookBlank
                                                                       : LookGlyph;
        canonical[i] = kind != LookGlyph ? Space : ch;
        canonical[i + 1] = looks_[kind][attr];
    }
}

Pen AttributeLooks::PenFor(const Pen& pen, uint8_t glyph, uint8_t attr) const {
    Pen next = pen;
    if (coloured_) {
        if (glyph != Space) next.fg = static_cast<int8_t>(attr & 15);
        next.bg = static_cast<int8_t>(attr >> 4 & 7);
        return next;
    }
    const uint8_t free = FreeAttrs(glyph, attr);
    next.attrs = static_cast<uint8_t>((attr & ~free) | (pen.attrs & free));
    return next;
}

}  // namespace qm::terminal
