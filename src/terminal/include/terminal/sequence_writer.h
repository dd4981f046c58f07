// The terminal's own language: the sequences that move its cursor, set its pen, scroll,
// erase and clear, and the glyphs as the terminal reads them.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "terminal/attribute_looks.h"
#include "terminal/charset.h"
#include "terminal/terminal_caps.h"
#include "terminal/terminfo.h"

namespace qm::terminal {

// A short sequence built on the stack; each Add adds only what fits.
struct Sequence {
    std::array<char, 64> text;  // the longest: two 24-bit colours
    std::size_t size = 0;

    Sequence& Add(std::string_view s) {
        const std::size_t n = std::min(s.size(), text.size() - size);
        std::memcpy(text.data() + size, s.data(), n);
        size += n;
        return *this;
    }
    Sequence& Add(int value) {
        size = static_cast<std::size_t>(
            std::to_chars(text.data() + size, text.data() + text.size(), value).ptr - text.data());
        return *this;
    }
    std::string_view View() const { return {text.data(), size}; }
};

// The terminal's state besides its cells.
struct TermState {
    Pen pen;
    int row = -1;  // cursor in terminal cells from 0; -1 not known
    int col = -1;
    // The scroll region, terminal rows from 0, both inclusive; -1 not known. NEL, which
    // scrolls on the region's bottom row, is taken only when the region is known.
    int regionTop = -1;
    int regionBottom = -1;
    int8_t lineDrawing = -1;  // the alternate character set: 1 on, 0 off, -1 not known
};

// One parameterised capability: the plain CSI form of ANSI terminals, written directly
// with a parameter of 1 left out, or the entry's own string, expanded by libtinfo.
struct ParamCap {
    enum class Form : uint8_t { Missing, Csi, Generic };
    Form form = Form::Missing;
    char final = 0;         // Csi: the final byte
    bool plusOne = false;   // Csi: the numbers are sent from 1 (%i)
    std::string_view text;  // Generic: the entry's string
};

class SequenceWriter {
  public:
    // The terminal's sequences as its entry lists them (`caps`; its cup is required). At
    // depth None the pen is bold, underline and reverse, and no colour is sent.
    SequenceWriter(ColourDepth depth, const Terminfo& caps, const Charset& charset);
    void SetColourDepth(ColourDepth depth) { depth_ = depth; }
    // The set text goes out in from now on (found out after start).
    void SetCharset(const Charset& charset);
    // The Linux console has no SU and SD: rows are moved by deleting and inserting lines.
    void SetLinuxConsole(bool linuxConsole) { linuxConsole_ = linuxConsole; }

    const GlyphTable& Glyphs() const { return glyphs_; }
    // True when some glyph goes out in DEC line drawing.
    bool UsesLineDrawing() const { return usesLineDrawing_; }
    // Writes the glyphs of cells [from, to) of a row, the character set switched as each
    // needs; the cursor's column is the caller's to keep.
    void WriteGlyphs(TermState& term, const uint8_t* row, int from, int to, std::string& out) const;

    // The bytes of the move from where the cursor is to (row, col), and the move: on its
    // own row the shortest of a move right or left and a move to the column; to the first
    // column of the next row a new line where that is shorter; else to the row and column.
    int MoveBytes(const TermState& term, int row, int col) const;
    void MoveTo(TermState& term, int row, int col, std::string& out) const;
    // Brings the pen to `want`, changing only what differs; the `free` attribute bits may
    // be left either way.
    void SetPen(TermState& term, const Pen& want, uint8_t free, std::string& out) const;
    // Every cell of the terminal blank (black, or the plain pen), the scroll region the
    // whole terminal where it has one, the cursor not known.
    void Clear(TermState& term, int columns, int rows, std::string& out) const;
    // The plain pen on a cleared screen, for words of the host's own.
    void ClearPlain(TermState& term, int columns, int rows, std::string& out) const;
    // The scroll region, terminal rows from 0, both inclusive; the cursor is then not known.
    void SetRegion(TermState& term, int top, int bottom, std::string& out) const;
    // Whether the terminal can move a region's rows by `lines` (> 0 up), and the move: SU
    // or SD; on a terminal without them one line by an index at the region's edge, more by
    // DL or IL at its top, else by repeated indexes.
    bool CanScroll(int lines) const;
    void Scroll(TermState& term, int lines, std::string& out) const;
    // True when an erase (or a scroll) leaves blanks in the pen's background: with bce, or
    // when no colour is used.
    bool ErasesInPen() const { return bce_ || depth_ == ColourDepth::None; }
    bool HasEraseLine() const { return !el_.empty(); }
    // Erases n cells from the cursor on, or to the end of the line; the cursor stays.
    void EraseChars(int n, std::string& out) const;
    void EraseLine(std::string& out) const { out += el_; }
    void ShowCursor(bool visible, std::string& out) const { out += visible ? cnorm_ : civis_; }
    // What an erase of n cells costs (far more than writing them where the terminal has
    // no such erase); and the cheaper of a move right by n and to column col.
    int EraseCharsBytes(int n) const;
    int HopBytes(int n, int col) const;

  private:
    Sequence Move(const TermState& term, int row, int col) const;
    void SetAttrs(TermState& term, const Pen& want, uint8_t free, std::string& out) const;
    void ResetPen(TermState& term, std::string& out) const;
    void EraseAll(TermState& term, int columns, int rows, bool erase, std::string& out) const;

    ColourDepth depth_;
    Terminfo caps_;
    GlyphTable glyphs_{};
    ParamCap cup_, hpa_, cuf_, cub_, ech_, indn_, rin_, dl_, il_, csr_;
    std::string_view el_, clear_, ind_, ri_, nel_, civis_, cnorm_;
    std::string_view sgr0_, bold_, rev_, smul_, rmul_, smacs_, rmacs_;
    bool bce_ = false;
    bool rmulOnly_ = false;  // rmul ends underline and leaves the rest
    bool usesLineDrawing_ = false;
    bool direct_ = false;  // 24-bit colour in the entry's own setaf and setab
    bool linuxConsole_ = false;
};

}  // namespace qm::terminal
