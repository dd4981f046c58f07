// The terminal's sequences: cursor moves, pens, scrolls, erases.
#include "terminal/sequence_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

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

namespace {

// The cost of what the terminal cannot do: more than any alternative.
constexpr int Unavailable = 1 << 20;
// Longer strings than this are not taken from an entry: no real terminal's are.
constexpr std::size_t MaxCapBytes = 48;

// The plain CSI forms of ANSI terminals: CSI n F, CSI n F from 1, CSI a;b F from 1; any
// other form is libtinfo's to expand, and one it cannot expand safely is missing.
ParamCap Classify(std::string_view text, bool twoParams) {
    if (text.empty() || text.size() > MaxCapBytes) return {};
    const char final = text.back();
    const std::string_view body = text.substr(0, text.size() - 1);
    const bool two = body == "\x1b[%i%p1%d;%p2%d";
    const bool plusOne = two || body == "\x1b[%i%p1%d";
    if (final >= '@' && final <= '~' && (twoParams ? two : plusOne || body == "\x1b[%p1%d")) {
        return {text, final, plusOne};
    }
    std::array<char, 64> scratch;
    if (ExpandCap(text, {1, 1}, scratch.data(), scratch.size()) > scratch.size()) return {};
    return {text};
}

// The capability with its parameters (the second < 0 for one); a parameter of 1 is left
// out of the CSI form. Empty where the terminal has no such capability.
Sequence Format(const ParamCap& cap, int p1, int p2 = -1, bool leaveOutOnes = true) {
    Sequence s;
    if (cap.final != 0) {
        const int a = cap.plusOne ? p1 + 1 : p1;
        s.Add("\x1b[");
        if (a != 1 || !leaveOutOnes) s.Add(a);
        if (p2 >= 0 && (p2 != 0 || !leaveOutOnes)) s.Add(";").Add(p2 + 1);
        s.Add(std::string_view(&cap.final, 1));
    } else if (cap.Has()) {
        // tiparm reads only the parameters the string names.
        const std::size_t size = ExpandCap(cap.text, {p1, p2}, s.text.data(), s.text.size());
        s.size = size <= s.text.size() ? size : 0;
    }
    return s;
}

int Cost(const ParamCap& cap, int p1, int p2 = -1) {
    const std::size_t size = Format(cap, p1, p2).size;
    return size == 0 ? Unavailable : static_cast<int>(size);
}

void AddColour(Sequence& params, ColourDepth depth, int pc, bool background) {
    if (depth == ColourDepth::TrueColour) {
        const platform::Rgb& rgb = platform::Palette[pc];
        params.Add(background ? "48;2;" : "38;2;");
        params.Add(int{rgb.r}).Add(";").Add(int{rgb.g}).Add(";").Add(int{rgb.b});
    } else if (depth == ColourDepth::Indexed256) {
        params.Add(background ? "48;5;" : "38;5;").Add(Xterm256Of[pc]);
    } else {
        params.Add(background ? 40 + AnsiOfPc[pc & 7] : (pc < 8 ? 30 : 90) + AnsiOfPc[pc & 7]);
    }
}

}  // namespace

SequenceWriter::SequenceWriter(ColourDepth depth, const Terminfo& caps, const Charset& charset)
    : depth_(depth), caps_(caps) {
    SetCharset(charset);
    for (const Cap cap : {Cap::Cup, Cap::Csr, Cap::Hpa, Cap::Cuf, Cap::Cub, Cap::Ech, Cap::Indn,
                          Cap::Rin, Cap::Dl, Cap::Il}) {
        params_[static_cast<std::size_t>(cap)] =
            Classify(caps_.Get(cap), cap == Cap::Cup || cap == Cap::Csr);
    }
}

std::string_view SequenceWriter::Text(Cap cap) const {
    const std::string_view text = caps_.Get(cap);
    return text.size() <= MaxCapBytes ? text : std::string_view{};
}

void SequenceWriter::SetCharset(const Charset& charset) {
    const bool switches = !Text(Cap::Smacs).empty() && !Text(Cap::Rmacs).empty();
    glyphs_ = terminal::Glyphs(charset, switches ? caps_.Get(Cap::Acsc) : "", usesLineDrawing_);
}

Sequence SequenceWriter::Move(const TermState& term, int row, int col) const {
    if (term.row == row && term.col == col) return {};
    Sequence best = Format(Param(Cap::Cup), row, col);
    const auto consider = [&](const Sequence& s) {
        if (s.size != 0 && s.size < best.size) best = s;
    };
    // NEL scrolls on the region's bottom row: it is taken only where the region is known.
    if (term.row == row) {
        consider(Format(Param(Cap::Hpa), col));
        if (term.col >= 0 && col > term.col) consider(Format(Param(Cap::Cuf), col - term.col));
        if (term.col >= 0 && col < term.col) consider(Format(Param(Cap::Cub), term.col - col));
    } else if (col == 0 && term.row >= 0 && row == term.row + 1 && term.regionTop >= 0 &&
               term.row != term.regionBottom) {
        consider(Sequence{}.Add(Text(Cap::Nel)));
    }
    return best;
}

int SequenceWriter::MoveBytes(const TermState& term, int row, int col) const {
    return static_cast<int>(Move(term, row, col).size);
}

void SequenceWriter::MoveTo(TermState& term, int row, int col, std::string& out) const {
    out += Move(term, row, col).View();
    term.row = row;
    term.col = col;
}

void SequenceWriter::SetPen(TermState& term, const Pen& want, uint8_t free,
                            std::string& out) const {
    if (depth_ == ColourDepth::None) return SetAttrs(term, want, free, out);
    const bool fg = want.fg >= 0 && term.pen.fg != want.fg;
    const bool bg = term.pen.bg != want.bg;
    if (depth_ == ColourDepth::TrueColour && caps_.DirectColour()) {
        // The entry's own form for a 24-bit colour: one number, 0xRRGGBB.
        const auto put = [&](Cap cap, int pc) {
            const auto rgb = static_cast<int>(platform::Packed(platform::Palette[pc]));
            out += Format({caps_.Get(cap)}, rgb).View();
        };
        if (fg) put(Cap::Setaf, want.fg);
        if (bg) put(Cap::Setab, want.bg);
    } else if (fg || bg) {
        Sequence sgr;
        sgr.Add("\x1b[");
        if (fg) AddColour(sgr, depth_, want.fg, false);
        if (fg && bg) sgr.Add(";");
        if (bg) AddColour(sgr, depth_, want.bg, true);
        out += sgr.Add("m").View();
    }
    if (fg) term.pen.fg = want.fg;
    term.pen.bg = want.bg;
}

// Bold, underline and reverse by the entry's own codes: those turned on added to the pen,
// or, where one is to go that has no code of its own to end it (only underline may), a
// reset and then those wanted.
void SequenceWriter::SetAttrs(TermState& term, const Pen& want, uint8_t free,
                              std::string& out) const {
    const auto add = [&](uint8_t bits) {
        uint8_t shown = 0;
        for (const auto& [bit, cap] :
             {std::pair{PenBold, Cap::Bold}, std::pair{PenUnderline, Cap::Smul},
              std::pair{PenReverse, Cap::Rev}}) {
            if ((bits & bit) == 0 || Text(cap).empty()) continue;
            out += Text(cap);
            shown |= bit;
        }
        return shown;
    };
    const uint8_t have = term.pen.attrs;
    const auto off = static_cast<uint8_t>(have & ~want.attrs & ~free);
    if ((off & ~PenUnderline) == 0 &&
        ((off & PenUnderline) == 0 || Text(Cap::Rmul) == "\x1b[24m")) {
        if (off & PenUnderline) out += Text(Cap::Rmul);
        const auto keep = static_cast<uint8_t>(have & ~off);
        term.pen.attrs = static_cast<uint8_t>(keep | add(want.attrs & ~free & ~keep));
    } else {
        out += Text(Cap::Sgr0);
        term.pen.attrs = add(static_cast<uint8_t>(want.attrs & ~free));
        term.lineDrawing = -1;  // sgr0 may end line drawing too
    }
}

// By the entry's clear, else row by row by its erase to the end of the line, else (also
// where an erase leaves the wrong background: colour without bce) with spaces in black.
void SequenceWriter::Clear(TermState& term, int columns, int rows, bool plain,
                           std::string& out) const {
    out += Text(Cap::Sgr0);
    term.pen = Pen{};
    term.lineDrawing = -1;
    if (plain) term = TermState{};
    if (!plain && depth_ != ColourDepth::None) SetPen(term, Pen{-1, 0, 0}, 0, out);
    const bool erase = plain || ErasesInPen();
    if (erase && !Text(Cap::Clear).empty()) {
        out += Text(Cap::Clear);
    } else {
        for (int row = 0; row < rows; ++row) {
            term.row = term.col = -1;
            MoveTo(term, row, 0, out);
            if (erase && HasEraseLine()) {
                EraseLine(out);
            } else {
                out.append(static_cast<std::size_t>(columns), ' ');
            }
        }
    }
    // A region of unknown rows is given back: with the whole screen as the region no
    // move can scroll by accident. (It homes the cursor.)
    const ParamCap& csr = Param(Cap::Csr);
    if (!plain && csr.Has() && (term.regionTop != 0 || term.regionBottom != rows - 1)) {
        out += csr.final != 0 ? "\x1b[r" : Format(csr, 0, rows - 1, false).View();
        term.regionTop = 0;
        term.regionBottom = rows - 1;
    }
    term.row = term.col = -1;
}

void SequenceWriter::SetRegion(TermState& term, int top, int bottom, std::string& out) const {
    if (term.regionTop == top && term.regionBottom == bottom) return;
    out += Format(Param(Cap::Csr), top, bottom, false).View();
    term.regionTop = top;
    term.regionBottom = bottom;
    // Setting the region homes the cursor on most terminals, not on all.
    term.row = term.col = -1;
}

bool SequenceWriter::CanScroll(int lines) const {
    const bool up = lines > 0;
    return Param(Cap::Csr).Has() &&
           (Param(up ? Cap::Indn : Cap::Rin).Has() || Param(up ? Cap::Dl : Cap::Il).Has() ||
            !Text(up ? Cap::Ind : Cap::Ri).empty());
}

void SequenceWriter::Scroll(TermState& term, int lines, std::string& out) const {
    const bool up = lines > 0;
    const int count = up ? lines : -lines;
    const ParamCap& pan = Param(up ? Cap::Indn : Cap::Rin);
    const ParamCap& line = Param(up ? Cap::Dl : Cap::Il);
    const std::string_view index = Text(up ? Cap::Ind : Cap::Ri);
    const int edge = up ? term.regionBottom : term.regionTop;
    // An index for one line where getting to the region's edge row (in any column) and
    // the index are shorter than the other ways.
    const bool there = term.row == edge;
    const int panBytes = linuxConsole_ ? Unavailable : Cost(pan, count);
    const bool byIndex =
        !index.empty() &&
        (count == 1 ? (there ? 0 : MoveBytes(term, edge, 0)) + static_cast<int>(index.size())
                    : Unavailable) <
            std::min(panBytes, MoveBytes(term, term.regionTop, 0) + Cost(line, count));
    if (!byIndex && panBytes < Unavailable) {
        out += Format(pan, count).View();  // the cursor stays where it is
    } else if (!byIndex && line.Has()) {
        // Some terminals take the cursor to the first column, others leave it.
        MoveTo(term, term.regionTop, 0, out);
        out += Format(line, count).View();
    } else {
        // At the edge the region scrolls; the cursor stays there. A line feed may reach the
        // terminal as CR LF.
        if (!there) MoveTo(term, edge, 0, out);
        for (int i = 0; i < count; ++i) out += index;
        if (up && index.find_first_of("\r\n") != std::string_view::npos) term.col = -1;
    }
}

void SequenceWriter::WriteGlyphs(TermState& term, const uint8_t* row, int from, int to,
                                 std::string& out) const {
    for (int c = from; c < to; ++c) {
        const GlyphText& g = glyphs_[row[c * 2]];
        if (usesLineDrawing_ && g.lineDrawing != term.lineDrawing) {
            out += Text(g.lineDrawing ? Cap::Smacs : Cap::Rmacs);
            term.lineDrawing = static_cast<int8_t>(g.lineDrawing);
        }
        out.append(g.bytes.data(), g.size);
    }
}

// Only where the terminal can both hide and show it.
void SequenceWriter::ShowCursor(bool visible, std::string& out) const {
    if (!Text(Cap::Civis).empty() && !Text(Cap::Cnorm).empty()) {
        out += Text(visible ? Cap::Cnorm : Cap::Civis);
    }
}

void SequenceWriter::EraseChars(int n, std::string& out) const {
    out += Format(Param(Cap::Ech), n).View();
}

int SequenceWriter::EraseCharsBytes(int n) const {
    return Cost(Param(Cap::Ech), n);
}

int SequenceWriter::HopBytes(int n, int col) const {
    return std::min(Cost(Param(Cap::Cuf), n), Cost(Param(Cap::Hpa), col));
}

}  // namespace qm::terminal
