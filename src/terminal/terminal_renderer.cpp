// The renderer: each frame compared with what the terminal shows, and written the cheapest way.
#include "terminal/terminal_renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "terminal/short_screen.h"

namespace qm::terminal {

TerminalRenderer::TerminalRenderer(ColourDepth depth, bool monochromeDisplay, const Terminfo& caps,
                                   const Charset& charset)
    : monochromeDisplay_(monochromeDisplay),
      looks_(depth, monochromeDisplay),
      seq_(monochromeDisplay ? ColourDepth::None : depth, caps, charset) {
    scratch_.reserve(16 * 1024);
}

void TerminalRenderer::SetColourDepth(ColourDepth depth) {
    looks_ = AttributeLooks(depth, monochromeDisplay_);
    seq_.SetColourDepth(monochromeDisplay_ ? ColourDepth::None : depth);
    Invalidate();
}

void TerminalRenderer::SetCharset(const Charset& charset) {
    seq_.SetCharset(charset);
    Invalidate();
}

void TerminalRenderer::SetTerminalSize(int columns, int rows) {
    const bool known = columns > 0 && rows > 0;
    columns_ = known ? columns : ScreenColumns;
    rows_ = known ? rows : ScreenRows;
    left_ = std::max(0, (columns_ - ScreenColumns) / 2);
    top_ = std::max(0, (rows_ - ScreenRows) / 2);
    // A terminal may or may not give back its scroll region when it is resized.
    valid_ = false;
    term_.regionTop = term_.regionBottom = -1;
}

void TerminalRenderer::Invalidate() {
    valid_ = false;
    cursorShown_ = -1;
    term_.regionTop = term_.regionBottom = -1;
}

void TerminalRenderer::Render(const Frame& frame, std::string& out) {
    if (TooSmall()) {
        if (!valid_) RenderNotice(out);
        valid_ = true;
        return;
    }
    looks_.Canonicalise(frame.cells, frame.blinkOn, next_);
    // One row short: the rest move up past the row left out; the diff, the scrolls and the
    // cursor all work on what the terminal then shows.
    leftOut_ = rows_ < ScreenRows ? RowToLeaveOut(frame.cells) : -1;
    if (leftOut_ >= 0) LeaveRowOut(next_, frame.cells, leftOut_);
    const bool cleared = !valid_;
    if (cleared) {
        seq_.Clear(term_, columns_, rows_, false, out);
        FillCells(shown_.data(), ScreenColumns * ScreenRows, Space, BlankAttr);
        valid_ = true;
    }
    if (next_ != shown_) {
        ShowCursor(false, out);  // not seen hopping while drawing
        DrawChanges(out, cleared);
    }
    // A cursor placed off the screen is the PC's way of hiding it.
    const platform::CursorState& cursor = frame.cursor;
    int row = cursor.row;
    if (leftOut_ >= 0 && row < ScreenRows) row = ShortScreenRow(frame.cells, leftOut_, row);
    const bool visible =
        cursor.Visible() && cursor.column < ScreenColumns && row >= 0 && row < ScreenRows;
    if (visible) seq_.MoveTo(term_, top_ + row, left_ + cursor.column, out);
    ShowCursor(visible, out);
}

void TerminalRenderer::ShowCursor(bool visible, std::string& out) {
    if (cursorShown_ != (visible ? 1 : 0)) seq_.ShowCursor(visible, out);
    cursorShown_ = visible ? 1 : 0;
}

// The notice of a terminal too small for the screen, word-wrapped (the words are ours, one
// space apart; a word longer than a line is cut) and centred, never written past the
// terminal's last row or column: the size needed, the size it has, and the way out (the host
// ends the program on Esc while the notice shows).
void TerminalRenderer::RenderNotice(std::string& out) {
    char text[160];
    const int length = std::snprintf(text, sizeof text,
                                     "quillmere needs a terminal of %dx%d; this one is %dx%d.\n"
                                     "Enlarge it, or press Esc to quit.",
                                     ScreenColumns, ScreenRows, columns_, rows_);
    const std::string_view message(
        text, static_cast<std::size_t>(std::clamp(length, 0, int{sizeof text} - 1)));
    std::array<std::string_view, sizeof text> lines;
    int count = 0;
    for (std::string_view rest = message; !rest.empty() && count < int{sizeof text};) {
        const std::size_t stop = std::min(rest.find('\n'), rest.size());
        std::size_t end = std::min(stop, static_cast<std::size_t>(columns_));
        if (end < stop && rest[end] != ' ') {  // a word cut: back to the space before it
            const std::size_t space = rest.rfind(' ', end);
            if (space != std::string_view::npos && space > 0) end = space;
        }
        lines[count++] = rest.substr(0, end);
        rest.remove_prefix(end);
        if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\n')) rest.remove_prefix(1);
    }
    seq_.Clear(term_, columns_, rows_, true, out);
    const int firstRow = (rows_ - std::min(count, rows_)) / 2;
    for (int i = 0; i < count && firstRow + i < rows_; ++i) {
        term_.row = term_.col = -1;
        seq_.MoveTo(term_, firstRow + i, (columns_ - static_cast<int>(lines[i].size())) / 2, out);
        out += lines[i];
    }
    ShowCursor(false, out);
    term_.row = term_.col = -1;
}

// The plain diff, and the diff after the best move of rows: the shorter goes out.
void TerminalRenderer::DrawChanges(std::string& out, bool cleared) {
    const std::size_t mark = out.size();
    TermState plain = term_;
    EmitDiff(shown_, plain, out);
    Scroll scroll;
    if (!cleared && FindScroll(next_, shown_, seq_.ErasesInPen(), ShownRows(), scroll) &&
        seq_.CanScroll(scroll.lines)) {
        // The rows move inside a scroll region of just those rows, set first unless the
        // terminal has it already. The lines brought in are erased in the pen's background
        // (the pen is made blank first), or the terminal's own without bce: those are then
        // drawn again.
        ApplyScroll(scroll, shown_, seq_.ErasesInPen(), trial_);
        scratch_.clear();
        TermState moved = term_;
        seq_.SetRegion(moved, top_ + scroll.top, top_ + scroll.bottom, scratch_);
        SetPen(moved, Space, BlankAttr, scratch_);
        seq_.Scroll(moved, scroll.lines, scratch_);
        EmitDiff(trial_, moved, scratch_);
        if (scratch_.size() < out.size() - mark) {
            out.resize(mark);
            out += scratch_;
            plain = moved;
        }
    }
    term_ = plain;
    shown_ = next_;
}

// The rows where the frame differs from `shown`.
void TerminalRenderer::EmitDiff(const Cells& shown, TermState& term, std::string& out) const {
    for (int r = 0; r < ShownRows(); ++r) {
        const uint8_t* t = next_.data() + r * RowBytes;
        const uint8_t* s = shown.data() + r * RowBytes;
        if (std::memcmp(t, s, RowBytes) != 0) EmitRow(r, t, s, term, out);
    }
}

// One row's changed cells: a tail of blanks erased to the line's end where more than a
// few of them changed, runs of blanks erased where that is shorter, and runs of cells the
// same pen draws written at once.
void TerminalRenderer::EmitRow(int r, const uint8_t* t, const uint8_t* s, TermState& term,
                               std::string& out) const {
    const int row = top_ + r;
    // Where the row ends in blanks of its last cell's look that an erase to the end of the
    // line can make: the erase reaches the terminal's right edge, so the margin there must
    // take their look too.
    const uint8_t tailAttr = t[RowBytes - 1];
    int blankFrom = ScreenColumns;
    if (seq_.HasEraseLine() && seq_.ErasesInPen() &&
        (tailAttr == BlankAttr || (looks_.Coloured() && left_ + ScreenColumns == columns_))) {
        while (blankFrom > 0 && t[blankFrom * 2 - 2] == Space && t[blankFrom * 2 - 1] == tailAttr) {
            --blankFrom;
        }
    }
    for (int c = 0; c < ScreenColumns; ++c) {
        if (SameCell(t, s, c)) continue;
        if (c >= blankFrom && ChangedCells(t, s, c) > 3) {  // more than the erase costs
            seq_.MoveTo(term, row, left_ + c, out);
            SetPen(term, Space, tailAttr, out);
            seq_.EraseLine(out);
            return;
        }
        ReachCell(term, t, row, c, out);
        // A run of blanks that an erase of characters makes in fewer bytes than writing
        // them; the cursor stays at its start.
        if (const int erase = EraseLength(t, s, c); erase > 0) {
            SetPen(term, Space, t[c * 2 + 1], out);
            seq_.EraseChars(erase, out);
            c += erase - 1;
            continue;
        }
        c = WriteRun(term, t, s, c, blankFrom, out) - 1;
    }
}

// The cursor to cell c of the row: the unchanged cells between written again where the
// pen draws them, in the character set the terminal has on, in no more bytes than a move.
void TerminalRenderer::ReachCell(TermState& term, const uint8_t* t, int row, int c,
                                 std::string& out) const {
    const int col = left_ + c;
    bool rewrite = term.row == row && term.col >= left_ && term.col < col;
    const int moveBytes = rewrite ? seq_.MoveBytes(term, row, col) : 0;
    for (int g = term.col - left_, bytes = 0; rewrite && g < c; ++g) {
        const GlyphText& glyph = seq_.Glyphs()[t[g * 2]];
        bytes += glyph.size;
        rewrite = bytes <= moveBytes && looks_.Fits(term.pen, t[g * 2], t[g * 2 + 1]) &&
                  (glyph.lineDrawing == term.lineDrawing || !seq_.UsesLineDrawing());
    }
    if (rewrite) {
        seq_.WriteGlyphs(term, t, term.col - left_, c, out);
        term.col = col;
    } else {
        seq_.MoveTo(term, row, col, out);
    }
}

// Writes cell c and the changed cells after it that the same pen draws; returns the
// column after the last one written.
int TerminalRenderer::WriteRun(TermState& term, const uint8_t* t, const uint8_t* s, int c,
                               int blankFrom, std::string& out) const {
    SetPen(term, t[c * 2], t[c * 2 + 1], out);
    int end = c + 1;
    while (end < blankFrom && looks_.Fits(term.pen, t[end * 2], t[end * 2 + 1]) &&
           !SameCell(t, s, end) && EraseLength(t, s, end) == 0) {
        ++end;
    }
    seq_.WriteGlyphs(term, t, c, end, out);
    // Without autowrap the cursor stays on the last column; some terminals then hold a
    // pending wrap. Either way the next move is made absolute.
    term.col = left_ + end < columns_ ? left_ + end : -1;
    return end;
}

// How many cells from a changed blank at column c an erase of characters is to make, or
// 0 when writing them is no longer: a run of one blank look that the terminal's erase
// gives (in colour any background, as with bce; otherwise the plain blank), up to its last
// changed cell, counted with the move to the row's next changed cell.
int TerminalRenderer::EraseLength(const uint8_t* t, const uint8_t* s, int c) const {
    const uint8_t attr = t[c * 2 + 1];
    if (t[c * 2] != Space || (!looks_.Coloured() && attr != BlankAttr) || !seq_.ErasesInPen() ||
        SameCell(t, s, c)) {
        return 0;
    }
    int end = c + 1;
    while (end < ScreenColumns && t[end * 2] == Space && t[end * 2 + 1] == attr) ++end;
    int last = end - 1;
    while (last > c && SameCell(t, s, last)) --last;
    const int length = last + 1 - c;
    if (length <= 3) return 0;  // an erase takes at least three bytes
    int next = last + 1;
    while (next < ScreenColumns && SameCell(t, s, next)) ++next;
    int eraseBytes = seq_.EraseCharsBytes(length);
    int writeBytes = length;
    if (next < ScreenColumns) {
        const auto hop = [&](int from) { return seq_.HopBytes(next - from, left_ + next); };
        eraseBytes += hop(c);
        // Unchanged blanks between would be written again where that is shorter.
        if (next > last + 1) {
            writeBytes += next <= end ? std::min(next - last - 1, hop(last + 1)) : hop(last + 1);
        }
    }
    return eraseBytes < writeBytes ? length : 0;
}

void TerminalRenderer::SetPen(TermState& term, uint8_t glyph, uint8_t attr,
                              std::string& out) const {
    seq_.SetPen(term, looks_.PenFor(term.pen, glyph, attr), looks_.FreeAttrs(glyph, attr), out);
}

}  // namespace qm::terminal
