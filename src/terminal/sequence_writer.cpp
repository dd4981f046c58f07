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

// In an 8-bit set: the set's own byte where it has the glyph, else DEC line drawing where
// the entry maps it (acsc) and can switch to it, else the nearest ASCII. Never a byte of
// UTF-8.
GlyphTable EightBitGlyphs(const Charset& charset, const Terminfo& caps, bool& lineDrawing) {
    std::array<char, 128> acs{};  // DEC character -> the terminal's
    const std::string_view acsc = caps.Get(Cap::Acsc);
    if (caps.Has(Cap::Smacs) && caps.Has(Cap::Rmacs)) {
        for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
            const auto dec = static_cast<unsigned char>(acsc[i]);
            const auto shown = static_cast<unsigned char>(acsc[i + 1]);
            if (dec < 128 && shown > 0x20 && shown < 0x7F) acs[dec] = static_cast<char>(shown);
        }
    }
    GlyphTable glyphs{};
    lineDrawing = false;
    for (int code = 0; code < 256; ++code) {
        GlyphText& g = glyphs[code];
        g.size = 1;
        const char dec = DecGraphic(static_cast<uint8_t>(code));
        if (charset.bytes[code] != 0) {
            g.bytes[0] = static_cast<char>(charset.bytes[code]);
        } else if (dec != 0 && acs[static_cast<unsigned char>(dec)] != 0) {
            g.bytes[0] = acs[static_cast<unsigned char>(dec)];
            g.lineDrawing = 1;
            lineDrawing = true;
        } else {
            g.bytes[0] = NearestAscii(static_cast<uint8_t>(code));
        }
    }
    glyphs[0x00].bytes[0] = glyphs[0x20].bytes[0] = glyphs[0xFF].bytes[0] = ' ';
    glyphs[0x00].lineDrawing = glyphs[0x20].lineDrawing = glyphs[0xFF].lineDrawing = 0;
    return glyphs;
}

// The SGR parameter that sets a foreground (or background) PC colour at a depth.
void AddColour(Sequence& params, ColourDepth depth, int pc, bool background) {
    if (params.size != 0) params.Add(";");
    switch (depth) {
        case ColourDepth::TrueColour: {
            const platform::Rgb& rgb = platform::Palette[pc];
            params.Add(background ? "48;2;" : "38;2;");
            params.Add(int{rgb.r}).Add(";").Add(int{rgb.g}).Add(";").Add(int{rgb.b});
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

// Longer strings than this are not taken from an entry: no real terminal's are.
constexpr std::size_t MaxCapBytes = 48;
// The cost of what the terminal cannot do: more than any alternative.
constexpr int Unavailable = 1 << 20;

std::string_view Fixed(const Terminfo& caps, Cap cap) {
    const std::string_view text = caps.Get(cap);
    return text.size() <= MaxCapBytes ? text : std::string_view{};
}

// The plain CSI forms of ANSI terminals: CSI n F, CSI n F from 1, CSI a;b F from 1.
ParamCap Classify(const Terminfo& caps, Cap cap, int params) {
    ParamCap out;
    const std::string_view text = caps.Get(cap);
    if (text.empty() || text.size() > MaxCapBytes) return out;
    out.final = text.back();
    const std::string_view body = text.substr(0, text.size() - 1);
    const bool final = out.final >= '@' && out.final <= '~';
    if (final && params == 1 && (body == "\x1b[%p1%d" || body == "\x1b[%i%p1%d")) {
        out.form = ParamCap::Form::Csi;
        out.plusOne = body == "\x1b[%i%p1%d";
        return out;
    }
    if (final && params == 2 && body == "\x1b[%i%p1%d;%p2%d") {
        out.form = ParamCap::Form::Csi;
        out.plusOne = true;
        return out;
    }
    // Any other form is libtinfo's to expand; one it cannot expand safely is missing.
    std::array<char, 64> scratch;
    if (ExpandCap(text, {1, 1}, scratch.data(), scratch.size()) > scratch.size()) return {};
    out.form = ParamCap::Form::Generic;
    out.text = text;
    return out;
}

// SGR parameters of a plain "CSI ... m" capability, or false.
bool PlainSgr(std::string_view cap, std::string_view& params) {
    if (cap.size() < 3 || cap.substr(0, 2) != "\x1b[" || cap.back() != 'm') return false;
    params = cap.substr(2, cap.size() - 3);
    return params.find_first_not_of("0123456789;") == std::string_view::npos;
}

// Pen changes gathered into as few sequences as the entry's strings allow: plain SGR
// capabilities in a row are sent as one.
class SgrBuilder {
  public:
    void Add(std::string_view cap) {
        std::string_view params;
        if (!PlainSgr(cap, params)) {
            Close();
            seq_.Add(cap);
            return;
        }
        if (params.empty()) params = "0";
        if (!open_) seq_.Add("\x1b[");
        if (open_) seq_.Add(";");
        seq_.Add(params);
        open_ = true;
    }
    void AddParams(const Sequence& params) {
        if (params.size == 0) return;
        if (!open_) seq_.Add("\x1b[");
        if (open_) seq_.Add(";");
        seq_.Add(params.View());
        open_ = true;
    }
    std::string_view View() {
        Close();
        return seq_.View();
    }

  private:
    void Close() {
        if (open_) seq_.Add("m");
        open_ = false;
    }
    Sequence seq_;
    bool open_ = false;
};

int CsiCost(const ParamCap& cap, int n) {
    return CsiBytes(cap.plusOne ? n + 1 : n);
}

int ExpandedBytes(std::string_view text, std::initializer_list<int> params) {
    std::array<char, 64> scratch;
    const std::size_t size = ExpandCap(text, params, scratch.data(), scratch.size());
    return size > scratch.size() ? Unavailable : static_cast<int>(size);
}

int Cost(const ParamCap& cap, int n) {
    switch (cap.form) {
        case ParamCap::Form::Missing:
            return Unavailable;
        case ParamCap::Form::Csi:
            return CsiCost(cap, n);
        case ParamCap::Form::Generic:
            return ExpandedBytes(cap.text, {n});
    }
    return Unavailable;
}

}  // namespace

Sequence& Sequence::Add(std::string_view s) {
    if (s.empty()) return *this;
    const std::size_t n = std::min(s.size(), text.size() - size);
    std::memcpy(text.data() + size, s.data(), n);
    size += n;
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
    return Add(std::string_view(&final, 1));
}

Sequence& Sequence::Param(std::string_view s) {
    if (size != 0) Add(";");
    return Add(s);
}

Output& Output::operator+=(std::string_view s) {
    if (s.empty()) return *this;  // perhaps a capability the terminal has not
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

SequenceWriter::SequenceWriter(ColourDepth depth, const Terminfo& caps, const Charset& charset)
    : depth_(depth), caps_(caps) {
    SetCharset(charset);
    smacs_ = Fixed(caps_, Cap::Smacs);
    rmacs_ = Fixed(caps_, Cap::Rmacs);
    if (Classify(caps_, Cap::Cup, 2).form == ParamCap::Form::Missing) {
        caps_.Set(Cap::Cup, "\x1b[%i%p1%d;%p2%dH");
    }
    cup_ = Classify(caps_, Cap::Cup, 2);
    hpa_ = Classify(caps_, Cap::Hpa, 1);
    vpa_ = Classify(caps_, Cap::Vpa, 1);
    cuf_ = Classify(caps_, Cap::Cuf, 1);
    cub_ = Classify(caps_, Cap::Cub, 1);
    cud_ = Classify(caps_, Cap::Cud, 1);
    cuu_ = Classify(caps_, Cap::Cuu, 1);
    ech_ = Classify(caps_, Cap::Ech, 1);
    indn_ = Classify(caps_, Cap::Indn, 1);
    rin_ = Classify(caps_, Cap::Rin, 1);
    dl_ = Classify(caps_, Cap::Dl, 1);
    il_ = Classify(caps_, Cap::Il, 1);
    csr_ = Classify(caps_, Cap::Csr, 2);
    el_ = Fixed(caps_, Cap::El);
    clear_ = Fixed(caps_, Cap::Clear);
    ed_ = Fixed(caps_, Cap::Ed);
    ind_ = Fixed(caps_, Cap::Ind);
    ri_ = Fixed(caps_, Cap::Ri);
    nel_ = Fixed(caps_, Cap::Nel);
    civis_ = Fixed(caps_, Cap::Civis);
    cnorm_ = Fixed(caps_, Cap::Cnorm);
    if (civis_.empty() || cnorm_.empty()) civis_ = cnorm_ = {};
    sgr0_ = Fixed(caps_, Cap::Sgr0);
    bold_ = Fixed(caps_, Cap::Bold);
    rev_ = Fixed(caps_, Cap::Rev);
    smul_ = Fixed(caps_, Cap::Smul);
    rmul_ = Fixed(caps_, Cap::Rmul);
    bce_ = caps_.backColourErase;
    // A line feed may reach the terminal as CR LF: as a move, only a true index.
    indMoves_ = !ind_.empty() && ind_.find_first_of("\r\n") == std::string_view::npos;
    rmulOnly_ = rmul_ == "\x1b[24m";
    direct_ = caps_.DirectColour();
}

void SequenceWriter::SetCharset(const Charset& charset) {
    usesLineDrawing_ = false;
    glyphs_ = charset.utf8 ? Utf8Glyphs() : EightBitGlyphs(charset, caps_, usesLineDrawing_);
}

// The shortest of the sequences that get the cursor from where it is to (row, col).
SequenceWriter::Move SequenceWriter::BestMove(const TermState& term, int row, int col) const {
    if (term.row == row && term.col == col) return {};
    const int cup = cup_.form == ParamCap::Form::Csi ? CupBytes(row, col)
                                                     : ExpandedBytes(cup_.text, {row, col});
    Move best{Step::Cup, 0, cup};
    const auto consider = [&](Step step, int n, int bytes) {
        if (bytes < best.bytes) best = {step, n, bytes};
    };
    if (term.row == row) {
        consider(Step::Cha, col, Cost(hpa_, col));
        if (term.col >= 0 && col > term.col)
            consider(Step::Cuf, col - term.col, Cost(cuf_, col - term.col));
        if (term.col >= 0 && col < term.col)
            consider(Step::Cub, term.col - col, Cost(cub_, term.col - col));
        return best;
    }
    if (term.row < 0) return best;
    if (term.col == col) consider(Step::Vpa, row, Cost(vpa_, row));
    if (term.regionTop < 0) return best;
    return BestVerticalMove(term, row, col, best);
}

// A move down or up, an index and NEL are taken only where the scroll region's margins
// neither stop them nor turn them into a scroll: CUD stops at the bottom margin from any
// row not below it, CUU at the top margin from any row not above it, and an index or NEL
// on the margin's row scrolls.
SequenceWriter::Move SequenceWriter::BestVerticalMove(const TermState& term, int row, int col,
                                                      Move best) const {
    const auto consider = [&](Step step, int n, int bytes) {
        if (bytes < best.bytes) best = {step, n, bytes};
    };
    const bool onTopMargin = term.row == term.regionTop;
    const bool onBottomMargin = term.row == term.regionBottom;
    if (term.col == col) {
        if (row > term.row && (term.row > term.regionBottom || row <= term.regionBottom))
            consider(Step::Cud, row - term.row, Cost(cud_, row - term.row));
        if (row < term.row && (term.row < term.regionTop || row >= term.regionTop))
            consider(Step::Cuu, term.row - row, Cost(cuu_, term.row - row));
        if (row == term.row + 1 && !onBottomMargin && indMoves_)
            consider(Step::Ind, 0, static_cast<int>(ind_.size()));
        if (row == term.row - 1 && !onTopMargin && !ri_.empty())
            consider(Step::Ri, 0, static_cast<int>(ri_.size()));
    }
    if (row == term.row + 1 && !onBottomMargin && !nel_.empty()) {
        const int nel = static_cast<int>(nel_.size());
        if (col == 0) {
            consider(Step::Nel, 0, nel);
        } else {
            consider(Step::NelCuf, col, nel + Cost(cuf_, col));
        }
    }
    return best;
}

int SequenceWriter::MoveBytes(const TermState& term, int row, int col) const {
    return BestMove(term, row, col).bytes;
}

void SequenceWriter::Put(const ParamCap& cap, int p1, Output& out) const {
    if (cap.form == ParamCap::Form::Csi) {
        Sequence text;
        text.Csi(cap.plusOne ? p1 + 1 : p1, cap.final);
        out += text.View();
    } else if (cap.form == ParamCap::Form::Generic) {
        std::array<char, 64> text;
        const std::size_t size = ExpandCap(cap.text, {p1}, text.data(), text.size());
        if (size <= text.size()) out += std::string_view(text.data(), size);
    }
}

void SequenceWriter::Put(const ParamCap& cap, int p1, int p2, Output& out) const {
    if (cap.form == ParamCap::Form::Csi) {
        Sequence text;
        text.Add("\x1b[").Add(p1 + 1).Add(";").Add(p2 + 1).Add(std::string_view(&cap.final, 1));
        out += text.View();
    } else if (cap.form == ParamCap::Form::Generic) {
        std::array<char, 64> text;
        const std::size_t size = ExpandCap(cap.text, {p1, p2}, text.data(), text.size());
        if (size <= text.size()) out += std::string_view(text.data(), size);
    }
}

void SequenceWriter::MoveTo(TermState& term, int row, int col, Output& out) const {
    const Move move = BestMove(term, row, col);
    term.row = row;
    term.col = col;
    switch (move.step) {
        case Step::None:
            return;
        case Step::Cup:
            if (cup_.form == ParamCap::Form::Csi) {
                Sequence text;  // a parameter of 1 is left out
                text.Add("\x1b[");
                if (row != 0) text.Add(row + 1);
                if (col != 0) text.Add(";").Add(col + 1);
                out += text.Add("H").View();
            } else {
                Put(cup_, row, col, out);
            }
            return;
        case Step::Cha:
            return Put(hpa_, move.n, out);
        case Step::Cuf:
            return Put(cuf_, move.n, out);
        case Step::Cub:
            return Put(cub_, move.n, out);
        case Step::Vpa:
            return Put(vpa_, move.n, out);
        case Step::Cud:
            return Put(cud_, move.n, out);
        case Step::Cuu:
            return Put(cuu_, move.n, out);
        case Step::Ind:
            out += ind_;
            return;
        case Step::Ri:
            out += ri_;
            return;
        case Step::Nel:
            out += nel_;
            return;
        case Step::NelCuf:
            out += nel_;
            return Put(cuf_, move.n, out);
    }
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
    if (depth_ == ColourDepth::TrueColour && direct_) {
        // The entry's own form for a 24-bit colour: one number, 0xRRGGBB.
        const auto put = [&](Cap cap, int pc) {
            const auto rgb = static_cast<int>(platform::Packed(platform::Palette[pc]));
            std::array<char, 64> text;
            const std::size_t size = ExpandCap(caps_.Get(cap), {rgb}, text.data(), text.size());
            if (size <= text.size()) out += std::string_view(text.data(), size);
        };
        if (want.fg >= 0 && term.pen.fg != want.fg) {
            put(Cap::Setaf, want.fg);
            term.pen.fg = want.fg;
        }
        if (term.pen.bg != want.bg) {
            put(Cap::Setab, want.bg);
            term.pen.bg = want.bg;
        }
        return;
    }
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

// Bold, underline and reverse by the entry's own codes, from the pen as it is or after a
// reset, whichever is shorter. Only underline has a code of its own to end it.
void SequenceWriter::SetAttrs(TermState& term, const Pen& want, uint8_t free, Output& out) const {
    const uint8_t have = term.pen.attrs;
    const auto add = [&](SgrBuilder& sgr, uint8_t bits) {
        if ((bits & PenBold) && !bold_.empty()) sgr.Add(bold_);
        if ((bits & PenUnderline) && !smul_.empty()) sgr.Add(smul_);
        if ((bits & PenReverse) && !rev_.empty()) sgr.Add(rev_);
    };
    const auto shown = [&](uint8_t bits) {
        return static_cast<uint8_t>(((bits & PenBold) && !bold_.empty() ? PenBold : 0) |
                                    ((bits & PenUnderline) && !smul_.empty() ? PenUnderline : 0) |
                                    ((bits & PenReverse) && !rev_.empty() ? PenReverse : 0));
    };
    const auto off = static_cast<uint8_t>(have & ~want.attrs);
    const bool changesWork = (off & ~PenUnderline) == 0 && ((off & PenUnderline) == 0 || rmulOnly_);
    SgrBuilder changes;
    if (changesWork) {
        if (off & PenUnderline) changes.Add(rmul_);
        add(changes, static_cast<uint8_t>(want.attrs & ~have));
    }
    const auto resetWant = static_cast<uint8_t>(want.attrs & ~free);
    SgrBuilder reset;
    reset.Add(sgr0_);
    add(reset, resetWant);
    const std::string_view byChanges = changes.View();
    const std::string_view byReset = reset.View();
    if (sgr0_.empty() || (changesWork && byChanges.size() <= byReset.size())) {
        out += byChanges;
        term.pen.attrs = shown(changesWork ? want.attrs : have);
    } else {
        out += byReset;
        term.pen.attrs = shown(resetWant);
        term.lineDrawing = -1;  // sgr0 may end line drawing too
    }
}

// The plain pen; in colour, black as the background.
void SequenceWriter::ResetPen(TermState& term, Output& out) const {
    SgrBuilder sgr;
    sgr.Add(sgr0_);
    if (depth_ != ColourDepth::None) {
        Sequence black;
        AddColour(black, depth_, 0, true);
        sgr.AddParams(black);
    }
    out += sgr.View();
    term.pen = Pen{};
    if (depth_ != ColourDepth::None) term.pen.bg = 0;
    term.lineDrawing = -1;
}

void SequenceWriter::Clear(TermState& term, int columns, int rows, Output& out) const {
    // The terminal's erase fills with the pen's background where it has bce: black in
    // colour, the display's own dark otherwise. Without, blanks in black are written.
    ResetPen(term, out);
    EraseAll(term, columns, rows, ErasesInPen(), out);
    // A region of unknown rows is given back: with the whole screen as the region no
    // move can scroll by accident. (It homes the cursor.)
    if (HasRegion() && (term.regionTop != 0 || term.regionBottom != rows - 1)) {
        if (csr_.form == ParamCap::Form::Csi) {
            out += "\x1b[r";
        } else {
            Put(csr_, 0, rows - 1, out);
        }
        term.regionTop = 0;
        term.regionBottom = rows - 1;
    }
    term.row = -1;
    term.col = -1;
}

void SequenceWriter::ClearPlain(TermState& term, int columns, int rows, Output& out) const {
    SgrBuilder sgr;
    sgr.Add(sgr0_);
    out += sgr.View();
    term = TermState{};
    EraseAll(term, columns, rows, true, out);
    term.row = term.col = -1;
}

// Every cell blank: by the entry's clear, else row by row by its erase to the end of the
// line, else with spaces (also where an erase would leave the wrong background).
void SequenceWriter::EraseAll(TermState& term, int columns, int rows, bool erase,
                              Output& out) const {
    if (!clear_.empty() && erase) {
        out += clear_;
        return;
    }
    for (int row = 0; row < rows; ++row) {
        term.row = term.col = -1;
        MoveTo(term, row, 0, out);
        if (!el_.empty() && erase) {
            out += el_;
        } else {
            for (int col = 0; col < columns; ++col) out += ' ';
        }
    }
}

void SequenceWriter::SetRegion(TermState& term, int top, int bottom, Output& out) const {
    Put(csr_, top, bottom, out);
    term.regionTop = top;
    term.regionBottom = bottom;
    // Setting the region homes the cursor on most terminals, not on all.
    term.row = -1;
    term.col = -1;
}

bool SequenceWriter::CanScroll(ScrollBy by, int lines) const {
    if (!HasRegion()) return false;
    const bool up = lines > 0;
    switch (by) {
        case ScrollBy::Pan:
            return (up ? indn_ : rin_).form != ParamCap::Form::Missing;
        case ScrollBy::Index:
            return !(up ? ind_ : ri_).empty();
        case ScrollBy::Lines:
            return (up ? dl_ : il_).form != ParamCap::Form::Missing;
    }
    return false;
}

void SequenceWriter::Scroll(TermState& term, ScrollBy by, int lines, Output& out) const {
    const bool up = lines > 0;
    const int count = up ? lines : -lines;
    switch (by) {
        case ScrollBy::Pan:  // SU, SD: the cursor stays where it is
            Put(up ? indn_ : rin_, count, out);
            break;
        case ScrollBy::Index:  // at the edge the region scrolls; the cursor stays there
            MoveToRow(term, up ? term.regionBottom : term.regionTop, out);
            for (int i = 0; i < count; ++i) out += up ? ind_ : ri_;
            if (up && !indMoves_) term.col = -1;  // a line feed, perhaps with CR
            break;
        case ScrollBy::Lines:
            MoveToRow(term, term.regionTop, out);
            Put(up ? dl_ : il_, count, out);
            // Some terminals take the cursor to the first column, others leave it.
            if (term.col != 0) term.col = -1;
            break;
    }
}

void SequenceWriter::WriteGlyphs(TermState& term, const uint8_t* row, int from, int to,
                                 Output& out) const {
    if (!usesLineDrawing_) {
        char* p = out.Reserve(4 * static_cast<std::size_t>(to - from));
        for (int c = from; c < to; ++c) {
            const GlyphText& g = glyphs_[row[c * 2]];
            std::memcpy(p, g.bytes.data(), 4);
            p += g.size;
        }
        out.Commit(p);
        return;
    }
    for (int c = from; c < to; ++c) {
        const GlyphText& g = glyphs_[row[c * 2]];
        if (g.lineDrawing != term.lineDrawing) {
            out += g.lineDrawing ? smacs_ : rmacs_;
            term.lineDrawing = static_cast<int8_t>(g.lineDrawing);
        }
        out.Glyph(g);
    }
}

void SequenceWriter::EraseChars(int n, Output& out) const {
    Put(ech_, n, out);
}

void SequenceWriter::EraseLine(Output& out) const {
    out += el_;
}

void SequenceWriter::ShowCursor(bool visible, Output& out) const {
    out += visible ? cnorm_ : civis_;
}

int SequenceWriter::EraseCharsBytes(int n) const {
    return Cost(ech_, n);
}

int SequenceWriter::HopBytes(int n, int col) const {
    return std::min(Cost(cuf_, n), Cost(hpa_, col));
}

}  // namespace qm::terminal
