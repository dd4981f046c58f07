// The cursor and scroll region as two kinds of terminal track them through renderer
// output, where terminals differ and libvterm alone cannot tell: kind A stops CUD and CUU
// at the scroll region's margins, takes the cursor to the first column on DL and IL and
// homes it on DECSTBM (as xterm and the VT420 do); kind B does none of these (the Linux
// console moves freely past margins and keeps the column on DL and IL). Output is sound
// when every sequence that depends on the cursor's position finds it known and the same
// on both, and when nothing is erased (or scrolled in) while the pen has reverse or
// underline on: some terminals give erased cells those, others only the pen's colours.
// A line feed is an index whose column kind B loses (a driver may send it as CR LF).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "support/terminal_controls.h"

namespace qm::test {

class CursorModel {
  public:
    CursorModel(int columns, int rows) : columns_(columns), rows_(rows) {}

    // Someone else wrote to the terminal, or it was resized: nothing is known.
    void Forget();
    void Resize(int columns, int rows);
    // Replays the bytes; returns why they depend on the kind of terminal, or "".
    std::string Replay(std::string_view out);
    // The cursor, when both kinds agree on it.
    bool Known() const;
    int Row() const { return pos_[0].row; }
    int Col() const { return pos_[0].col; }

  private:
    struct Pos {
        int row = -1;
        int col = -1;
    };
    std::string Csi(char marker, const std::vector<int>& params, char final);
    std::string Need(bool row, bool col, std::string_view what) const;
    std::string Erase(std::string_view what) const;
    void Sgr(const std::vector<int>& params);
    void Down(Pos& p, bool stopAtMargin, int n) const;
    void Up(Pos& p, bool stopAtMargin, int n) const;

    int columns_;
    int rows_;
    std::array<Pos, 2> pos_{};
    int top_ = -1;  // the region, rows from 0; -1 not known
    int bottom_ = -1;
    bool reverse_ = false;  // the pen's SGR 7 and 4
    bool underline_ = false;
};

}  // namespace qm::test
