#include "terminal/terminal_renderer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/cp437.h"

namespace qm::terminal {

using platform::Cp437ToUtf8;
using platform::CursorState;
using platform::ScreenBytes;
using platform::ScreenColumns;
using platform::ScreenRows;
namespace {

constexpr int RowBytes = ScreenColumns * 2;
constexpr uint8_t Space = 0x20;

// Canonical attributes of the monochrome display; its pen bits.
constexpr uint8_t MonoNormal = 0x07;
constexpr uint8_t MonoBright = 0x0F;
constexpr uint8_t MonoUnderline = 0x01;
constexpr uint8_t MonoBrightUnderline = 0x09;
constexpr uint8_t MonoReverse = 0x70;
constexpr uint8_t PenBold = 1;
constexpr uint8_t PenUnderline = 2;
constexpr uint8_t PenReverse = 4;

struct Rgb {
    int r, g, b;
};

// The PC's text-mode palette; 6 is brown, not dark yellow.
constexpr std::array<Rgb, 16> Palette{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The fixed part of the xterm palette: a 6x6x6 cube from 16 and 24 greys from 232. The
// first 16 entries are left out: each terminal sets them its own way.
constexpr Rgb XtermColour(int index) {
    constexpr int Levels[6] = {0, 95, 135, 175, 215, 255};
    if (index >= 232) {
        const int grey = 8 + 10 * (index - 232);
        return {grey, grey, grey};
    }
    const int cube = index - 16;
    return {Levels[cube / 36], Levels[cube / 6 % 6], Levels[cube % 6]};
}

constexpr std::array<uint8_t, 16> Indexed = [] {
    std::array<uint8_t, 16> indices{};
    for (int pc = 0; pc < 16; ++pc) {
        int best = 16;
        int bestDistance = 1 << 30;
        for (int index = 16; index < 256; ++index) {
            const Rgb x = XtermColour(index);
            const Rgb p = Palette[pc];
            const int d =
                (x.r - p.r) * (x.r - p.r) + (x.g - p.g) * (x.g - p.g) + (x.b - p.b) * (x.b - p.b);
            if (d < bestDistance) {
                bestDistance = d;
                best = index;
            }
        }
        indices[pc] = static_cast<uint8_t>(best);
    }
    indices[6] = 130;  // brown, whatever a distance says
    return indices;
}();
static_assert(Indexed[0] == 16 && Indexed[6] == 130 && Indexed[7] == 248 && Indexed[15] == 231);

// ANSI colour numbers are in the order black, red, green, yellow, blue, ...: the PC's
// blue and red swapped.
constexpr std::array<uint8_t, 8> AnsiOfPc{0, 4, 2, 6, 1, 5, 3, 7};

bool BlankGlyph(uint8_t ch) {
    return ch == 0x00 || ch == Space || ch == 0xFF;
}

// 1 for the codes that show nothing: 00h, the space, FFh (a no-break space).
constexpr std::array<uint8_t, 256> BlankGlyphs = [] {
    std::array<uint8_t, 256> blank{};
    blank[0x00] = blank[Space] = blank[0xFF] = 1;
    return blank;
}();

uint64_t RowHash(const uint8_t* row) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int i = 0; i < RowBytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, row + i, sizeof word);
        hash = (hash ^ word) * 0x100000001b3ull;
        hash ^= hash >> 29;
    }
    return hash;
}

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

}  // namespace

// A short escape sequence built on the stack, to compare the cost of alternatives.
struct TerminalRenderer::Sequence {
    std::array<char, 64> text;  // the longest: two 24-bit colours
    std::size_t size = 0;

    Sequence& Add(std::string_view s) {
        std::memcpy(text.data() + size, s.data(), s.size());
        size += s.size();
        return *this;
    }
    Sequence& Add(int value) {
        const auto result = std::to_chars(text.data() + size, text.data() + text.size(), value);
        size = static_cast<std::size_t>(result.ptr - text.data());
        return *this;
    }
    // CSI, then n unless it is the default 1, then the final byte.
    Sequence& Csi(int n, char final) {
        Add("\x1b[");
        if (n != 1) Add(n);
        text[size++] = final;
        return *this;
    }
    // A parameter of an SGR list, after a ';' unless it is the first.
    Sequence& Param(std::string_view s) {
        if (size != 0) text[size++] = ';';
        return Add(s);
    }
    std::string_view View() const { return {text.data(), size}; }
};

// Each code page 437 glyph as UTF-8, in a form that copies without a call.
struct Utf8Glyph {
    std::array<char, 4> bytes;
    uint8_t size;
};
const std::array<Utf8Glyph, 256> Glyphs = [] {
    std::array<Utf8Glyph, 256> glyphs{};
    for (int code = 0; code < 256; ++code) {
        const std::string_view utf8 = Cp437ToUtf8(static_cast<uint8_t>(code));
        std::memcpy(glyphs[code].bytes.data(), utf8.data(), std::min<std::size_t>(utf8.size(), 4));
        glyphs[code].size = static_cast<uint8_t>(std::min<std::size_t>(utf8.size(), 4));
    }
    return glyphs;
}();

// The pen bits a monochrome look asks for.
constexpr uint8_t MonoPen(uint8_t attr) {
    return attr == MonoReverse           ? PenReverse
           : attr == MonoUnderline       ? PenUnderline
           : attr == MonoBrightUnderline ? PenUnderline | PenBold
           : attr == MonoBright          ? PenBold
                                         : 0;
}

// Whether a pen draws a cell as it should look. Colour: the background, and the
// foreground unless the cell is a space. Monochrome: underline and reverse, and bold
// unless the cell is a plain space.
inline bool Fits(bool mono, int fg, int bg, uint8_t pen, uint8_t glyph, uint8_t attr) {
    if (!mono) return bg == (attr >> 4 & 7) && (glyph == Space || fg == (attr & 15));
    const uint8_t want = MonoPen(attr);
    const bool boldMatters = glyph != Space || (want & (PenUnderline | PenReverse)) != 0;
    const uint8_t mask =
        boldMatters ? (PenBold | PenUnderline | PenReverse) : (PenUnderline | PenReverse);
    return (pen & mask) == (want & mask);
}

// True when cells from `at` on are unchanged for at most a few bytes' worth, all drawn by
// the pen, and a changed cell follows before `end`: writing them again is shorter than
// moving the cursor over them (a move costs at least three bytes).
inline bool ShortGap(const uint8_t* target, const uint8_t* shown, int at, int end, bool mono,
                     int fg, int bg, uint8_t pen) {
    int bytes = 0;
    for (int c = at; c < end; ++c) {
        if (std::memcmp(target + c * 2, shown + c * 2, 2) != 0) return true;
        bytes += Glyphs[target[c * 2]].size;
        if (bytes > 3 || !Fits(mono, fg, bg, pen, target[c * 2], target[c * 2 + 1])) return false;
    }
    return false;
}

class TerminalRenderer::Writer {
  public:
    explicit Writer(std::string& out) : out_(out) {}
    ~Writer() { Flush(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    Writer& operator+=(std::string_view s) {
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
    Writer& operator+=(char c) { return *this += std::string_view(&c, 1); }
    void Glyph(uint8_t code) {
        if (used_ + 4 > buffer_.size()) Flush();
        std::memcpy(buffer_.data() + used_, Glyphs[code].bytes.data(), 4);
        used_ += Glyphs[code].size;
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

namespace {

// The SGR parameter that sets a foreground (or background) PC colour at a depth.
void AddColour(TerminalRenderer::Sequence& params, ColourDepth depth, int pc, bool background) {
    if (params.size != 0) params.Add(";");
    switch (depth) {
        case ColourDepth::TrueColour: {
            params.Add(background ? "48;2;" : "38;2;");
            params.Add(Palette[pc].r).Add(";").Add(Palette[pc].g).Add(";").Add(Palette[pc].b);
            break;
        }
        case ColourDepth::Indexed256:
            params.Add(background ? "48;5;" : "38;5;").Add(Indexed[pc]);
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

TerminalRenderer::TerminalRenderer(ColourDepth depth) : depth_(depth) {
    scratch_.reserve(16 * 1024);
    chosen_.reserve(16 * 1024);
    BuildLooks();
}

uint8_t TerminalRenderer::Xterm256Index(int pcColour) {
    return Indexed[pcColour & 15];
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

bool TerminalRenderer::HasBlink(std::span<const uint8_t, ScreenBytes> cells) {
    // Four cells a word: only a word with some blink bit set is looked at cell by cell.
    static_assert(ScreenBytes % 8 == 0);
    constexpr uint64_t BlinkBits =
        std::bit_cast<uint64_t>(std::array<uint8_t, 8>{0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80});
    const uint8_t* data = cells.data();
    for (std::size_t i = 0; i < ScreenBytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        if ((word & BlinkBits) == 0) continue;
        for (std::size_t k = i; k < i + 8; k += 2) {
            const uint8_t attr = data[k + 1];
            // A blinking blank changes nothing, unless it is underlined on the monochrome
            // display.
            if ((attr & 0x80) != 0 && (!BlankGlyph(data[k]) || (attr & 0x77) == 0x01)) return true;
        }
    }
    return false;
}

// How each attribute looks at this depth, as tables, so that canonicalising a frame is a
// few lookups a cell. Colour: a blank, or a glyph in its own background colour, is a space
// in the background colour. Monochrome: each attribute becomes one of the display's five
// looks. A blinking cell in its off phase keeps only its background.
void TerminalRenderer::BuildLooks() {
    for (int attr = 0; attr < 256; ++attr) {
        const bool blinks = (attr & 0x80) != 0;
        if (depth_ != ColourDepth::Monochrome) {
            const bool invisible = (attr & 0x0F) == (attr >> 4 & 0x07);
            looks_[LookGlyph][attr] = static_cast<uint8_t>(attr & 0x7F);
            looks_[LookBlank][attr] = looks_[LookHidden][attr] = static_cast<uint8_t>(attr & 0x70);
            hide_[attr] =
                static_cast<uint8_t>((invisible ? HideAlways : 0) | (blinks ? HideBlinkOff : 0));
            continue;
        }
        const int fg = attr & 0x07;
        const int bg = attr >> 4 & 0x07;
        const bool bright = (attr & 0x08) != 0;
        uint8_t look = bright ? MonoBright : MonoNormal;
        bool invisible = false;
        if (fg == 0 && bg == 0) {
            invisible = true;
        } else if (fg == 0 && bg == 7) {
            look = MonoReverse;
        } else if (fg == 1 && bg == 0) {
            look = bright ? MonoBrightUnderline : MonoUnderline;
        }
        looks_[LookGlyph][attr] = look;
        looks_[LookBlank][attr] = look == MonoBright ? MonoNormal : look;
        looks_[LookHidden][attr] = look == MonoReverse ? MonoReverse : MonoNormal;
        hide_[attr] =
            static_cast<uint8_t>((invisible ? HideAlways : 0) | (blinks ? HideBlinkOff : 0));
    }
}

// next_ := the frame as the terminal is to show it.
void TerminalRenderer::Canonicalise(const Frame& frame) {
    const uint8_t* in = frame.cells.data();
    uint8_t* out = next_.data();
    const uint8_t hideMask = frame.blinkOn ? HideAlways : (HideAlways | HideBlinkOff);
    for (std::size_t i = 0; i < ScreenBytes; i += 2) {
        const uint8_t ch = in[i];
        const uint8_t attr = in[i + 1];
        const unsigned kind = (hide_[attr] & hideMask) != 0 ? LookHidden : BlankGlyphs[ch];
        out[i] = kind != LookGlyph ? Space : ch;
        out[i + 1] = looks_[kind][attr];
    }
}

void TerminalRenderer::Clear(Writer& out) {
    // The terminal's erase fills with the pen's background: black in colour, the
    // display's own dark in monochrome.
    if (depth_ == ColourDepth::Monochrome) {
        out += "\x1b[0m\x1b[2J";
        term_.mono = 0;
    } else {
        std::string_view black = depth_ == ColourDepth::TrueColour   ? "\x1b[0;48;2;0;0;0m"
                                 : depth_ == ColourDepth::Indexed256 ? "\x1b[0;48;5;16m"
                                                                     : "\x1b[0;40m";
        out += black;
        out += "\x1b[2J";
        term_.fg = -1;
        term_.bg = 0;
    }
    // A region of unknown rows is given back: with the whole screen as the region no
    // move can scroll by accident. (It homes the cursor.)
    if (term_.regionTop != 0 || term_.regionBottom != rows_ - 1) {
        out += "\x1b[r";
        term_.regionTop = 0;
        term_.regionBottom = rows_ - 1;
    }
    term_.row = -1;
    term_.col = -1;
    const uint8_t blankAttr = depth_ == ColourDepth::Monochrome ? MonoNormal : 0x00;
    for (std::size_t i = 0; i < ScreenBytes; i += 2) {
        shown_[i] = Space;
        shown_[i + 1] = blankAttr;
    }
}

void TerminalRenderer::Render(const Frame& frame, std::string& text) {
    if (text.capacity() - text.size() < 16 * 1024) text.reserve(text.size() + 16 * 1024);
    Writer out(text);
    if (TooSmall()) {
        if (!valid_) RenderNotice(out);
        valid_ = true;
        return;
    }
    const CursorState& cursor = frame.cursor;
    if (valid_ && frame.blinkOn == lastBlinkOn_ && cursor.Visible() == lastCursor_.Visible() &&
        cursor.column == lastCursor_.column && cursor.row == lastCursor_.row &&
        std::memcmp(frame.cells.data(), lastCells_.data(), ScreenBytes) == 0) {
        return;
    }
    // Only the cursor moved: next_ still holds these cells.
    const bool sameCells = valid_ && frame.blinkOn == lastBlinkOn_ &&
                           std::memcmp(frame.cells.data(), lastCells_.data(), ScreenBytes) == 0;
    if (!sameCells) {
        std::memcpy(lastCells_.data(), frame.cells.data(), ScreenBytes);
        lastBlinkOn_ = frame.blinkOn;
        Canonicalise(frame);
    }
    lastCursor_ = cursor;

    const bool cleared = !valid_;
    if (cleared) {
        Clear(out);
        valid_ = true;
    }
    // A cursor placed off the screen is the PC's way of hiding it.
    const bool visible =
        cursor.Visible() && cursor.column < ScreenColumns && cursor.row < ScreenRows;
    const int cursorRow = top_ + cursor.row;
    const int cursorCol = left_ + cursor.column;
    const bool changed = std::memcmp(next_.data(), shown_.data(), ScreenBytes) != 0;
    if (changed) {
        if (cursorShown_ != 0) out += "\x1b[?25l";  // not seen hopping while drawing
        cursorShown_ = 0;
        DrawChanges(out, cleared);
    }
    if (visible) {
        MoveTo(term_, cursorRow, cursorCol, out);
        if (cursorShown_ != 1) out += "\x1b[?25h";
        cursorShown_ = 1;
    } else {
        if (cursorShown_ != 0) out += "\x1b[?25l";
        cursorShown_ = 0;
    }
}

// The notice of a terminal too small for the screen, word-wrapped and centred, never
// written past the terminal's last row or column.
void TerminalRenderer::RenderNotice(Writer& out) {
    char text[96];
    const int length =
        std::snprintf(text, sizeof text, "quillmere needs a terminal of %dx%d; this one is %dx%d",
                      ScreenColumns, ScreenRows, columns_, rows_);
    const std::string_view message(
        text, static_cast<std::size_t>(std::clamp(length, 0, int{sizeof text} - 1)));
    struct Line {
        std::size_t start, size;
    };
    std::array<Line, sizeof text> lines{};
    std::size_t count = 0;
    const std::size_t width = static_cast<std::size_t>(columns_);
    std::size_t at = 0;
    while (at < message.size() && count < lines.size()) {
        while (at < message.size() && message[at] == ' ') ++at;
        if (at == message.size()) break;
        std::size_t end = std::min(message.size(), at + width);
        if (end < message.size() && message[end] != ' ') {
            const std::size_t space = message.rfind(' ', end);
            if (space != std::string_view::npos && space > at) end = space;  // else cut the word
        }
        std::size_t trimmed = end;
        while (trimmed > at && message[trimmed - 1] == ' ') --trimmed;
        lines[count++] = {at, trimmed - at};
        at = end;
    }
    const std::size_t shown = std::min(count, static_cast<std::size_t>(rows_));
    const int firstRow = (rows_ - static_cast<int>(shown)) / 2;

    out += "\x1b[0m\x1b[2J";
    term_ = TermState{};
    term_.bg = -1;
    for (std::size_t i = 0; i < shown; ++i) {
        const int col = (columns_ - static_cast<int>(lines[i].size)) / 2;
        Sequence cup;
        cup.Add("\x1b[").Add(firstRow + static_cast<int>(i) + 1).Add(";").Add(col + 1).Add("H");
        out += cup.View();
        out += message.substr(lines[i].start, lines[i].size);
    }
    if (cursorShown_ != 0) out += "\x1b[?25l";
    cursorShown_ = 0;
    term_.row = -1;
    term_.col = -1;
}

void TerminalRenderer::DrawChanges(Writer& out, bool cleared) {
    ScrollList scrolls;
    const std::size_t count = cleared ? 0 : FindScrolls(scrolls);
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
    const uint8_t blankAttr = depth_ == ColourDepth::Monochrome ? MonoNormal : 0x00;
    for (std::size_t k = 0; k < count; ++k) {
        const Scroll& scroll = scrolls[k];
        const int lines = scroll.lines > 0 ? scroll.lines : -scroll.lines;
        trial_ = shown_;
        for (int r = scroll.top; r <= scroll.bottom; ++r) {
            const int from = scroll.lines > 0 ? r + lines : r - lines;
            uint8_t* row = trial_.data() + r * RowBytes;
            if (from < scroll.top || from > scroll.bottom) {
                for (int i = 0; i < RowBytes; i += 2) {
                    row[i] = Space;
                    row[i + 1] = blankAttr;
                }
            } else {
                std::memcpy(row, shown_.data() + from * RowBytes, RowBytes);
            }
        }
        const std::array<ScrollBy, 2> ways{linuxConsole_ ? ScrollBy::Lines : ScrollBy::Pan,
                                           ScrollBy::Index};
        const std::size_t wayCount = lines == 1 ? 2 : 1;  // an index moves one line
        for (std::size_t w = 0; w < wayCount; ++w) {
            scratch_.clear();
            TermState state = term_;
            {
                Writer variant(scratch_);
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

// The best moves of whole rows from shown_ to next_, best first: for each distance, each
// run of rows that the move puts in place, scored by the rows it spares from drawing less
// the unchanged rows that the lines moved in would wipe. Returns how many were found.
std::size_t TerminalRenderer::FindScrolls(ScrollList& scrolls) const {
    std::array<uint64_t, ScreenRows> want{};
    std::array<uint64_t, ScreenRows> have{};
    std::array<bool, ScreenRows> same{};
    std::array<bool, ScreenRows> blank{};
    const uint8_t blankAttr = depth_ == ColourDepth::Monochrome ? MonoNormal : 0x00;
    int changedRows = 0;
    for (int r = 0; r < ScreenRows; ++r) {
        const uint8_t* t = next_.data() + r * RowBytes;
        const uint8_t* s = shown_.data() + r * RowBytes;
        same[r] = std::memcmp(t, s, RowBytes) == 0;
        changedRows += same[r] ? 0 : 1;
        want[r] = RowHash(t);
        have[r] = RowHash(s);
        bool empty = true;
        for (int i = 0; i < RowBytes && empty; i += 2)
            empty = t[i] == Space && t[i + 1] == blankAttr;
        blank[r] = empty;
    }
    if (changedRows < 2) return 0;
    const auto rowsEqual = [&](int targetRow, int shownRow) {
        return want[targetRow] == have[shownRow] &&
               std::memcmp(next_.data() + targetRow * RowBytes, shown_.data() + shownRow * RowBytes,
                           RowBytes) == 0;
    };
    // The distances worth trying: those that bring some changed, non-blank row into place.
    // shift > 0: the content moves up, target row r showing what row r + shift shows now.
    std::array<bool, 2 * ScreenRows> tryShift{};
    bool any = false;
    for (int r = 0; r < ScreenRows; ++r) {
        if (same[r] || blank[r]) continue;
        for (int from = 0; from < ScreenRows; ++from) {
            if (from != r && rowsEqual(r, from)) {
                tryShift[from - r + ScreenRows] = true;
                any = true;
            }
        }
    }
    if (!any) return 0;
    std::size_t count = 0;
    for (int shift = 1 - ScreenRows; shift < ScreenRows; ++shift) {
        if (!tryShift[shift + ScreenRows]) continue;
        const int k = shift > 0 ? shift : -shift;
        const int direction = shift > 0 ? 1 : -1;
        int runStart = -1;
        for (int r = 0; r <= ScreenRows; ++r) {
            const int from = r + shift;
            const bool match =
                r < ScreenRows && from >= 0 && from < ScreenRows && rowsEqual(r, from);
            if (match) {
                if (runStart < 0) runStart = r;
                continue;
            }
            if (runStart < 0) continue;
            const int runEnd = r - 1;
            int score = 0;
            for (int i = runStart; i <= runEnd; ++i) score += same[i] ? 0 : 1;
            // The rows the move brings in as blanks.
            const int inFirst = direction > 0 ? runEnd + 1 : runStart - k;
            const int inLast = direction > 0 ? runEnd + k : runStart - 1;
            for (int i = inFirst; i <= inLast; ++i) score -= same[i] && !blank[i] ? 1 : 0;
            // Into the list by score, after those of the same score.
            std::size_t at = count;
            while (at > 0 && scrolls[at - 1].score < score) --at;
            if (score > 0 && at < scrolls.size()) {
                for (std::size_t i = std::min(count, scrolls.size() - 1); i > at; --i) {
                    scrolls[i] = scrolls[i - 1];
                }
                scrolls[at] = {std::min(inFirst, runStart), std::max(inLast, runEnd), shift, score};
                count = std::min(count + 1, scrolls.size());
            }
            runStart = -1;
        }
    }
    return count;
}

// Moves rows scroll.top to scroll.bottom inside a scroll region of just those rows, set
// first unless the terminal has it already. The lines brought in are erased in the pen's
// background, so the pen is made black first.
void TerminalRenderer::EmitScroll(const Scroll& scroll, ScrollBy by, TermState& term,
                                  Writer& out) const {
    const int top = top_ + scroll.top;
    const int bottom = top_ + scroll.bottom;
    if (term.regionTop != top || term.regionBottom != bottom) {
        Sequence region;
        region.Add("\x1b[").Add(top + 1).Add(";").Add(bottom + 1).Add("r");
        out += region.View();
        term.regionTop = top;
        term.regionBottom = bottom;
        // Setting the region homes the cursor on most terminals, not on all.
        term.row = -1;
        term.col = -1;
    }
    SetPen(term, Space, depth_ == ColourDepth::Monochrome ? MonoNormal : 0x00, out);
    const bool up = scroll.lines > 0;
    const int lines = up ? scroll.lines : -scroll.lines;
    Sequence move;
    switch (by) {
        case ScrollBy::Pan:  // SU, SD: the cursor stays where it is
            move.Csi(lines, up ? 'S' : 'T');
            out += move.View();
            break;
        case ScrollBy::Index:  // at the edge the region scrolls; the cursor stays there
            MoveToRow(term, up ? bottom : top, out);
            for (int i = 0; i < lines; ++i) out += up ? "\033D" : "\033M";
            break;
        case ScrollBy::Lines:
            MoveToRow(term, top, out);
            move.Csi(lines, up ? 'M' : 'L');
            out += move.View();
            // Some terminals take the cursor to the first column, others leave it.
            if (term.col != 0) term.col = -1;
            break;
    }
}

// Draws the cells where target differs from shown, row by row. Between two changed cells
// of a row the unchanged ones are written again when that is shorter than a cursor move.
void TerminalRenderer::EmitDiff(const Cells& target, const Cells& shown, TermState& term,
                                Writer& out) const {
    for (int r = 0; r < ScreenRows; ++r) {
        const uint8_t* t = target.data() + r * RowBytes;
        const uint8_t* s = shown.data() + r * RowBytes;
        if (std::memcmp(t, s, RowBytes) == 0) continue;
        const int row = top_ + r;
        // Where the row ends in blanks that an erase to the end of the line can make: the
        // erase reaches the terminal's right edge, so the margin there must be black too.
        int blankFrom = ScreenColumns;
        const uint8_t tailAttr = t[RowBytes - 1];
        const bool erasable = t[RowBytes - 2] == Space &&
                              (depth_ == ColourDepth::Monochrome
                                   ? tailAttr == MonoNormal
                                   : (tailAttr == 0 || left_ + ScreenColumns == columns_));
        while (erasable && blankFrom > 0 && t[blankFrom * 2 - 2] == Space &&
               t[blankFrom * 2 - 1] == tailAttr) {
            --blankFrom;
        }
        bool tailChecked = false;
        for (int c = 0; c < ScreenColumns; ++c) {
            const int i = c * 2;
            if (t[i] == s[i] && t[i + 1] == s[i + 1]) continue;
            const int col = left_ + c;
            if (c >= blankFrom && !tailChecked) {
                tailChecked = true;
                int changed = 0;
                for (int k = c; k < ScreenColumns; ++k) {
                    changed += t[k * 2] != s[k * 2] || t[k * 2 + 1] != s[k * 2 + 1];
                }
                if (changed > 3) {  // more than the erase costs
                    MoveTo(term, row, col, out);
                    SetPen(term, Space, tailAttr, out);
                    out += "\x1b[K";
                    break;
                }
            }
            if (term.row != row || term.col != col) {
                if (term.row == row && term.col >= left_ && term.col < col &&
                    GapFits(term, t, term.col - left_, c, BestMove(term, row, col).bytes)) {
                    // The unchanged cells between are written again: shorter than a move.
                    for (int g = term.col - left_; g < c; ++g) out.Glyph(t[g * 2]);
                    term.col = col;
                } else {
                    MoveTo(term, row, col, out);
                }
            }
            // A run of blanks that an erase of characters makes in fewer bytes than
            // writing them; the cursor stays at its start.
            if (const int erase = EraseLength(t, s, c); erase > 0) {
                SetPen(term, Space, t[i + 1], out);
                Sequence ech;
                ech.Csi(erase, 'X');
                out += ech.View();
                c += erase - 1;
                continue;
            }
            // This cell, and the changed cells after it that the same pen draws.
            SetPen(term, t[i], t[i + 1], out);
            const bool mono = depth_ == ColourDepth::Monochrome;
            const int fg = term.fg;
            const int bg = term.bg;
            const uint8_t pen = term.mono;
            // A cell of the first one's attribute fits the pen, unless that one was a space,
            // for which the pen's foreground (or bold) was left as it was.
            const int runAttr = t[i] != Space ? t[i + 1] : -1;
            // And a blank the pen draws (in colour a space of its background).
            const int blankAttr = mono
                                      ? ((pen & (PenUnderline | PenReverse)) == 0 ? MonoNormal : -1)
                                      : (bg >= 0 ? bg << 4 : -1);
            char* p = out.Reserve(4 * ScreenColumns);
            int end = c;
            do {
                std::memcpy(p, Glyphs[t[end * 2]].bytes.data(), 4);
                p += Glyphs[t[end * 2]].size;
                ++end;
            } while (end < blankFrom &&
                     (t[end * 2 + 1] == runAttr ||
                      (t[end * 2 + 1] == blankAttr && t[end * 2] == Space) ||
                      Fits(mono, fg, bg, pen, t[end * 2], t[end * 2 + 1])) &&
                     (std::memcmp(t + end * 2, s + end * 2, 2) != 0 ||
                      ShortGap(t, s, end, blankFrom, mono, fg, bg, pen)) &&
                     EraseLength(t, s, end) == 0);
            out.Commit(p);
            // Without autowrap the cursor stays on the last column; some terminals then
            // hold a pending wrap. Either way the next move is made absolute.
            term.col = left_ + end < columns_ ? left_ + end : -1;
            c = end - 1;
        }
    }
}

// How many cells from a changed blank at column c an erase of characters (ECH) is to
// make, or 0 when writing them is no longer: a run of one blank look that the terminal's
// erase gives (in colour any background, as with bce; in monochrome the plain blank), up
// to its last changed cell, counted with the move to the row's next changed cell.
int TerminalRenderer::EraseLength(const uint8_t* t, const uint8_t* s, int c) const {
    const uint8_t attr = t[c * 2 + 1];
    if (t[c * 2] != Space || (depth_ == ColourDepth::Monochrome && attr != MonoNormal)) return 0;
    const auto same = [&](int k) { return t[k * 2] == s[k * 2] && t[k * 2 + 1] == s[k * 2 + 1]; };
    if (same(c)) return 0;
    int end = c + 1;
    while (end < ScreenColumns && t[end * 2] == Space && t[end * 2 + 1] == attr) ++end;
    int last = end - 1;
    while (last > c && same(last)) --last;
    const int length = last + 1 - c;
    if (length <= 3) return 0;  // an erase takes at least three bytes
    int next = last + 1;
    while (next < ScreenColumns && same(next)) ++next;
    int eraseBytes = CsiBytes(length);
    int writeBytes = length;
    if (next < ScreenColumns) {
        const auto hop = [&](int from) {
            return std::min(CsiBytes(next - from), CsiBytes(left_ + next + 1));
        };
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
        gapBytes += Glyphs[row[g * 2]].size;
        if (gapBytes > bytes || !PenFits(term, row[g * 2], row[g * 2 + 1])) return false;
    }
    return true;
}

// The shortest of the sequences that get the cursor from where it is to (row, col). A
// move down or up, an index and NEL are taken only where the scroll region's margins
// neither stop them nor turn them into a scroll: CUD stops at the bottom margin from any
// row not below it, CUU at the top margin from any row not above it, and an index or NEL
// on the margin's row scrolls.
TerminalRenderer::Move TerminalRenderer::BestMove(const TermState& term, int row, int col) {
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

void TerminalRenderer::MoveTo(TermState& term, int row, int col, Writer& out) const {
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

// To `row`, in whichever column is cheapest: the cursor's own or the first.
void TerminalRenderer::MoveToRow(TermState& term, int row, Writer& out) const {
    if (term.row == row) return;
    const Move home = BestMove(term, row, 0);
    if (term.col > 0 && BestMove(term, row, term.col).bytes < home.bytes) {
        MoveTo(term, row, term.col, out);
    } else {
        MoveTo(term, row, 0, out);
    }
}

bool TerminalRenderer::PenFits(const TermState& term, uint8_t glyph, uint8_t attr) const {
    return Fits(depth_ == ColourDepth::Monochrome, term.fg, term.bg, term.mono, glyph, attr);
}

// Brings the pen to what a cell needs, changing only what differs: in colour the
// foreground (not needed for a space) and background; in monochrome bold, underline and
// reverse, by their own on and off codes or by a reset, whichever is shorter.
void TerminalRenderer::SetPen(TermState& term, uint8_t glyph, uint8_t attr, Writer& out) const {
    if (PenFits(term, glyph, attr)) return;
    Sequence params;
    if (depth_ != ColourDepth::Monochrome) {
        const int fg = attr & 15;
        const int bg = attr >> 4 & 7;
        if (glyph != Space && term.fg != fg) {
            AddColour(params, depth_, fg, false);
            term.fg = static_cast<int8_t>(fg);
        }
        if (term.bg != bg) {
            AddColour(params, depth_, bg, true);
            term.bg = static_cast<int8_t>(bg);
        }
    } else {
        const uint8_t underline =
            (attr == MonoUnderline || attr == MonoBrightUnderline) ? PenUnderline : 0;
        const uint8_t reverse = attr == MonoReverse ? PenReverse : 0;
        const bool boldMatters = glyph != Space || underline != 0 || reverse != 0;
        const uint8_t bold = (attr == MonoBright || attr == MonoBrightUnderline) ? PenBold : 0;
        const uint8_t want =
            static_cast<uint8_t>(underline | reverse | (boldMatters ? bold : term.mono & PenBold));
        Sequence changes;
        if ((want ^ term.mono) & PenBold) changes.Param((want & PenBold) ? "1" : "22");
        if ((want ^ term.mono) & PenUnderline) changes.Param(underline ? "4" : "24");
        if ((want ^ term.mono) & PenReverse) changes.Param(reverse ? "7" : "27");
        // A reset, then only what is wanted (bold only where it shows).
        const auto resetWant = static_cast<uint8_t>(underline | reverse | (boldMatters ? bold : 0));
        Sequence reset;
        reset.Param("0");
        if (resetWant & PenBold) reset.Param("1");
        if (resetWant & PenUnderline) reset.Param("4");
        if (resetWant & PenReverse) reset.Param("7");
        if (reset.size < changes.size) {
            params = reset;
            term.mono = resetWant;
        } else {
            params = changes;
            term.mono = want;
        }
    }
    if (params.size == 0) return;
    out += "\x1b[";
    out += params.View();
    out += 'm';
}

}  // namespace qm::terminal
