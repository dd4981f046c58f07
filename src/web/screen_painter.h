// Text memory as pixels: the 80x25 cells drawn with the 8x16 font in the PC's sixteen
// colours into a 640x400 RGBA frame, with blinking cells and the hardware cursor, and
// the same screen as 25 rows of Unicode text.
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
inline constexpr int BlinkHalfPeriodMs = 267;        // 16 of the PC's 60 Hz frames on, 16 off
inline constexpr int CursorBlinkHalfPeriodMs = 133;  // the cursor blinks twice as fast

// The PC's sixteen text colours as 0xRRGGBB, by colour number.
inline constexpr std::array<uint32_t, 16> PcPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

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

    // True when some cell of the page blinks (attribute bit 7).
    static bool HasBlink(std::span<const uint8_t, platform::ScreenBytes> page);
    // The pixel rows (0-15) the cursor lights for the shape set through the video service,
    // as a VGA shows a shape given in the colour adapter's 8-line terms; false when hidden.
    static bool CursorRows(const platform::CursorState& cursor, int& first, int& last);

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
