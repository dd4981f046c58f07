// The terminal's own language: the sequences that move its cursor, set its pen, scroll,
// erase and clear, what each costs in bytes, and the glyphs as the terminal reads them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "terminal/attribute_looks.h"
#include "terminal/charset.h"
#include "terminal/terminal_caps.h"
#include "terminal/terminfo.h"

namespace qm::terminal {

// A short escape sequence built on the stack, to compare the cost of alternatives.
struct Sequence {
    std::array<char, 64> text;  // the longest: two 24-bit colours
    std::size_t size = 0;

    // Each adds only what fits.
    Sequence& Add(std::string_view s);
    Sequence& Add(int value);
    // CSI, then n unless it is the default 1, then the final byte.
    Sequence& Csi(int n, char final);
    // A parameter of an SGR list, after a ';' unless it is the first.
    Sequence& Param(std::string_view s);
    std::string_view View() const { return {text.data(), size}; }
};

// Each glyph as the terminal's character set has it, in a form that copies without a call.
struct GlyphText {
    std::array<char, 4> bytes;
    uint8_t size;
    uint8_t lineDrawing;  // 1: a DEC special graphics character, sent between smacs and rmacs
};
using GlyphTable = std::array<GlyphText, 256>;

// Output gathered on the stack, appended to a string in large pieces.
class Output {
  public:
    explicit Output(std::string& out) : out_(out) {}
    ~Output() { Flush(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    Output& operator+=(std::string_view s);
    Output& operator+=(char c) { return *this += std::string_view(&c, 1); }
    void Glyph(const GlyphText& glyph) {
        if (used_ + 4 > buffer_.size()) Flush();
        std::memcpy(buffer_.data() + used_, glyph.bytes.data(), 4);
        used_ += glyph.size;
    }
    // Room for `bytes` bytes, written through the pointer and then given to Commit; the
    // pointer keeps a run of glyphs out of the object's own fields.
    char* Reserve(std::size_t bytes) {
        if (used_ + bytes > buffer_.size()) Flush();
        return buffer_.data() + used_;
    }
    void Commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
    std::size_t size() const { return out_.size() + used_; }
    // Drops what was written after the first `size` bytes of the string.
    void Truncate(std::size_t size) {
        Flush();
        out_.resize(size);
    }
    void Flush() {
        out_.append(buffer_.data(), used_);
        used_ = 0;
    }

  private:
    std::string& out_;
    std::size_t used_ = 0;
    std::array<char, 4096> buffer_;
};

// The terminal's state besides its cells.
struct TermState {
    Pen pen;
    int row = -1;  // cursor in terminal cells from 0; -1 not known
    int col = -1;
    // The scroll region, terminal rows from 0, both inclusive; -1 not known. Moves that
    // the region's margins would stop or turn into a scroll are made only when it is known.
    int regionTop = -1;
    int regionBottom = -1;
    int8_t lineDrawing = -1;  // the alternate character set: 1 on, 0 off, -1 not known
};

// How a scroll moves the region's rows: SU or SD, wherever the cursor is; an index (IND
// or RI) at the region's bottom or top row, for one line; deleting or inserting lines at
// its top row (DL or IL).
enum class ScrollBy : uint8_t { Pan, Index, Lines };

// One parameterised capability as the writer sends it: the plain CSI form of ANSI
// terminals, built and costed without the expansion machine, or the entry's own string.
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

    const GlyphTable& Glyphs() const { return glyphs_; }
    // True when some glyph goes out in DEC line drawing.
    bool UsesLineDrawing() const { return usesLineDrawing_; }
    // Writes the glyphs of cells [from, to) of a row, the character set switched as each
    // needs; the cursor's column is the caller's to keep.
    void WriteGlyphs(TermState& term, const uint8_t* row, int from, int to, Output& out) const;

    // The bytes of the cheapest move from where the cursor is to (row, col).
    int MoveBytes(const TermState& term, int row, int col) const;
    void MoveTo(TermState& term, int row, int col, Output& out) const;
    // To `row`, in whichever column is cheapest: the cursor's own or the first.
    void MoveToRow(TermState& term, int row, Output& out) const;
    // Brings the pen to `want`, changing only what differs; the `free` attribute bits may
    // be left either way.
    void SetPen(TermState& term, const Pen& want, uint8_t free, Output& out) const;
    // Every cell of the terminal blank (black, or the plain pen), the scroll region the
    // whole terminal where it has one, the cursor not known.
    void Clear(TermState& term, int columns, int rows, Output& out) const;
    // The plain pen on a cleared screen, for words of the host's own.
    void ClearPlain(TermState& term, int columns, int rows, Output& out) const;
    bool HasRegion() const { return csr_.form != ParamCap::Form::Missing; }
    // The scroll region, terminal rows from 0, both inclusive; the cursor is then not known.
    void SetRegion(TermState& term, int top, int bottom, Output& out) const;
    // Whether the terminal can move a region's rows this way, by `lines` (> 0 up).
    bool CanScroll(ScrollBy by, int lines) const;
    // Moves the rows of the region by `lines` (> 0 up, < 0 down), the cursor left where
    // `by` needs it.
    void Scroll(TermState& term, ScrollBy by, int lines, Output& out) const;
    // True when an erase (or a scroll) leaves blanks in the pen's background: with bce, or
    // when no colour is used.
    bool ErasesInPen() const { return bce_ || depth_ == ColourDepth::None; }
    // Erases n cells from the cursor on, or to the end of the line; the cursor stays.
    bool HasEraseLine() const { return !el_.empty(); }
    void EraseChars(int n, Output& out) const;
    void EraseLine(Output& out) const;
    void ShowCursor(bool visible, Output& out) const;
    // What an erase of n cells costs (far more than writing them where the terminal has
    // no such erase); and the cheaper of a move right by n and to column col on the
    // cursor's row.
    int EraseCharsBytes(int n) const;
    int HopBytes(int n, int col) const;

  private:
    // A cursor move: which sequence, its count, its size in bytes.
    enum class Step : uint8_t { None, Cup, Cha, Cuf, Cub, Vpa, Cud, Cuu, Ind, Ri, Nel, NelCuf };
    struct Move {
        Step step = Step::None;
        int n = 0;
        int bytes = 0;
    };
    Move BestMove(const TermState& term, int row, int col) const;
    Move BestVerticalMove(const TermState& term, int row, int col, Move best) const;
    void Put(const ParamCap& cap, int p1, Output& out) const;
    void Put(const ParamCap& cap, int p1, int p2, Output& out) const;
    void SetColours(TermState& term, const Pen& want, Output& out) const;
    void SetAttrs(TermState& term, const Pen& want, uint8_t free, Output& out) const;
    void ResetPen(TermState& term, Output& out) const;
    void EraseAll(TermState& term, int columns, int rows, bool erase, Output& out) const;

    ColourDepth depth_;
    Terminfo caps_;
    GlyphTable glyphs_{};
    ParamCap cup_, hpa_, vpa_, cuf_, cub_, cud_, cuu_, ech_, indn_, rin_, dl_, il_, csr_;
    std::string_view el_, clear_, ed_, ind_, ri_, nel_, civis_, cnorm_;
    std::string_view sgr0_, bold_, rev_, smul_, rmul_;
    bool bce_ = false;
    bool indMoves_ = false;  // ind moves the cursor down and nothing else
    bool rmulOnly_ = false;  // rmul ends underline and leaves the rest
    bool usesLineDrawing_ = false;
    std::string_view smacs_, rmacs_;
    bool direct_ = false;  // 24-bit colour in the entry's own setaf and setab
};

}  // namespace qm::terminal
