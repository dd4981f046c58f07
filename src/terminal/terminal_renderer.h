// Shows the 80x25 text memory on a terminal: code page 437 through Unicode, the PC
// palette at the terminal's colour depth (or the monochrome display's attributes), blink
// by the host's own timing, centred in a larger terminal, a notice in a smaller one. Each
// frame is a diff against what the terminal already shows; rows that move are scrolled
// inside a scroll region, which is left set from one frame to the next.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/machine.h"
#include "terminal/terminal_caps.h"

namespace qm::terminal {

using platform::CursorState;
using platform::ScreenBytes;
using platform::ScreenColumns;
using platform::ScreenRows;

struct Frame {
    std::span<const uint8_t, ScreenBytes> cells;  // character, attribute; 80x25
    CursorState cursor;
    bool blinkOn = true;  // phase of blinking cells: false shows them without their glyph
};

class TerminalRenderer {
  public:
    explicit TerminalRenderer(ColourDepth depth);

    // The Linux console has no SU and SD: rows are then moved by deleting and inserting
    // lines at the top of the scroll region.
    void SetLinuxConsole(bool linuxConsole) { linuxConsole_ = linuxConsole; }

    // The terminal's size in cells; forces a full repaint. A size of zero or less (a
    // terminal that does not know its size) is taken as 80x25.
    void SetTerminalSize(int columns, int rows);
    // Forget what the terminal shows (after a suspend, or when unsure): repaint in full.
    void Invalidate();
    // Appends to `out` the bytes that bring the terminal from what it shows to `frame`;
    // appends nothing when the terminal already shows it.
    void Render(const Frame& frame, std::string& out);
    // True when some visible cell blinks, so the host must toggle the phase.
    static bool HasBlink(std::span<const uint8_t, ScreenBytes> cells);

    bool TooSmall() const { return columns_ < ScreenColumns || rows_ < ScreenRows; }

    // The xterm 256-colour index a PC colour (0-15) is shown with.
    static uint8_t Xterm256Index(int pcColour);

    struct Sequence;  // a short escape sequence built on the stack
    class Writer;     // output gathered on the stack, appended to a string in large pieces

  private:
    using Cells = std::array<uint8_t, ScreenBytes>;

    // The terminal's state besides its cells.
    struct TermState {
        int8_t fg = -1;  // colour modes: the pen's PC colours; -1 the terminal's default
        int8_t bg = -1;
        uint8_t mono = 0;  // monochrome: the pen's MonoBold, MonoUnderline, MonoReverse
        int row = -1;      // cursor in terminal cells from 0; -1 not known
        int col = -1;
        // The scroll region, terminal rows from 0, both inclusive; -1 not known. Moves
        // that the region's margins would stop or turn into a scroll are made only when
        // it is known.
        int regionTop = -1;
        int regionBottom = -1;
    };
    struct Scroll {
        int top = 0;  // screen rows from 0, inclusive
        int bottom = 0;
        int lines = 0;  // > 0 moves the content up, < 0 down
        int score = 0;  // rows it puts in place, less the unchanged rows it wipes
    };
    // The few best-scored moves of rows, each tried for its bytes.
    static constexpr std::size_t ScrollCandidates = 3;
    using ScrollList = std::array<Scroll, ScrollCandidates>;
    // How a scroll moves the region's rows: SU or SD, wherever the cursor is; an index
    // (IND or RI) at the region's bottom or top row, for one line; deleting or inserting
    // lines at its top row (DL or IL).
    enum class ScrollBy : uint8_t { Pan, Index, Lines };

    void BuildLooks();
    void Canonicalise(const Frame& frame);
    void Clear(Writer& out);
    void RenderNotice(Writer& out);
    void DrawChanges(Writer& out, bool cleared);
    std::size_t FindScrolls(ScrollList& scrolls) const;
    void EmitScroll(const Scroll& scroll, ScrollBy by, TermState& term, Writer& out) const;
    void EmitDiff(const Cells& target, const Cells& shown, TermState& term, Writer& out) const;
    int EraseLength(const uint8_t* target, const uint8_t* shown, int c) const;
    // A cursor move: which sequence, its count, its size in bytes.
    enum class Step : uint8_t { None, Cup, Cha, Cuf, Cub, Vpa, Cud, Cuu, Ind, Ri, Nel, NelCuf };
    struct Move {
        Step step = Step::None;
        int n = 0;
        int bytes = 0;
    };
    static Move BestMove(const TermState& term, int row, int col);
    bool GapFits(const TermState& term, const uint8_t* row, int from, int to, int bytes) const;
    void MoveTo(TermState& term, int row, int col, Writer& out) const;
    void MoveToRow(TermState& term, int row, Writer& out) const;
    void SetPen(TermState& term, uint8_t glyph, uint8_t attr, Writer& out) const;
    bool PenFits(const TermState& term, uint8_t glyph, uint8_t attr) const;

    ColourDepth depth_;
    bool linuxConsole_ = false;
    int columns_ = ScreenColumns;
    int rows_ = ScreenRows;
    int left_ = 0;  // where the screen sits in a larger terminal
    int top_ = 0;
    bool valid_ = false;  // shown_, term_ and cursorShown_ match the terminal
    // Cells as the terminal shows them, in a canonical form (blink phase applied, cells
    // that look the same made equal), so that comparing two screens is a memcmp.
    Cells shown_{};
    Cells next_{};   // the frame being rendered, in the same form
    Cells trial_{};  // what the terminal would show after a scroll
    // The last frame as given, so that an unchanged frame is found without work.
    Cells lastCells_{};
    bool lastBlinkOn_ = true;
    CursorState lastCursor_{};
    TermState term_{};
    // Per attribute: how it looks on a glyph, on a blank and on a hidden cell, and when
    // the cell is hidden (HideAlways, HideBlinkOff).
    static constexpr uint8_t HideAlways = 1;
    static constexpr uint8_t HideBlinkOff = 2;
    static constexpr int LookGlyph = 0;
    static constexpr int LookBlank = 1;
    static constexpr int LookHidden = 2;
    std::array<std::array<uint8_t, 256>, 3> looks_{};
    std::array<uint8_t, 256> hide_{};
    int8_t cursorShown_ = -1;  // cursor visibility: 0 hidden, 1 shown, -1 not known
    // The scroll variants of a frame, to compare with the plain diff: the one being
    // written and the shortest so far.
    std::string scratch_;
    std::string chosen_;
};

// Blink half-period of the PC's text mode, in milliseconds (about two blinks a second).
inline constexpr int BlinkHalfPeriodMs = 267;

}  // namespace qm::terminal
