// The terminal's sequences and their costs: cursor moves, pens, scrolls, erases.
#include "terminal/sequence_writer.h"

#include <algorithm>
#include <charconv>

#include "platform/cp437.h"

namespace qm::terminal {
namespace {

int Digits(int n) {
    return n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : n < 10000 ? 4 : 5;
}
// Bytes of CSI n <final>, n left out when it is the default 1.
int CsiBytes(int n) {
    return 3 + (n == 1 ? 0 : Digits(n));
}
// Bytes of CUP to (row, col): a parameter of 1 is left out.
int CupBytes(int row, int col) {
    return 3 + (row != 0 ? Digits(row + 1) : 0) + (col != 0 ? 1 + Digits(col + 1) : 0);
}

GlyphTable Utf8Glyphs() {
    GlyphTable glyphs{};
    for (int code = 0; code < 256; ++code) {
        const std::string_view utf8 = platform::Cp437ToUtf8(static_cast<uint8_t>(code));
        const std::size_t size = std::min<std::size_t>(utf8.size(), 4);
        std::memcpy(glyphs[code].bytes.data(), utf8.data(), size);
        glyphs[code].size = static_cast<uint8_t>(size);
    }
    return glyphs;
}

// The SGR parameter that sets a foreground (or background) PC colour at a depth.
void AddColour(Sequence& params, ColourDepth depth, int pc, bool background) {
    if (params.size != 0) params.Add(";");
    switch (depth) {
        case ColourDepth::TrueColour: {
            const Rgb& rgb = PcPalette[pc];
            params.Add(background ? "48;2;" : "38;2;");
            params.Add(rgb.r).Add(";").Add(rgb.g).Add(";").Add(rgb.b);
            break;
        }
        case ColourDepth::Indexed256:
            params.Add(background ? "48;5;" : "38;5;").Add(Xterm256Index(pc));
            break;
        default:
            if (background) {
                params.Add(40 + AnsiOfPc[pc & 7]);
            } else {
                params.Add((pc < 8 ? 30 : 90) + AnsiOfPc[pc & 7]);
            }
            break;
    }
}

}  // namespace

Sequence& Sequence::Add(std::string_view s) {
    std::memcpy(text.data() + size, s.data(), s.size());
    size += s.size();
    return *this;
}

Sequence& Sequence::Add(int value) {
    const auto result = std::to_chars(text.data() + size, text.data() + text.size(), value);
    size = static_cast<std::size_t>(result.ptr - text.data());
    return *this;
}

Sequence& Sequence::Csi(int n, char final) {
    Add("\x1b[");
    if (n != 1) Add(n);
    text[size++] = final;
    return *this;
}

Sequence& Sequence::Param(std::string_view s) {
    if (size != 0) text[size++] = ';';
    return Add(s);
}

Output& Output::operator+=(std::string_view s) {
    if (used_ + s.size() > buffer_.size()) {
        Flush();
        if (s.size() > buffer_.size()) {
            out_ += s;
            return *this;
        }
    }
    std::memcpy(buffer_.data() + used_, s.data(), s.size());
    used_ += s.size();
    return *this;
}

SequenceWriter::SequenceWriter(ColourDepth depth) : depth_(depth), glyphs_(Utf8Glyphs()) {}

// The shortest of the sequences that get the cursor from where it is to (row, col).
SequenceWriter::Move SequenceWriter::BestMove(const TermState& term, int row, int col) {
    if (term.row == row && term.col == col) return {};
    Move best{Step::Cup, 0, CupBytes(row, col)};
    const auto consider = [&](Step step, int n, int bytes) {
        if (bytes < best.bytes) best = {step, n, bytes};
    };
    if (term.row == row) {
        consider(Step::Cha, col + 1, CsiBytes(col + 1));
        if (term.col >= 0 && col > term.col)
            consider(Step::Cuf, col - term.col, CsiBytes(col - term.col));
        if (term.col >= 0 && col < term.col)
            consider(Step::Cub, term.col - col, CsiBytes(term.col - col));
        return best;
    }
    if (term.row < 0) return best;
    if (term.col == col) consider(Step::Vpa, row + 1, CsiBytes(row + 1));
    if (term.regionTop < 0) return best;
    return BestVerticalMove(term, row, col, best);
}

// A move down or up, an index and NEL are taken only where the scroll region's margins
// neither stop them nor turn them into a scroll: CUD stops at the bottom margin from any
// row not below it, CUU at the top margin from any row not above it, and an index or NEL
// on the margin's row scrolls.
SequenceWriter::Move SequenceWriter::BestVerticalMove(const TermState& term, int row, int col,
                                                      Move best) {
    const auto consider = [&](Step step, int n, int bytes) {
        if (bytes < best.bytes) best = {step, n, bytes};
    };
    const bool onTopMargin = term.row == term.regionTop;
    const bool onBottomMargin = term.row == term.regionBottom;
    if (term.col == col) {
        if (row > term.row && (term.row > term.regionBottom || row <= term.regionBottom))
            consider(Step::Cud, row - term.row, CsiBytes(row - term.row));
        if (row < term.row && (term.row < term.regionTop || row >= term.regionTop))
            consider(Step::Cuu, term.row - row, CsiBytes(term.row - row));
        if (row == term.row + 1 && !onBottomMargin) consider(Step::Ind, 0, 2);
        if (row == term.row - 1 && !onTopMargin) consider(Step::Ri, 0, 2);
    }
    if (row == term.row + 1 && !onBottomMargin) {
        if (col == 0) {
            consider(Step::Nel, 0, 2);
        } else {
            consider(Step::NelCuf, col, 2 + CsiBytes(col));
        }
    }
    return best;
}

int SequenceWriter::MoveBytes(const TermState& term, int row, int col) const {
    return BestMove(term, row, col).bytes;
}

void SequenceWriter::MoveTo(TermState& term, int row, int col, Output& out) const {
    const Move move = BestMove(term, row, col);
    term.row = row;
    term.col = col;
    Sequence text;
    switch (move.step) {
        case Step::None:
            return;
        case Step::Cup:
            text.Add("\x1b[");
            if (row != 0) text.Add(row + 1);
            if (col != 0) text.Add(";").Add(col + 1);
            text.Add("H");
            break;
        case Step::Cha:
            text.Csi(move.n, 'G');
            break;
        case Step::Cuf:
            text.Csi(move.n, 'C');
            break;
        case Step::Cub:
            text.Csi(move.n, 'D');
            break;
        case Step::Vpa:
            text.Csi(move.n, 'd');
            break;
        case Step::Cud:
            text.Csi(move.n, 'B');
            break;
        case Step::Cuu:
            text.Csi(move.n, 'A');
            break;
        case Step::Ind:
            text.Add("\033D");
            break;
        case Step::Ri:
            text.Add("\033M");
            break;
        case Step::Nel:
            text.Add("\033E");
            break;
        case Step::NelCuf:
            text.Add("\033E").Csi(move.n, 'C');
            break;
    }
    out += text.View();
}

void SequenceWriter::MoveToRow(TermState& term, int row, Output& out) const {
    if (term.row == row) return;
    const Move home = BestMove(term, row, 0);
    if (term.col > 0 && BestMove(term, row, term.col).bytes < home.bytes) {
        MoveTo(term, row, term.col, out);
    } else {
        MoveTo(term, row, 0, out);
    }
}

void SequenceWriter::SetPen(TermState& term, const Pen& want, uint8_t free, Output& out) const {
    if (depth_ != ColourDepth::None) {
        SetColours(term, want, out);
    } else {
        SetAttrs(term, want, free, out);
    }
}

// The foreground and the background, each only where it differs.
void SequenceWriter::SetColours(TermState& term, const Pen& want, Output& out) const {
    Sequence params;
    if (want.fg >= 0 && term.pen.fg != want.fg) {
        AddColour(params, depth_, want.fg, false);
        term.pen.fg = want.fg;
    }
    if (term.pen.bg != want.bg) {
        AddColour(params, depth_, want.bg, true);
        term.pen.bg = want.bg;
    }
    if (params.size == 0) return;
    out += "\x1b[";
    out += params.View();
    out += 'm';
}

// Bold, underline and reverse by their own on and off codes or by a reset, whichever is
// shorter.
void SequenceWriter::SetAttrs(TermState& term, const Pen& want, uint8_t free, Output& out) const {
    const uint8_t have = term.pen.attrs;
    Sequence changes;
    if ((want.attrs ^ have) & PenBold) changes.Param((want.attrs & PenBold) ? "1" : "22");
    if ((want.attrs ^ have) & PenUnderline) changes.Param((want.attrs & PenUnderline) ? "4" : "24");
    if ((want.attrs ^ have) & PenReverse) changes.Param((want.attrs & PenReverse) ? "7" : "27");
    // A reset, then only what is wanted (bits left free dropped).
    const auto resetWant = static_cast<uint8_t>(want.attrs & ~free);
    Sequence reset;
    reset.Param("0");
    if (resetWant & PenBold) reset.Param("1");
    if (resetWant & PenUnderline) reset.Param("4");
    if (resetWant & PenReverse) reset.Param("7");
    const Sequence& params = reset.size < changes.size ? reset : changes;
    term.pen.attrs = reset.size < changes.size ? resetWant : want.attrs;
    if (params.size == 0) return;
    out += "\x1b[";
    out += params.View();
    out += 'm';
}

void SequenceWriter::Clear(TermState& term, int rows, Output& out) const {
    // The terminal's erase fills with the pen's background: black in colour, the
    // display's own dark otherwise.
    switch (depth_) {
        case ColourDepth::None:
            out += "\x1b[0m";
            break;
        case ColourDepth::TrueColour:
            out += "\x1b[0;48;2;0;0;0m";
            break;
        case ColourDepth::Indexed256:
            out += "\x1b[0;48;5;16m";
            break;
        case ColourDepth::Ansi16:
            out += "\x1b[0;40m";
            break;
    }
    out += "\x1b[2J";
    term.pen = Pen{};
    if (depth_ != ColourDepth::None) term.pen.bg = 0;
    // A region of unknown rows is given back: with the whole screen as the region no
    // move can scroll by accident. (It homes the cursor.)
    if (term.regionTop != 0 || term.regionBottom != rows - 1) {
        out += "\x1b[r";
        term.regionTop = 0;
        term.regionBottom = rows - 1;
    }
    term.row = -1;
    term.col = -1;
}

void SequenceWriter::SetRegion(TermState& term, int top, int bottom, Output& out) const {
    Sequence region;
    region.Add("\x1b[").Add(top + 1).Add(";").Add(bottom + 1).Add("r");
    out += region.View();
    term.regionTop = top;
    term.regionBottom = bottom;
    // Setting the region homes the cursor on most terminals, not on all.
    term.row = -1;
    term.col = -1;
}

void SequenceWriter::Scroll(TermState& term, ScrollBy by, int lines, Output& out) const {
    const bool up = lines > 0;
    const int count = up ? lines : -lines;
    Sequence move;
    switch (by) {
        case ScrollBy::Pan:  // SU, SD: the cursor stays where it is
            move.Csi(count, up ? 'S' : 'T');
            out += move.View();
            break;
        case ScrollBy::Index:  // at the edge the region scrolls; the cursor stays there
            MoveToRow(term, up ? term.regionBottom : term.regionTop, out);
            for (int i = 0; i < count; ++i) out += up ? "\033D" : "\033M";
            break;
        case ScrollBy::Lines:
            MoveToRow(term, term.regionTop, out);
            move.Csi(count, up ? 'M' : 'L');
            out += move.View();
            // Some terminals take the cursor to the first column, others leave it.
            if (term.col != 0) term.col = -1;
            break;
    }
}

void SequenceWriter::EraseChars(int n, Output& out) const {
    Sequence ech;
    ech.Csi(n, 'X');
    out += ech.View();
}

void SequenceWriter::EraseLine(Output& out) const {
    out += "\x1b[K";
}

void SequenceWriter::ShowCursor(bool visible, Output& out) const {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
}

int SequenceWriter::EraseCharsBytes(int n) const {
    return CsiBytes(n);
}

int SequenceWriter::HopBytes(int n, int col) const {
    return std::min(CsiBytes(n), CsiBytes(col + 1));
}

}  // namespace qm::terminal
