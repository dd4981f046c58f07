// Text memory as pixels: the 80x25 cells drawn with the 8x16 font in the PC's sixteen
// colours into a 640x400 RGBA frame, with blinking cells and the hardware cursor as the
// PC's display shows them (platform/display.h), and the same screen as 25 rows of text.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/machine.h"
#include "web/cp437_font.h"

namespace qm::web {

inline constexpr int FrameWidth = platform::ScreenColumns * GlyphWidth;  // 640
inline constexpr int FrameHeight = platform::ScreenRows * GlyphHeight;   // 400

// A rectangle of the frame in pixels; empty when nothing changed.
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Empty() const { return width == 0 || height == 0; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// What a frame shows beside text memory: the two blink phases.
struct BlinkPhase {
    bool text = true;    // blinking cells show their character
    bool cursor = true;  // the cursor's lines are lit
};

class ScreenPainter {
  public:
    // Paints the cells that look different from the last frame (all of them the first
    // time) and returns the rectangle that holds them.
    Rect Paint(std::span<const uint8_t, platform::ScreenBytes> page,
               const platform::CursorState& cursor, BlinkPhase phase);
    // Forgets what was painted: the next Paint draws every cell.
    void Invalidate() { valid_ = false; }

    // The frame, FrameWidth x FrameHeight pixels of R, G, B, A bytes, rows top to bottom.
    std::span<const uint8_t> Pixels() const;
    // The colour of one pixel as 0xRRGGBB.
    uint32_t PixelAt(int x, int y) const;

  private:
    // A cell as it looks: character, colours and the cursor rows lit in it.
    struct Look {
        uint8_t character = 0;
        uint8_t foreground = 0;
        uint8_t background = 0;
        uint8_t cursorFirst = 0xFF;  // 0xFF: no cursor in this cell
        uint8_t cursorLast = 0;
        friend bool operator==(const Look&, const Look&) = default;
    };
    void DrawCell(int column, int row, const Look& look);

    std::array<uint32_t, FrameWidth * FrameHeight> pixels_{};
    std::array<Look, platform::ScreenColumns * platform::ScreenRows> shown_{};
    bool valid_ = false;
};

// The screen as text: 25 rows of 80 characters in UTF-8, each ended by a line feed.
class ScreenText {
  public:
    static constexpr std::size_t Room = platform::ScreenRows * (platform::ScreenColumns * 3 + 1);
    std::string_view Update(std::span<const uint8_t, platform::ScreenBytes> page);
    std::string_view view() const { return {text_.data(), length_}; }

  private:
    std::array<char, Room> text_{};
    std::size_t length_ = 0;
};

}  // namespace qm::web
