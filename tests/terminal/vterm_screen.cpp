/*
 * Replays terminal output into a libvterm instance and reads the resulting cells, text and cursor
 * back. The constructor sets up the terminal; after that bytes go in through Feed, and At turns
 * one libvterm cell into a plain TermCell. Text builds a row from At and Utf8. Cursor visibility
 * is not queried: a callback keeps it in a member while bytes are parsed.
 */
#include "vterm_screen.h"

#include <vterm.h>

#include <stdexcept>

namespace qm::test {
namespace {

// libvterm hands back as `user` the pointer given at registration, here cursorVisible_. Returning
// 1 tells it the property was accepted.
int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = value->boolean != 0;
    return 1;
}

// The entries are positional; settermprop is the fourth.
const VTermScreenCallbacks Callbacks = {
    nullptr, nullptr, nullptr, SetTermProp, nullptr, nullptr, nullptr, nullptr,
};

void ReadColour(const VTermColor& colour, bool& isDefault, bool& indexed, int& index, uint32_t& rgb,
                bool background) {
    isDefault =
        background ? VTERM_COLOR_IS_DEFAULT_BG(&colour) : VTERM_COLOR_IS_DEFAULT_FG(&colour);
    indexed = VTERM_COLOR_IS_INDEXED(&colour);
    if (indexed) {
        // Only one of index and rgb is written, so a 24-bit cell keeps TermCell's index of -1.
        index = colour.indexed.idx;
    } else {
        rgb = static_cast<uint32_t>(colour.rgb.red) << 16 |
              static_cast<uint32_t>(colour.rgb.green) << 8 | colour.rgb.blue;
    }
}

}  // namespace

VtermScreen::VtermScreen(int columns, int rows)
    : columns_(columns), rows_(rows), vt_(vterm_new(rows, columns)) {
    if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // Registered before the reset, so that the cursor state the reset announces reaches
    // cursorVisible_. libvterm keeps this address, so the object must not move.
    vterm_screen_set_callbacks(screen_, &Callbacks, &cursorVisible_);
    vterm_screen_reset(screen_, 1);
    Feed("\x1b[?7l");
}

VtermScreen::~VtermScreen() {
    // The screen belongs to vt_ and is freed with it.
    vterm_free(vt_);
}

void VtermScreen::Feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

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
    // Only the cell's first code point is kept; combining marks after it are dropped.
    out.ch = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    ReadColour(cell.fg, out.fgDefault, out.fgIndexed, out.fgIndex, out.fgRgb, false);
    ReadColour(cell.bg, out.bgDefault, out.bgIndexed, out.bgIndex, out.bgRgb, true);
    out.bold = cell.attrs.bold != 0;
    out.underline = cell.attrs.underline != 0;
    out.reverse = cell.attrs.reverse != 0;
    out.blink = cell.attrs.blink != 0;
    return out;
}

std::string VtermScreen::Text(int row) const {
    std::string text;
    for (int c = 0; c < columns_; ++c) text += Utf8(At(row, c).ch);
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

std::string Utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+2550 becomes E2 95 90: its top 4 bits, then 6 and 6.
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | c >> 18);
        s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

}  // namespace qm::test
