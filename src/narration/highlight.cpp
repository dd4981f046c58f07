// Finding framed panels by their corners and the one row in a panel drawn in other colours.
#include "narration/highlight.h"

#include <array>
#include <cstddef>

#include "narration/row_reading.h"

namespace qm::narration {
namespace {

// The corners of single, double and mixed frames, in code page 437.
bool TopLeft(uint8_t c) {
    return c == 0xC9 || c == 0xDA || c == 0xD5 || c == 0xD6;
}
bool TopRight(uint8_t c) {
    return c == 0xBB || c == 0xBF || c == 0xB8 || c == 0xB7;
}
bool BottomLeft(uint8_t c) {
    return c == 0xC8 || c == 0xC0 || c == 0xD4 || c == 0xD3;
}
bool BottomRight(uint8_t c) {
    return c == 0xBC || c == 0xD9 || c == 0xBE || c == 0xBD;
}

struct Panel {
    int top = 0, left = 0, bottom = 0, right = 0;  // the frame's own rows and columns
    bool Contains(const Panel& p) const {
        return p.top > top && p.bottom < bottom && p.left > left && p.right < right;
    }
};

constexpr std::size_t MaxPanels = 32;
constexpr int MinInsideRows = 3;  // a highlight stands out against at least two rows
constexpr uint8_t NoColour = 0xFF;

using Page = std::span<const uint8_t, platform::ScreenBytes>;

uint8_t Char(Page page, int row, int column) {
    return CellAt(page, row, column).character;
}

bool IsFrame(Page page, int row, int column) {
    return KindOf(CellAt(page, row, column)) == CellKind::Frame;
}

// The frame whose top-left corner is at (row, column), when its four corners and its two
// sides are there. Its top and bottom edges may hold a caption.
bool PanelAt(Page page, int row, int column, Panel& panel) {
    int right = column + 2;
    while (right < Columns && !TopRight(Char(page, row, right))) ++right;
    if (right >= Columns) return false;
    int bottom = row + 1;
    while (bottom < Rows && !BottomLeft(Char(page, bottom, column))) {
        if (!IsFrame(page, bottom, column)) return false;
        ++bottom;
    }
    if (bottom >= Rows || bottom - row - 1 < MinInsideRows) return false;
    if (!BottomRight(Char(page, bottom, right))) return false;
    for (int r = row + 1; r < bottom; ++r) {
        if (!IsFrame(page, r, right)) return false;
    }
    panel = {row, column, bottom, right};
    return true;
}

// The colour most cells of a row's inside have, background or foreground; NoColour for a
// foreground when the row holds no text.
struct RowColours {
    uint8_t background = 0;
    uint8_t foreground = NoColour;
};

RowColours ColoursOf(Page page, int row, int first, int last) {
    std::array<int, 16> backgrounds{};
    std::array<int, 16> foregrounds{};
    bool text = false;
    for (int c = first; c <= last; ++c) {
        const Cell cell = CellAt(page, row, c);
        ++backgrounds[(cell.attribute >> 4) & 0x07];
        if (KindOf(cell) == CellKind::Text) {
            ++foregrounds[cell.attribute & 0x0F];
            text = true;
        }
    }
    RowColours colours;
    for (uint8_t i = 1; i < 16; ++i) {
        if (backgrounds[i] > backgrounds[colours.background]) colours.background = i;
    }
    if (text) {
        colours.foreground = 0;
        for (uint8_t i = 1; i < 16; ++i) {
            if (foregrounds[i] > foregrounds[colours.foreground]) colours.foreground = i;
        }
    }
    return colours;
}

// The one row of `rows` whose value differs from that of all the others, which agree with
// each other; -1 when there is none. Rows whose value is NoColour take no part.
int OddOneOut(const std::array<uint8_t, Rows>& values, int first, int last) {
    int odd = -1;
    uint8_t common = NoColour;
    int commonCount = 0;
    for (int r = first; r <= last; ++r) {
        if (values[r] == NoColour) continue;
        int same = 0;
        for (int other = first; other <= last; ++other) same += values[other] == values[r];
        if (same > commonCount) {
            commonCount = same;
            common = values[r];
        }
    }
    for (int r = first; r <= last; ++r) {
        if (values[r] == NoColour || values[r] == common) continue;
        if (odd >= 0) return -1;  // more than one row stands out: colours of a picture
        odd = r;
    }
    return commonCount >= 2 ? odd : -1;
}

bool HasText(Page page, int row, int first, int last) {
    for (int c = first; c <= last; ++c) {
        if (KindOf(CellAt(page, row, c)) == CellKind::Text) return true;
    }
    return false;
}

}  // namespace

Highlight FindHighlight(Page page) {
    std::array<Panel, MaxPanels> panels{};
    std::size_t count = 0;
    for (int r = 0; r < Rows && count < MaxPanels; ++r) {
        for (int c = 0; c + 2 < Columns && count < MaxPanels; ++c) {
            if (TopLeft(Char(page, r, c)) && PanelAt(page, r, c, panels[count])) ++count;
        }
    }
    for (std::size_t p = 0; p < count; ++p) {
        const Panel& panel = panels[p];
        bool outer = false;
        for (std::size_t q = 0; q < count; ++q) outer = outer || panel.Contains(panels[q]);
        if (outer) continue;
        const int first = panel.left + 1, last = panel.right - 1;
        std::array<uint8_t, Rows> backgrounds{};
        std::array<uint8_t, Rows> foregrounds{};
        backgrounds.fill(NoColour);
        foregrounds.fill(NoColour);
        for (int r = panel.top + 1; r < panel.bottom; ++r) {
            const RowColours colours = ColoursOf(page, r, first, last);
            backgrounds[r] = colours.background;
            foregrounds[r] = colours.foreground;
        }
        // A bar of its own background, or else text of its own colour among plain rows.
        int row = OddOneOut(backgrounds, panel.top + 1, panel.bottom - 1);
        if (row < 0) {
            bool plain = true;
            for (int r = panel.top + 1; r < panel.bottom; ++r)
                plain = plain && backgrounds[r] == backgrounds[panel.top + 1];
            if (plain) row = OddOneOut(foregrounds, panel.top + 1, panel.bottom - 1);
        }
        if (row >= 0 && HasText(page, row, first, last)) return {true, row, first, last};
    }
    return {};
}

}  // namespace qm::narration
