// The terminal's replies to the host's own queries, read apart from keys: primary device
// attributes (DA1), the synchronized-update mode (DECRPM), the rendition kept (DECRQSS),
// the keyboard protocol's flags, and, while one is due, a cursor position report; and
// palette colours (OSC 4). The key decoder hands each whole sequence here first; the host
// asks what came.
#pragma once

#include <cstdint>
#include <string_view>

#include "terminal/control_sequence.h"
#include "terminal/terminal_caps.h"

namespace qm::terminal {

// The kinds of reply, as bits.
namespace reply {
inline constexpr uint32_t SyncUpdate = 1u << 0;         // DECRPM: ?2026 is known
inline constexpr uint32_t PrimaryAttributes = 1u << 1;  // DA1: every query before it answered
inline constexpr uint32_t KeyboardProtocol = 1u << 2;   // CSI ? flags u: the protocol is spoken
inline constexpr uint32_t Colours = 1u << 3;            // DECRQSS of SGR: Colours()
inline constexpr uint32_t CursorPosition = 1u << 4;     // CSI row;column R: Cursor()
inline constexpr uint32_t PaletteColour = 1u << 5;      // OSC 4;index;rgb:...: Palette()
}  // namespace reply

// A cursor position report: 1-based, as the terminal counts.
struct CursorReport {
    uint16_t row = 0;
    uint16_t column = 0;
};

// A palette entry as the terminal gave it: each component with its own number of hex
// digits (1-4), so that it can be set back exactly as it was.
struct PaletteEntry {
    uint8_t index = 0;
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    uint8_t digits = 4;
};

class TerminalReplies {
  public:
    // Queries have gone out whose replies are now due (reply:: bits). A cursor position
    // report is read as one only while it is due: CSI 1;2 R is also Shift+F3.
    void Expect(uint32_t kinds) { due_ |= kinds; }
    // The replies still due. The primary attributes reply comes last: once it is in,
    // nothing asked before it is due any more.
    uint32_t Due() const { return due_; }

    // A whole CSI sequence: true when it is a reply, which is then no key. `cut`: only its
    // start was kept (it was longer than any key), which only a DA1 reply may be.
    bool ReadCsi(const Parameters& p, uint8_t final, bool cut = false);
    // The content of a device control string (`introducer` 'P') or operating system
    // command (']'), between its introducer and its terminator: true when it is a reply.
    bool ReadString(uint8_t introducer, std::string_view content);

    // The replies read since the last call, as reply:: bits.
    uint32_t Take();
    // What the last reply of each kind said.
    ColourDepth Colours() const { return colours_; }
    CursorReport Cursor() const { return cursor_; }
    PaletteEntry Palette() const { return palette_; }

  private:
    void Got(uint32_t kind);

    uint32_t due_ = 0;
    uint32_t taken_ = 0;
    ColourDepth colours_ = ColourDepth::Ansi16;
    CursorReport cursor_{};
    PaletteEntry palette_{};
};

// `OSC 4;index;rgb:r/g/b`'s content ("4;3;rgb:aaaa/5555/0000"): true with `entry` set
// when it is a palette colour in that form.
bool ParsePaletteReply(std::string_view content, PaletteEntry& entry);

}  // namespace qm::terminal
