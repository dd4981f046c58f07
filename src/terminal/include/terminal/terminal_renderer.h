// Shows the 80x25 text memory on a terminal, in its character set and colours (the looks),
// blink by the host's own timing, centred in a larger terminal, one row left out on a
// terminal of 24 rows, a notice in a smaller one. Each frame is a diff against what the
// terminal shows; rows that move are scrolled inside a region left set between frames.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/machine.h"
#include "terminal/attribute_looks.h"
#include "terminal/frame_diff.h"
#include "terminal/sequence_writer.h"

namespace qm::terminal {

struct Frame {
    std::span<const uint8_t, ScreenBytes> cells;  // character, attribute; 80x25
    platform::CursorState cursor;
    bool blinkOn = true;  // phase of blinking cells: false shows them without their glyph
};

class TerminalRenderer {
  public:
    // The colour screen at `depth`, or the monochrome display's looks (video mode 7), in
    // the sequences of the terminal's entry (`caps`: its cup is required).
    explicit TerminalRenderer(ColourDepth depth, bool monochromeDisplay = false,
                              const Terminfo& caps = XtermDefaults(),
                              const Charset& charset = Charset{});

    // The colours and the character set found out after start; each forces a full repaint.
    void SetColourDepth(ColourDepth depth);
    void SetCharset(const Charset& charset);
    void SetLinuxConsole(bool linuxConsole) { seq_.SetLinuxConsole(linuxConsole); }

    // The terminal's size in cells; forces a full repaint. A size of zero or less (a
    // terminal that does not know its size) is taken as 80x25.
    void SetTerminalSize(int columns, int rows);
    // Forget what the terminal shows (after a suspend, or when unsure): repaint in full.
    void Invalidate();
    // Appends to `out` the bytes that bring the terminal from what it shows to `frame`.
    void Render(const Frame& frame, std::string& out);
    bool TooSmall() const { return columns_ < ScreenColumns || rows_ < ScreenRows - 1; }

  private:
    void RenderNotice(std::string& out);
    void ShowCursor(bool visible, std::string& out);
    void DrawChanges(std::string& out, bool cleared);
    void EmitDiff(const Cells& shown, TermState& term, std::string& out) const;
    void EmitRow(int r, const uint8_t* t, const uint8_t* s, TermState& term,
                 std::string& out) const;
    void ReachCell(TermState& term, const uint8_t* t, int row, int c, std::string& out) const;
    int WriteRun(TermState& term, const uint8_t* t, const uint8_t* s, int c, int blankFrom,
                 std::string& out) const;
    int EraseLength(const uint8_t* target, const uint8_t* shown, int c) const;
    void SetPen(TermState& term, uint8_t glyph, uint8_t attr, std::string& out) const;

    bool monochromeDisplay_;
    AttributeLooks looks_;
    SequenceWriter seq_;
    int columns_ = ScreenColumns;
    int rows_ = ScreenRows;
    int left_ = 0;  // where the screen sits in a larger terminal
    int top_ = 0;
    int leftOut_ = -1;  // on a terminal of 24 rows, the screen row left out; else -1
    int ShownRows() const { return leftOut_ >= 0 ? ScreenRows - 1 : ScreenRows; }
    bool valid_ = false;  // shown_, term_ and cursorShown_ match the terminal
    Cells shown_{};       // cells as the terminal shows them, in the looks' canonical form
    Cells next_{};        // the frame being rendered, in the same form
    Cells trial_{};       // what the terminal would show after a scroll
    TermState term_{};
    int8_t cursorShown_ = -1;  // cursor visibility: 0 hidden, 1 shown, -1 not known
    std::string scratch_;      // the frame with a move of rows, to compare with the plain diff
};

}  // namespace qm::terminal
