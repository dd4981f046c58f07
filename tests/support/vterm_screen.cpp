// The libvterm terminal the tests and benchmarks read screens from.
#include "support/vterm_screen.h"

#include <vterm.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace qm::test {
namespace {

// Only one of `index` and `rgb` is written; the other keeps the caller's value. The default flag
// is read separately, so a default colour still fills one of them.
void ReadColour(const VTermColor& colour, bool& isDefault, bool& indexed, int& index, uint32_t& rgb,
                bool background) {
    isDefault =
        background ? VTERM_COLOR_IS_DEFAULT_BG(&colour) : VTERM_COLOR_IS_DEFAULT_FG(&colour);
    indexed = VTERM_COLOR_IS_INDEXED(&colour);
    if (indexed) {
        index = colour.indexed.idx;
    } else {
        // Packed as 0xRRGGBB: red 255, green 128, blue 0 give 0xFF8000.
        rgb = static_cast<uint32_t>(colour.rgb.red) << 16 |
              static_cast<uint32_t>(colour.rgb.green) << 8 | colour.rgb.blue;
    }
}

// The conversion overwrites its argument, so `colour` is taken by value and the caller's cell
// keeps its palette index.
uint32_t Shown(VTermScreen* screen, VTermColor colour) {
    vterm_screen_convert_color_to_rgb(screen, &colour);
    return static_cast<uint32_t>(colour.rgb.red) << 16 |
           static_cast<uint32_t>(colour.rgb.green) << 8 | colour.rgb.blue;
}

}  // namespace

// libvterm calls these through plain C pointers, so they are static and find their object in
// `user`, the `this` given at registration. Being nested lets them reach the private members.
struct VtermScreen::Callbacks {
    static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<VtermScreen*>(user);
        switch (prop) {
            case VTERM_PROP_CURSORVISIBLE:
                self->cursorVisible_ = value->boolean != 0;
                break;
            case VTERM_PROP_ALTSCREEN:
                self->altScreen_ = value->boolean != 0;
                break;
            case VTERM_PROP_TITLE:
                self->title_ = value->string != nullptr ? value->string : "";
                break;
            default:
                break;
        }
        return 1;
    }
    static int Bell(void* user) {
        ++static_cast<VtermScreen*>(user)->bells_;
        return 1;
    }
    static void Output(const char* s, size_t len, void* user) {
        auto* self = static_cast<VtermScreen*>(user);
        // A reply goes to the sink or to `replies_`, not both. Answers to a query arrive here
        // while Feed is still running.
        if (self->replySink_) {
            self->replySink_(std::string_view(s, len));
        } else {
            self->replies_.append(s, len);
        }
    }
};

// Affects bytes fed from now on; the constructor starts with UTF-8 on.
void VtermScreen::SetUtf8(bool utf8) {
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
}

// libvterm keeps `this` for its callbacks, so the object must stay at the same address while `vt_`
// lives.
VtermScreen::VtermScreen(int columns, int rows, Wrap wrap)
    : columns_(columns), rows_(rows), vt_(vterm_new(rows, columns)) {
    if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &Callbacks::Output, this);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer to this table instead of copying it, so it must outlive every
    // screen.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks cb{};
        cb.settermprop = &Callbacks::SetTermProp;
        cb.bell = &Callbacks::Bell;
        return cb;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // Without this libvterm has no second buffer and ignores a switch to the alternate screen.
    vterm_screen_enable_altscreen(screen_, 1);
    // Comes after the callbacks are set, so the initial cursor visibility reaches them, and before
    // the wrap mode, which a reset turns back on.
    vterm_screen_reset(screen_, 1);
    if (wrap == Wrap::Off) Feed("\x1b[?7l");
}

// `screen_` belongs to `vt_` and is freed with it.
VtermScreen::~VtermScreen() {
    vterm_free(vt_);
}

// The parser's state lives in `vt_`, so a sequence may be split between calls.
void VtermScreen::Feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

// libvterm takes rows first. `columns_` must follow the new size because Text clips to it.
void VtermScreen::Resize(int columns, int rows) {
    vterm_set_size(vt_, rows, columns);
    vterm_screen_flush_damage(screen_);
    columns_ = columns;
    rows_ = rows;
}

TermCell VtermScreen::At(int row, int col) const {
    VTermScreenCell cell{};
    if (vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell) == 0) {
        throw std::out_of_range("cell outside the terminal");
    }
    TermCell out;
    // An empty cell reads as a space; only the first code point is kept, without combining marks.
    out.ch = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    ReadColour(cell.fg, out.fgDefault, out.fgIndexed, out.fgIndex, out.fgRgb, false);
    ReadColour(cell.bg, out.bgDefault, out.bgIndexed, out.bgIndex, out.bgRgb, true);
    out.fgShown = Shown(screen_, cell.fg);
    out.bgShown = Shown(screen_, cell.bg);
    out.bold = cell.attrs.bold != 0;
    out.underline = cell.attrs.underline != 0;
    out.reverse = cell.attrs.reverse != 0;
    out.blink = cell.attrs.blink != 0;
    return out;
}

// A negative width reads to the end of the line. With 80 columns, col 75 and width 10 stop at 80,
// giving five cells. A row outside the grid reads as spaces, where At throws.
std::string VtermScreen::Text(int row, int col, int width) const {
    std::string text;
    const int end = width < 0 ? columns_ : std::min(columns_, col + width);
    for (int c = std::max(col, 0); c < end; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, c}, &cell);
        if (cell.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide glyph
        if (cell.chars[0] == 0) {
            text += ' ';
            continue;
        }
        // Combining marks follow their base character, up to the first zero.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
            AppendUtf8(text, cell.chars[i]);
    }
    return text;
}

int VtermScreen::CursorRow() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row;
}

int VtermScreen::CursorCol() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col;
}

// U+20AC takes the three-byte branch and becomes E2 82 AC. No value is rejected here, so Text
// skips the wide-glyph marker before calling.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Utf8(char32_t c) {
    std::string s;
    AppendUtf8(s, c);
    return s;
}

}  // namespace qm::test
