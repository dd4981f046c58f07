// The program's own text-screen writer: stores characters and attributes straight into
// the adapter's text memory, timing each store to the horizontal retrace on a plain colour
// adapter, and builds runs, cleared regions, frames, panels and plain and centred text on
// the one primitive PutString.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/short_string.h"
#include "platform/machine.h"

namespace qm::console {

using ScreenText = ShortString<80>;  // text handed to WriteAt and WriteCentered

// The six pieces of a frame style: corners, then the horizontal and the vertical.
struct FramePieces {
    uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};
FramePieces FrameStyle(int style);

ScreenText Replicate(uint8_t count, char ch);
ShortString<11> NumberText(int32_t n);

class ScreenWriter {
  public:
    explicit ScreenWriter(platform::Machine& machine) : machine_(machine) {}

    void InitScreenWriter() { DetectAdapter(); }
    void DetectAdapter();
    bool EgaVgaPresent();

    uint16_t CellOffset(uint8_t col, uint8_t row) const;
    void PutString(uint8_t col, uint8_t row, uint8_t attr, std::string_view text);
    void PutChars(uint8_t col, uint8_t row, std::string_view text);
    void PutAttributes(uint8_t col, uint8_t row, uint8_t attr, uint16_t count);

    void ClearRegion(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t fg,
                     int16_t bg);
    void DrawBox(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t fg, int16_t bg,
                 int16_t style);
    void DrawPanel(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t fg, int16_t bg,
                   int16_t style);
    void WriteAt(int16_t col, int16_t row, int16_t fg, int16_t bg, std::string_view text);
    void WriteCentered(int16_t row, int16_t fg, int16_t bg, std::string_view text);

    uint16_t VideoSegment = platform::ColourSegment;
    uint16_t ActiveSegment = platform::ColourSegment;
    uint16_t PageOffset = 0;
    uint8_t RetraceWait = 0;

  private:
    void WaitForRetrace();
    platform::Machine& machine_;
};

}  // namespace qm::console
