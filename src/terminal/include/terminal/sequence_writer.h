// The terminal's own language: the sequences that move its cursor, set its pen, scroll,
// erase and clear, and the glyphs as the terminal reads them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/attribute_looks.h"
#include "terminal/charset.h"
#include "terminal/terminal_caps.h"
#include "terminal/terminfo.h"

namespace qm::terminal {

struct Sequence;  // a short sequence built on the stack

// The terminal's state besides its cells.
struct TermState {
    Pen pen;
    int row = -1;  // cursor in terminal cells from 0; -1 not known
    int col = -1;
    int regionTop = -1;  // the scroll region, both rows inclusive; -1 not known
    int regionBottom = -1;
    int8_t lineDrawing = -1;  // the alternate character set: 1 on, 0 off, -1 not known
};

// One parameterised capability: the plain CSI form of ANSI terminals, written directly
// with a parameter of 1 left out, or the entry's own string, expanded by libtinfo.
struct ParamCap {
    std::string_view text;  // empty where the terminal has none
    char final = 0;         // the plain CSI form's final byte; 0 for the entry's own form
    bool plusOne = false;   // CSI: the numbers are sent from 1 (%i)
    bool Has() const { return !text.empty(); }
};

class SequenceWriter {
  public:
    // The terminal's sequences as its entry lists them (`caps`; its cup is required). At
    // depth None the pen is bold, underline and reverse, and no colour is sent.
    SequenceWriter(ColourDepth depth, const Terminfo& caps, const Charset& charset);
    void SetColourDepth(ColourDepth depth) { depth_ = depth; }
    void SetCharset(const Charset& charset);
    void SetLinuxConsole(bool linuxConsole) { linuxConsole_ = linuxConsole; }

    const GlyphTable& Glyphs() const { return glyphs_; }
    bool UsesLineDrawing() const { return usesLineDrawing_; }
    // Writes the glyphs of cells [from, to) of a row, the character set switched as each
    // needs; the cursor's column is the caller's to keep.
    void WriteGlyphs(TermState& term, const uint8_t* row, int from, int to, std::string& out) const;

    // The move from where the cursor is to (row, col): on its own row the shortest of a
    // move right or left and a move to the column; to the first column of the next row a
    // new line where that is shorter; else to the row and column.
    int MoveBytes(const TermState& term, int row, int col) const;
    void MoveTo(TermState& term, int row, int col, std::string& out) const;
    // Brings the pen to `want`, changing only what differs; the `free` attribute bits may
    // be left either way.
    void SetPen(TermState& term, const Pen& want, uint8_t free, std::string& out) const;
    // Every cell of the terminal blank, the cursor not known: in black (or the plain pen)
    // with the scroll region the whole terminal, or `plain` in the plain pen, for words of
    // the host's own.
    void Clear(TermState& term, int columns, int rows, bool plain, std::string& out) const;
    // The scroll region, terminal rows from 0, both inclusive, unless the terminal has it;
    // the cursor is then not known.
    void SetRegion(TermState& term, int top, int bottom, std::string& out) const;
    // Whether the terminal can move a region's rows by `lines` (> 0 up), and the move: SU
    // or SD (not on the Linux console), one line by an index at the region's edge where
    // that is shorter, DL or IL at its top, else repeated indexes.
    bool CanScroll(int lines) const;
    void Scroll(TermState& term, int lines, std::string& out) const;
    // True when an erase (or a scroll) leaves blanks in the pen's background: with bce, or
    // when no colour is used.
    bool ErasesInPen() const { return caps_.backColourErase || depth_ == ColourDepth::None; }
    bool HasEraseLine() const { return !Text(Cap::El).empty(); }
    // Erases n cells from the cursor on, or to the end of the line; the cursor stays.
    void EraseChars(int n, std::string& out) const;
    void EraseLine(std::string& out) const { out += Text(Cap::El); }
    void ShowCursor(bool visible, std::string& out) const;
    // What an erase of n cells costs (far more than writing them where the terminal has
    // no such erase); and the cheaper of a move right by n and to column col.
    int EraseCharsBytes(int n) const;
    int HopBytes(int n, int col) const;

  private:
    Sequence Move(const TermState& term, int row, int col) const;
    void SetAttrs(TermState& term, const Pen& want, uint8_t free, std::string& out) const;
    // The entry's string, empty where it has none or one longer than any real terminal's.
    std::string_view Text(Cap cap) const;
    const ParamCap& Param(Cap cap) const { return params_[static_cast<std::size_t>(cap)]; }

    ColourDepth depth_;
    Terminfo caps_;
    std::array<ParamCap, CapCount> params_{};
    GlyphTable glyphs_{};
    bool usesLineDrawing_ = false;
    bool linuxConsole_ = false;
};

}  // namespace qm::terminal
