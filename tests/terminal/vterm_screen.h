// A real terminal emulator (libvterm) to replay renderer output into, read back cell by
// cell: what a user's terminal would show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace qm::test {

struct TermCell {
    char32_t ch = U' ';     // an empty cell reads as a space
    bool fgDefault = true;  // the terminal's own colours
    bool bgDefault = true;
    bool fgIndexed = false;  // palette index (else 24-bit)
    bool bgIndexed = false;
    int fgIndex = -1;
    int bgIndex = -1;
    uint32_t fgRgb = 0;  // 0xRRGGBB when not indexed
    uint32_t bgRgb = 0;
    bool bold = false;
    bool underline = false;
    bool reverse = false;
    bool blink = false;
};

class VtermScreen {
  public:
    // A terminal of that size, with autowrap off as the terminal host leaves it.
    VtermScreen(int columns, int rows);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void Feed(std::string_view bytes);
    // The terminal's window resized, as a user drags it: libvterm keeps what it can.
    void Resize(int columns, int rows);
    TermCell At(int row, int col) const;
    // Row `row` as UTF-8 text, trailing spaces kept.
    std::string Text(int row) const;
    bool CursorVisible() const { return cursorVisible_; }
    int CursorRow() const;
    int CursorCol() const;
    int columns() const { return columns_; }
    int rows() const { return rows_; }

  private:
    int columns_;
    int rows_;
    VTerm* vt_;
    VTermScreen* screen_;
    bool cursorVisible_ = true;
};

// UTF-8 of one code point.
std::string Utf8(char32_t c);

}  // namespace qm::test
