// The screen writer: adapter detection, stores into text memory, frames, panels and text.
#include "console/screen_writer.h"

#include <array>
#include <charconv>

#include "console/screen_vocabulary.h"

namespace qm::console {

using platform::Registers;

FramePieces FrameStyle(int style) {
    static constexpr std::array<FramePieces, 5> styles{{
        {' ', ' ', ' ', ' ', ' ', ' '},
        {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},  // ┌ ┐ └ ┘ ─ │
        {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},  // ╔ ╗ ╚ ╝ ═ ║
        {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},  // ╓ ╖ ╙ ╜ ─ ║
        {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},  // ╒ ╕ ╘ ╛ ═ │
    }};
    // Styles 0 to 4 index the table. Another number is cut to its low byte and used for all six
    // pieces, so 42 draws the whole frame in asterisks.
    if (style >= 0 && style < static_cast<int>(styles.size())) return styles[style];
    const auto c = static_cast<uint8_t>(style);
    return {c, c, c, c, c, c};
}

ScreenText Replicate(uint8_t count, char ch) {
    if (count > 80) count = 1;  // an overlong run degrades to one copy, not to 80
    ScreenText run;
    for (uint8_t i = 0; i < count; ++i) run.Append(ch);
    return run;
}

ShortString<11> NumberText(int32_t n) {
    // The longest value, -2147483648, takes 11 characters, so the conversion always fits both this
    // buffer and the returned string.
    std::array<char, 12> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
    return ShortString<11>(std::string_view(digits.data(), end - digits.data()));
}

// Settles where PutString, PutChars and PutAttributes store and whether they wait for the retrace.
// Until it runs, the fields keep their defaults: the colour segment and no waiting.
void ScreenWriter::DetectAdapter() {
    Registers r{.ax = 0x0F00};
    machine_.Int10(r);
    // Video service 0Fh returns the current mode in AL, and mode 7 is monochrome text.
    if (r.Al() == 7) {
        VideoSegment = platform::MonoSegment;
        RetraceWait = 0;
    } else {
        VideoSegment = platform::ColourSegment;
        // The wait is switched on only for a colour adapter that answers none of the EGA and VGA
        // probes.
        RetraceWait = EgaVgaPresent() ? 0 : 1;
    }
    ActiveSegment = VideoSegment;
    PageOffset = 0;
}

// Tries three video services in turn and stops at the first that answers. The first two show
// success by returning their own function number in AL.
bool ScreenWriter::EgaVgaPresent() {
    Registers vga{.ax = 0x1C00, .cx = 0x0007};
    machine_.Int10(vga);
    if (vga.Al() == 0x1C) return true;
    Registers enable{.ax = 0x1200, .bx = 0x0032};
    machine_.Int10(enable);
    if (enable.Al() == 0x12) return true;
    // CX goes in as FFFFh, and a BIOS that knows this call overwrites it with switch and feature
    // bits. An unchanged CX therefore means no EGA.
    Registers ega{.ax = 0x1200, .bx = 0x0010, .cx = 0xFFFF};
    machine_.Int10(ega);
    return ega.cx != 0xFFFF;
}

uint16_t ScreenWriter::CellOffset(uint8_t col, uint8_t row) const {
    // A row is 80 cells of two bytes, counted from 1: column 1, row 1 gives 0 and column 80, row
    // 25 gives 24 * 160 + 158 = 3998, before PageOffset is added. Nothing is range-checked here.
    return static_cast<uint16_t>((row - 1) * 160 + (col - 1) * 2 + PageOffset);
}

void ScreenWriter::WaitForRetrace() {
    // Interrupts stay off from the first status read until the cell is stored (by the
    // caller, which enables them again).
    machine_.DisableInterrupts();
    for (;;) {
        const uint8_t status = machine_.In(platform::StatusPort);
        if (status & 0x08) return;    // vertical retrace: store at once
        if (status & 0x01) continue;  // a retrace already under way is not used
        // Bit 0 was clear, so the beam is drawing. Waiting for the bit to rise catches a retrace
        // at its very start, which leaves the most time for the store.
        while ((machine_.In(platform::StatusPort) & 0x01) == 0) {
        }
        return;
    }
}

// Text is neither clipped nor wrapped by column: what runs past column 80 continues in column 1 of
// the next row, because the cells are contiguous in memory.
void ScreenWriter::PutString(uint8_t col, uint8_t row, uint8_t attr, std::string_view text) {
    uint16_t offset = CellOffset(col, row);
    for (const char c : text) {
        if (RetraceWait == 1) WaitForRetrace();
        // The word is stored low byte first, so the character lands on the even address and the
        // attribute on the odd one after it.
        machine_.Store16(ActiveSegment, offset,
                         static_cast<uint16_t>(attr << 8 | static_cast<uint8_t>(c)));
        // Pairs with the disable in WaitForRetrace and must follow every waited store, or
        // interrupts would stay off.
        if (RetraceWait == 1) machine_.EnableInterrupts();
        offset = static_cast<uint16_t>(offset + 2);
    }
}

void ScreenWriter::PutChars(uint8_t col, uint8_t row, std::string_view text) {
    uint16_t offset = CellOffset(col, row);
    for (const char c : text) {
        if (RetraceWait == 1) WaitForRetrace();
        // A byte store with a step of two touches only the characters, so the colours already on
        // the screen remain.
        machine_.Store8(ActiveSegment, offset, static_cast<uint8_t>(c));
        if (RetraceWait == 1) machine_.EnableInterrupts();
        offset = static_cast<uint16_t>(offset + 2);
    }
}

void ScreenWriter::PutAttributes(uint8_t col, uint8_t row, uint8_t attr, uint16_t count) {
    // The attribute is the second byte of a cell, hence the 1 added; the characters stay as they
    // are.
    uint16_t offset = static_cast<uint16_t>(CellOffset(col, row) + 1);
    for (uint16_t i = 0; i < count; ++i) {
        if (RetraceWait == 1) WaitForRetrace();
        machine_.Store8(ActiveSegment, offset, attr);
        if (RetraceWait == 1) machine_.EnableInterrupts();
        offset = static_cast<uint16_t>(offset + 2);
    }
}

void ScreenWriter::ClearRegion(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t fg,
                               int16_t bg) {
    if (right > 80) right = 80;
    const uint8_t attr = Attribute(fg, bg);
    if (top > bottom) return;
    // Both edges are inclusive: left 5 and right 10 give 6 blanks.
    const auto run = Replicate(static_cast<uint8_t>(right - left + 1), ' ');
    // An int counter, so that a bottom of 32767 ends the loop.
    for (int row = top; row <= bottom; ++row) {
        PutString(static_cast<uint8_t>(left), static_cast<uint8_t>(row), attr, run);
    }
}

void ScreenWriter::DrawBox(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t fg,
                           int16_t bg, int16_t style) {
    const FramePieces p = FrameStyle(style);
    const uint8_t attr = Attribute(fg, bg);
    // The horizontal run leaves out both corners, so a box from column 1 to 80 needs 78 pieces.
    const auto edge =
        Replicate(static_cast<uint8_t>(right - left - 1), static_cast<char>(p.horizontal));
    auto put = [&](int col, int row, std::string_view text) {
        PutString(static_cast<uint8_t>(col), static_cast<uint8_t>(row), attr, text);
    };
    auto piece = [](const uint8_t& c) {
        return std::string_view(reinterpret_cast<const char*>(&c), 1);
    };
    put(left, top, piece(p.topLeft));
    put(left + 1, top, edge);
    put(right, top, piece(p.topRight));
    // In int, so that the rows between top and bottom are none when top is 32767.
    for (int row = top + 1; row <= bottom - 1; ++row) {
        put(left, row, piece(p.vertical));
        put(right, row, piece(p.vertical));
    }
    put(left, bottom, piece(p.bottomLeft));
    put(left + 1, bottom, edge);
    put(right, bottom, piece(p.bottomRight));
}

void ScreenWriter::DrawPanel(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t fg,
                             int16_t bg, int16_t style) {
    DrawBox(left, top, right, bottom, fg, bg, style);
    // The cleared area lies one cell inside the frame and so leaves it intact. In a panel of two
    // rows the inner top exceeds the inner bottom, and ClearRegion returns without drawing.
    ClearRegion(static_cast<int16_t>(left + 1), static_cast<int16_t>(top + 1),
                static_cast<int16_t>(right - 1), static_cast<int16_t>(bottom - 1), fg, bg);
}

void ScreenWriter::WriteAt(int16_t col, int16_t row, int16_t fg, int16_t bg,
                           std::string_view text) {
    const ScreenText cut(text);
    PutString(static_cast<uint8_t>(col), static_cast<uint8_t>(row), Attribute(fg, bg), cut);
}

void ScreenWriter::WriteCentered(int16_t row, int16_t fg, int16_t bg, std::string_view text) {
    const ScreenText cut(text);
    // Half the length is rounded down: 10 characters start at column 35 and end at 44, and 11 also
    // start at 35 but end at 45.
    const auto column = static_cast<int16_t>(40 - static_cast<int16_t>(cut.size()) / 2);
    PutString(static_cast<uint8_t>(column), static_cast<uint8_t>(row), Attribute(fg, bg), cut);
}

}  // namespace qm::console
