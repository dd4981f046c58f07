// The terminal's own language: the sequences that move its cursor, set its pen, scroll,
// erase and clear, what each costs in bytes, and the glyphs as the terminal reads them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "terminal/attribute_looks.h"
#include "terminal/terminal_caps.h"

namespace qm::terminal {

// A short escape sequence built on the stack, to compare the cost of alternatives.
struct Sequence {
    std::array<char, 64> text;  // the longest: two 24-bit colours
    std::size_t size = 0;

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
};

// How a scroll moves the region's rows: SU or SD, wherever the cursor is; an index (IND
// or RI) at the region's bottom or top row, for one line; deleting or inserting lines at
// its top row (DL or IL).
enum class ScrollBy : uint8_t { Pan, Index, Lines };

class SequenceWriter {
  public:
    // At depth None the pen is bold, underline and reverse, and no colour is sent.
    explicit SequenceWriter(ColourDepth depth);
    void SetColourDepth(ColourDepth depth) { depth_ = depth; }

    const GlyphTable& Glyphs() const { return glyphs_; }

    // The bytes of the cheapest move from where the cursor is to (row, col).
    int MoveBytes(const TermState& term, int row, int col) const;
    void MoveTo(TermState& term, int row, int col, Output& out) const;
    // To `row`, in whichever column is cheapest: the cursor's own or the first.
    void MoveToRow(TermState& term, int row, Output& out) const;
    // Brings the pen to `want`, changing only what differs; the `free` attribute bits may
    // be left either way.
    void SetPen(TermState& term, const Pen& want, uint8_t free, Output& out) const;
    // Every cell blank in `blank`'s look (black, or the plain pen), the scroll region the
    // whole terminal of `rows` rows, the cursor not known.
    void Clear(TermState& term, int rows, Output& out) const;
    // The scroll region, terminal rows from 0, both inclusive; the cursor is then not known.
    void SetRegion(TermState& term, int top, int bottom, Output& out) const;
    // Moves the rows of the region by `lines` (> 0 up, < 0 down), the cursor left where
    // `by` needs it.
    void Scroll(TermState& term, ScrollBy by, int lines, Output& out) const;
    // Erases n cells from the cursor on, or to the end of the line; the cursor stays.
    void EraseChars(int n, Output& out) const;
    void EraseLine(Output& out) const;
    void ShowCursor(bool visible, Output& out) const;
    // What an erase of n cells costs; and the cheaper of a move right by n and to column
    // col on the cursor's row.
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
    static Move BestMove(const TermState& term, int row, int col);
    static Move BestVerticalMove(const TermState& term, int row, int col, Move best);
    void SetColours(TermState& term, const Pen& want, Output& out) const;
    void SetAttrs(TermState& term, const Pen& want, uint8_t free, Output& out) const;

    ColourDepth depth_;
    GlyphTable glyphs_{};
};

}  // namespace qm::terminal
