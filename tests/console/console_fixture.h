// A headless PC with the console on it, and ways to look at its text memory: a region of
// the screen as text rows, and the bytes a write changed anywhere in the adapter memory.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "headless/headless_host.h"
#include "platform/cp437.h"

namespace qm::console::testing {

struct ConsolePc {
    explicit ConsolePc(platform::AdapterKind kind = platform::AdapterKind::Vga)
        : pc(kind), console(pc.machine) {
        console.writer.InitScreenWriter();
    }
    platform::Machine& m() { return pc.machine; }
    ScreenWriter& writer() { return console.writer; }
    TextConsole& text() { return console.text; }

    // Every visible cell becomes `c` in `attr`, written straight into memory, so that a
    // test sees which cells an operation touched.
    void Fill(char c = '.', uint8_t attr = 0x07) {
        const uint16_t segment = console.writer.VideoSegment;
        for (uint16_t at = 0; at < platform::ScreenBytes; at += 2) {
            pc.machine.Store16(segment, at, static_cast<uint16_t>(attr << 8 | uint8_t(c)));
        }
    }

    // Columns left..right of rows top..bottom, one string per row, as UTF-8.
    std::vector<std::string> Rows(int left, int top, int right, int bottom) const {
        std::vector<std::string> rows;
        for (int row = top; row <= bottom; ++row) {
            std::string text;
            for (int col = left; col <= right; ++col) {
                text += platform::Cp437ToUtf8(headless::CellChar(pc.machine, col, row));
            }
            rows.push_back(text);
        }
        return rows;
    }
    std::string Row(int row) const { return headless::RowText(pc.machine, row); }
    uint8_t Attr(int col, int row) const { return headless::CellAttr(pc.machine, col, row); }
    uint8_t Char(int col, int row) const { return headless::CellChar(pc.machine, col, row); }

    headless::HeadlessPc pc;
    Console console;
};

// All 64 KiB of one segment as the machine answers loads (FFh where nothing is backed).
inline std::vector<uint8_t> Snapshot(const platform::Machine& m, uint16_t segment) {
    std::vector<uint8_t> bytes(0x10000);
    for (uint32_t at = 0; at < 0x10000; ++at) bytes[at] = m.Load8(segment, uint16_t(at));
    return bytes;
}

// The bytes that differ between two snapshots, by offset.
inline std::map<uint16_t, uint8_t> Changes(const std::vector<uint8_t>& before,
                                           const std::vector<uint8_t>& after) {
    std::map<uint16_t, uint8_t> changed;
    for (uint32_t at = 0; at < 0x10000; ++at) {
        if (before[at] != after[at]) changed[uint16_t(at)] = after[at];
    }
    return changed;
}

// Offset of a cell in text memory; columns and rows 1-based.
constexpr uint16_t CellAt(int col, int row) {
    return uint16_t(((row - 1) * 80 + col - 1) * 2);
}

}  // namespace qm::console::testing
