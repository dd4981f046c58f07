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
    chosen_.reserve(16 * 1024);
}

void TerminalRenderer::SetColourDepth(ColourDepth depth) {
    looks_ = AttributeLooks(depth, monochromeDisplay_);
    seq_.SetColourDepth(monochromeDisplay_ ? ColourDepth::None : depth);
    Invalidate();
    lastCells_ = {};
}

void TerminalRenderer::SetCharset(const Charset& charset) {
    seq_.SetCharset(charset);
    Invalidate();
    lastCells_ = {};
}

void TerminalRenderer::SetTerminalSize(int columns, int rows) {
    if (columns <= 0 || rows <= 0) {
        columns = ScreenColumns;
        rows = ScreenRows;
    }
    columns_ = columns;
    rows_ = rows;
    left_ = std::max(0, (columns - ScreenColumns) / 2);
    top_ = std::max(0, (rows - ScreenRows) / 2);
    valid_ = false;
    // A terminal may or may not give back its scroll region when it is resized.
    term_.regionTop = term_.regionBottom = -1;
}

void TerminalRenderer::Invalidate() {
    valid_ = false;
    cursorShown_ = -1;
    term_.regionTop = term_.regionBottom = -1;
}

void TerminalRenderer::Clear(Output& out) {
    seq_.Clear(term_, columns_, rows_, out);
    const uint8_t blankAttr = looks_.BlankAttr();
    for (std::size_t i = 0; i < ScreenBytes; i += 2) {
        shown_[i] = Space;
        shown_[i + 1] = blankAttr;
    }
}

void TerminalRenderer::Render(const Frame& frame, std::string& text) {
    if (text.capacity() - text.size() < 16 * 1024) text.reserve(text.size() + 16 * 1024);
    Output out(text);
    if (TooSmall()) {
        if (!valid_) RenderNotice(out);
        valid_ = true;
        return;
    }
    const CursorState& cursor = frame.cursor;
    const bool sameCells = valid_ && frame.blinkOn == lastBlinkOn_ &&
                           std::memcmp(frame.cells.data(), lastCells_.data(), ScreenBytes) == 0;
    const bool sameCursor = cursor.Visible() == lastCursor_.Visible() &&
                            cursor.column == lastCursor_.column && cursor.row == lastCursor_.row;
    if (sameCells && sameCursor) return;
    // When only the cursor moved next_ still holds these cells.
    if (!sameCells) {
        std::memcpy(lastCells_.data(), frame.cells.data(), ScreenBytes);
        lastBlinkOn_ = frame.blinkOn;
        looks_.Canonicalise(frame.cells, frame.blinkOn, next_);
        // One row short: the rest move up past the row left out; the diff, the scrolls and
        // the cursor all work on what the terminal then shows.
        leftOut_ = rows_ < ScreenRows ? RowToLeaveOut(frame.cells) : -1;
        if (leftOut_ >= 0) LeaveRowOut(next_, frame.cells, leftOut_, looks_.BlankAttr());
    }
    lastCursor_ = cursor;

    const bool cleared = !valid_;
    if (cleared) {
        Clear(out);
        valid_ = true;
    }
    if (std::memcmp(next_.data(), shown_.data(), ScreenBytes) != 0) {
        if (cursorShown_ != 0) seq_.ShowCursor(false, out);  // not seen hopping while drawing
        cursorShown_ = 0;
        DrawChanges(out, cleared);
    }
    ShowCursor(cursor, out);
}

void TerminalRenderer::ShowCursor(const CursorState& cursor, Output& out) {
    // A cursor placed off the screen is the PC's way of hiding it.
    int row = cursor.row;
    if (leftOut_ >= 0 && row < ScreenRows) row = ShortScreenRow(lastCells_, leftOut_, row);
    const bool visible =
        cursor.Visible() && cursor.column < ScreenColumns && row >= 0 && row < ScreenRows;
    if (visible) seq_.MoveTo(term_, top_ + row, left_ + cursor.column, out);
    if (cursorShown_ != (visible ? 1 : 0)) seq_.ShowCursor(visible, out);
    cursorShown_ = visible ? 1 : 0;
}

namespace {

struct NoticeLine {
    std::size_t start, size;
};
using NoticeLines = std::array<NoticeLine, 160>;

// Word-wraps `text` to `width` columns, a line break in it kept; a word longer than a
// line is cut. Returns the number of lines.
std::size_t WrapNotice(std::string_view text, std::size_t width, NoticeLines& lines) {
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < text.size() && count < lines.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        if (at == text.size()) break;
        const std::size_t stop = std::min(text.find('\n', at), text.size());
        std::size_t end = std::min(stop, at + width);
        if (end < stop && text[end] != ' ') {
            const std::size_t space = text.rfind(' ', end);
            if (space != std::string_view::npos && space > at) end = space;  // else cut the word
        }
        std::size_t trimmed = end;
        while (trimmed > at && text[trimmed - 1] == ' ') --trimmed;
        lines[count++] = {at, trimmed - at};
        at = end == stop && stop < text.size() ? stop + 1 : end;
    }
    return count;
}

}  // namespace

// The notice of a terminal too small for the screen, word-wrapped and centred, never
// written past the terminal's last row or column: the size needed, the size it has, and
// the way out (the host ends the program on Esc while the notice shows).
void TerminalRenderer::RenderNotice(Output& out) {
    char text[160];
    const int length = std::snprintf(text, sizeof text,
                                     "quillmere needs a terminal of %dx%d; this one is %dx%d.\n"
                                     "Enlarge it, or press Esc to quit.",
                                     ScreenColumns, ScreenRows, columns_, rows_);
    const std::string_view message(
        text, static_cast<std::size_t>(std::clamp(length, 0, int{sizeof text} - 1)));
    NoticeLines lines{};
    const std::size_t count = WrapNotice(message, static_cast<std::size_t>(columns_), lines);
    const std::size_t shown = std::min(count, static_cast<std::size_t>(rows_));
    const int firstRow = (rows_ - static_cast<int>(shown)) / 2;

    seq_.ClearPlain(term_, columns_, rows_, out);
    for (std::size_t i = 0; i < shown; ++i) {
        const int col = (columns_ - static_cast<int>(lines[i].size)) / 2;
        term_.row = term_.col = -1;
        seq_.MoveTo(term_, firstRow + static_cast<int>(i), col, out);
        out += message.substr(lines[i].start, lines[i].size);
    }
    if (cursorShown_ != 0) seq_.ShowCursor(false, out);
    cursorShown_ = 0;
    term_.row = -1;
    term_.col = -1;
}

void TerminalRenderer::DrawChanges(Output& out, bool cleared) {
    ScrollList scrolls;
    const uint8_t blankAttr = looks_.BlankAttr();
    const std::size_t count = cleared || !seq_.HasRegion()
                                  ? 0
                                  : FindScrolls(next_, shown_, blankAttr, scrolls, ShownRows());
    if (count == 0) {
        EmitDiff(next_, shown_, term_, out);
        shown_ = next_;
        return;
    }
    // The plain diff and each way of each scroll first: the one of fewest bytes goes out.
    const std::size_t mark = out.size();
    TermState best = term_;
    EmitDiff(next_, shown_, best, out);
    std::size_t bestBytes = out.size() - mark;
    bool scrolled = false;
    for (std::size_t k = 0; k < count; ++k) {
        const Scroll& scroll = scrolls[k];
        // Lines scrolled in take the pen's background, or the terminal's own without bce:
        // those are then drawn again.
        if (seq_.ErasesInPen()) {
            ApplyScroll(scroll, shown_, Space, blankAttr, trial_);
        } else {
            ApplyScroll(scroll, shown_, Unknown, Unknown, trial_);
        }
        std::array<ScrollBy, 2> ways{};
        const std::size_t wayCount = ScrollWays(scroll.lines, ways);
        for (std::size_t w = 0; w < wayCount; ++w) {
            scratch_.clear();
            TermState state = term_;
            {
                Output variant(scratch_);
                EmitScroll(scroll, ways[w], state, variant);
                EmitDiff(next_, trial_, state, variant);
            }
            if (scratch_.size() < bestBytes) {
                bestBytes = scratch_.size();
                best = state;
                std::swap(scratch_, chosen_);
                scrolled = true;
            }
        }
    }
    if (scrolled) {
        out.Truncate(mark);
        out += chosen_;
    }
    term_ = best;
    shown_ = next_;
}

// The ways the terminal can move rows by `lines`, best first: SU and SD (on the Linux
// console, which has none, DL and IL); where the terminal has neither, DL and IL, or else
// repeated indexes; and an index for a move of one line.
std::size_t TerminalRenderer::ScrollWays(int lines, std::array<ScrollBy, 2>& ways) const {
    std::size_t count = 0;
    for (const ScrollBy by :
         {linuxConsole_ ? ScrollBy::Lines : ScrollBy::Pan, ScrollBy::Lines, ScrollBy::Index}) {
        if (seq_.CanScroll(by, lines)) {
            ways[count++] = by;
            break;
        }
    }
    const bool oneLine = lines == 1 || lines == -1;
    if (count == 1 && ways[0] != ScrollBy::Index && oneLine &&
        seq_.CanScroll(ScrollBy::Index, lines)) {
        ways[count++] = ScrollBy::Index;
    }
    return count;
}

// Moves rows scroll.top to scroll.bottom inside a scroll region of just those rows, set
// first unless the terminal has it already. The lines brought in are erased in the pen's
// background, so the pen is made blank first.
void TerminalRenderer::EmitScroll(const Scroll& scroll, ScrollBy by, TermState& term,
                                  Output& out) const {
    const int top = top_ + scroll.top;
    const int bottom = top_ + scroll.bottom;
    if (term.regionTop != top || term.regionBottom != bottom) {
        seq_.SetRegion(term, top, bottom, out);
    }
    SetPen(term, Space, looks_.BlankAttr(), out);
    seq_.Scroll(term, by, scroll.lines, out);
}

// Draws the cells where target differs from shown, row by row.
void TerminalRenderer::EmitDiff(const Cells& target, const Cells& shown, TermState& term,
                                Output& out) const {
    for (int r = 0; r < ShownRows(); ++r) {
        const uint8_t* t = target.data() + r * RowBytes;
        const uint8_t* s = shown.data() + r * RowBytes;
        if (std::memcmp(t, s, RowBytes) != 0) EmitRow(r, t, s, term, out);
    }
}

// Where a row ends in blanks that an erase to the end of the line can make: the erase
// reaches the terminal's right edge, so the margin there must take the blanks' look too.
int TerminalRenderer::ErasableFrom(const uint8_t* t) const {
    const uint8_t tailAttr = t[RowBytes - 1];
    const bool erasable = seq_.HasEraseLine() && seq_.ErasesInPen() && t[RowBytes - 2] == Space &&
                          (looks_.Coloured() ? (tailAttr == 0 || left_ + ScreenColumns == columns_)
                                             : tailAttr == looks_.BlankAttr());
    return erasable ? BlankTailStart(t) : ScreenColumns;
}

// One row's changed cells: a tail of blanks erased to the line's end where more than a
// few of them changed, runs of blanks erased where that is shorter, and runs of cells the
// same pen draws written at once.
void TerminalRenderer::EmitRow(int r, const uint8_t* t, const uint8_t* s, TermState& term,
                               Output& out) const {
    const int row = top_ + r;
    const int blankFrom = ErasableFrom(t);
    for (int c = 0; c < ScreenColumns; ++c) {
        if (SameCell(t, s, c)) continue;
        if (c >= blankFrom) {
            if (ChangedCells(t, s, c, ScreenColumns) > 3) {  // more than the erase costs
                seq_.MoveTo(term, row, left_ + c, out);
                SetPen(term, Space, t[RowBytes - 1], out);
                seq_.EraseLine(out);
                return;
            }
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

// The cursor to cell c of the row: the unchanged cells between written again where that
// is shorter than a move.
void TerminalRenderer::ReachCell(TermState& term, const uint8_t* t, int row, int c,
                                 Output& out) const {
    const int col = left_ + c;
    if (term.row == row && term.col == col) return;
    if (term.row == row && term.col >= left_ && term.col < col &&
        GapFits(term, t, term.col - left_, c, seq_.MoveBytes(term, row, col))) {
        seq_.WriteGlyphs(term, t, term.col - left_, c, out);
        term.col = col;
    } else {
        seq_.MoveTo(term, row, col, out);
    }
}

// Writes cell c and the changed cells after it that the same pen draws (with short gaps
// of unchanged cells between); returns the column after the last one written.
int TerminalRenderer::WriteRun(TermState& term, const uint8_t* t, const uint8_t* s, int c,
                               int blankFrom, Output& out) const {
    SetPen(term, t[c * 2], t[c * 2 + 1], out);
    const Pen pen = term.pen;
    // A cell of the first one's attribute fits the pen, unless that one was a space, for
    // which the pen's foreground (or bold) was left as it was.
    const int runAttr = t[c * 2] != Space ? t[c * 2 + 1] : -1;
    // And a blank the pen draws (in colour a space of its background).
    const int blankAttr = !looks_.Coloured()
                              ? ((pen.attrs & (PenUnderline | PenReverse)) == 0 ? MonoNormal : -1)
                              : (pen.bg >= 0 ? pen.bg << 4 : -1);
    int end = c + 1;
    while (end < blankFrom &&
           (t[end * 2 + 1] == runAttr || (t[end * 2 + 1] == blankAttr && t[end * 2] == Space) ||
            looks_.Fits(pen, t[end * 2], t[end * 2 + 1])) &&
           (!SameCell(t, s, end) || ShortGap(term, t, s, end, blankFrom)) &&
           EraseLength(t, s, end) == 0) {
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
    if (t[c * 2] != Space || (!looks_.Coloured() && attr != looks_.BlankAttr())) return 0;
    if (!seq_.ErasesInPen()) return 0;
    if (SameCell(t, s, c)) return 0;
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

// True when cells [from, to) of a row can be written with the current pen in at most
// `bytes` bytes.
bool TerminalRenderer::GapFits(const TermState& term, const uint8_t* row, int from, int to,
                               int bytes) const {
    int gapBytes = 0;
    for (int g = from; g < to; ++g) {
        const GlyphText& glyph = seq_.Glyphs()[row[g * 2]];
        gapBytes += glyph.size;
        if (gapBytes > bytes || !looks_.Fits(term.pen, row[g * 2], row[g * 2 + 1])) return false;
        if (glyph.lineDrawing != term.lineDrawing && seq_.UsesLineDrawing()) return false;
    }
    return true;
}

// True when cells from `at` on are unchanged for at most a few bytes' worth, all drawn by
// the pen in the character set the terminal has on, and a changed cell follows before
// `end`: writing them again is shorter than moving the cursor over them (a move costs at
// least three bytes).
bool TerminalRenderer::ShortGap(const TermState& term, const uint8_t* t, const uint8_t* s, int at,
                                int end) const {
    int bytes = 0;
    for (int c = at; c < end; ++c) {
        if (!SameCell(t, s, c)) return true;
        const GlyphText& glyph = seq_.Glyphs()[t[c * 2]];
        bytes += glyph.size;
        if (bytes > 3 || !looks_.Fits(term.pen, t[c * 2], t[c * 2 + 1])) return false;
        if (seq_.UsesLineDrawing()) return false;  // the set may change within the gap
    }
    return false;
}

// The pen to what a cell needs, changing only what differs.
void TerminalRenderer::SetPen(TermState& term, uint8_t glyph, uint8_t attr, Output& out) const {
    if (looks_.Fits(term.pen, glyph, attr)) return;
    seq_.SetPen(term, looks_.PenFor(term.pen, glyph, attr), looks_.FreeAttrs(glyph, attr), out);
}

}  // namespace qm::terminal
