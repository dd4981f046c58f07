// A real terminal emulator (libvterm) that output is fed into and read back cell by cell:
// what a user's terminal would show, and what it answers to the program's queries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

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
    // 0xRRGGBB as shown, palette entries looked up in libvterm's own palette (its 6x6x6
    // cube steps by 33h, not xterm's).
    uint32_t fgShown = 0;
    uint32_t bgShown = 0;
    bool bold = false;
    bool underline = false;
    bool reverse = false;
    bool blink = false;
};

enum class Wrap { Off, On };

class VtermScreen {
  public:
    // A terminal of that size. Autowrap is off unless asked for, as the terminal host
    // leaves it; the alternate screen is there for a program that asks for it.
    VtermScreen(int columns, int rows, Wrap wrap = Wrap::Off);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void Feed(std::string_view bytes);
    // Reads its input as UTF-8 (as at first), or as an 8-bit terminal does: each byte one
    // character, 80h-9Fh the C1 controls.
    void SetUtf8(bool utf8);
    // The terminal's window resized, as a user drags it: libvterm keeps what it can.
    void Resize(int columns, int rows);
    // Where the terminal's answers to queries go; without one they are kept for
    // TakeReplies().
    void OnReply(std::function<void(std::string_view)> sink) { replySink_ = std::move(sink); }
    std::string TakeReplies() { return std::exchange(replies_, {}); }

    // 0-based row and column.
    TermCell At(int row, int col) const;
    // Row `row` as UTF-8 text, trailing spaces kept, from column `col` on for `width`
    // columns (-1: to the end); the right half of a wide glyph is left out, combining
    // characters kept.
    std::string Text(int row, int col = 0, int width = -1) const;
    bool CursorVisible() const { return cursorVisible_; }
    bool AltScreen() const { return altScreen_; }
    const std::string& Title() const { return title_; }
    int Bells() const { return bells_; }
    int CursorRow() const;
    int CursorCol() const;
    int columns() const { return columns_; }
    int rows() const { return rows_; }

  private:
    struct Callbacks;  // libvterm's C callbacks
    friend struct Callbacks;

    int columns_;
    int rows_;
    VTerm* vt_;
    VTermScreen* screen_;
    bool cursorVisible_ = true;
    bool altScreen_ = false;
    std::string title_;
    int bells_ = 0;
    std::function<void(std::string_view)> replySink_;
    std::string replies_;
};

// UTF-8 of one code point.
std::string Utf8(char32_t c);
void AppendUtf8(std::string& out, char32_t c);

}  // namespace qm::test
