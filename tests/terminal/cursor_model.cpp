/*
 * Plays terminal output through two cursor positions at once and reports the first place where the
 * result would depend on which terminal reads it. Replay cuts the bytes into CSI and ESC
 * sequences, controls and text, and hands the CSI ones to Csi. Steps that rely on the cursor ask
 * Need and steps that blank cells ask Erase, so a difference between the kinds stays quiet until
 * something relies on it. Cursor, region and pen last from one Replay to the next. After Forget or
 * Resize, output that uses the region needs DECSTBM first and then an absolute position, as
 * DECSTBM homes one kind only.
 */
#include "cursor_model.h"

#include <algorithm>

namespace qm::test {

// Both positions go back to -1, which Need refuses. The pen has no unknown state: it is taken as
// plain from here.
void CursorModel::Forget() {
    pos_ = {};
    top_ = bottom_ = -1;
    reverse_ = underline_ = false;
}

void CursorModel::Resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    Forget();
}

// Testing the first position for -1 is enough, since the second must equal it. Only when this
// holds do Row and Col speak for both kinds.
bool CursorModel::Known() const {
    return pos_[0].row >= 0 && pos_[0].col >= 0 && pos_[0].row == pos_[1].row &&
           pos_[0].col == pos_[1].col;
}

// Row and column are judged apart, so a sequence that sets one asks only for the other: CHA can
// mend a lost column as long as the row is agreed.
std::string CursorModel::Need(bool row, bool col, std::string_view what) const {
    const Pos& a = pos_[0];
    const Pos& b = pos_[1];
    if (row && (a.row < 0 || b.row < 0 || a.row != b.row)) {
        return std::string(what) + " on a row that depends on the terminal (" +
               std::to_string(a.row) + " or " + std::to_string(b.row) + ")";
    }
    if (col && (a.col < 0 || b.col < 0 || a.col != b.col)) {
        return std::string(what) + " in a column that depends on the terminal (" +
               std::to_string(a.col) + " or " + std::to_string(b.col) + ")";
    }
    return "";
}

std::string CursorModel::Erase(std::string_view what) const {
    if (!reverse_ && !underline_) return "";
    return std::string(what) + " with " + (reverse_ ? "reverse" : "underline") + " on";
}

void CursorModel::Sgr(const std::vector<int>& params) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        switch (params[i]) {
            case 0:
                reverse_ = underline_ = false;
                break;
            case 4:
                underline_ = true;
                break;
            case 24:
                underline_ = false;
                break;
            case 7:
                reverse_ = true;
                break;
            case 27:
                reverse_ = false;
                break;
            case 38:
            case 48:  // a colour's own numbers follow
                // Steps over the colour's numbers, or they would be read as attributes: in 38;5;7
                // the 7 would turn reverse on. The loop's own increment passes the last of them.
                if (i + 1 < params.size()) i += params[i + 1] == 5 ? 2 : params[i + 1] == 2 ? 4 : 0;
                break;
            default:
                break;
        }
    }
}

// With 25 rows and a region of rows 0 to 19, five down from row 18 gives 19 for kind A and 23 for
// kind B. From below the region both stop at the screen's last row.
void CursorModel::Down(Pos& p, bool stopAtMargin, int n) const {
    const int limit = stopAtMargin && p.row <= bottom_ ? bottom_ : rows_ - 1;
    p.row = std::min(p.row + n, limit);
}

void CursorModel::Up(Pos& p, bool stopAtMargin, int n) const {
    const int limit = stopAtMargin && p.row >= top_ ? top_ : 0;
    p.row = std::max(p.row - n, limit);
}

std::string CursorModel::Csi(char marker, const std::vector<int>& params, char final) {
    const auto param = [&](std::size_t i) { return i < params.size() ? params[i] : 0; };
    // A count left out or given as 0 means 1.
    const int n = std::max(1, param(0));
    const auto clampRow = [&](int r) { return std::clamp(r, 0, rows_ - 1); };
    const auto clampCol = [&](int c) { return std::clamp(c, 0, columns_ - 1); };
    // Modes, and the Linux console's cursor shape (in its civis and cnorm): no move.
    if (marker != 0) {
        return final == 'h' || final == 'l' || final == 'c' ? "" : "unexpected private sequence";
    }
    std::string why;
    switch (final) {
        case 'm':
            Sgr(params);
            return "";
        case 'J':
            return Erase("ED");
        case 'H':
            // Asks nothing of the old position, so this brings the two kinds together again
            // whatever came before.
            for (Pos& p : pos_) p = {clampRow(n - 1), clampCol(std::max(1, param(1)) - 1)};
            return "";
        case 'G':
            why = Need(true, false, "CHA");
            // Moved even when Need complained; Replay keeps the first reason, and the positions
            // follow on from the column asked for.
            for (Pos& p : pos_) p.col = clampCol(n - 1);
            return why;
        case 'd':
            why = Need(false, true, "VPA");
            for (Pos& p : pos_) p.row = clampRow(n - 1);
            return why;
        case 'C':
        case 'D':
            why = Need(true, true, final == 'C' ? "CUF" : "CUB");
            for (Pos& p : pos_) p.col = clampCol(p.col + (final == 'C' ? n : -n));
            return why;
        case 'A':
        case 'B':
            why = Need(true, true, final == 'B' ? "CUD" : "CUU");
            if (why.empty() && top_ < 0) why = "a relative move with the scroll region unknown";
            for (std::size_t k = 0; k < pos_.size(); ++k) {
                if (final == 'B') {
                    Down(pos_[k], k == 0, n);
                } else {
                    Up(pos_[k], k == 0, n);
                }
            }
            return why;
        case 'K':
        case 'X':
            why = Need(true, true, final == 'K' ? "EL" : "ECH");
            return why.empty() ? Erase(final == 'K' ? "EL" : "ECH") : why;
        case 'r':
            // Rows count from 1 in the sequence and from 0 here: 3;20 becomes 2 and 19. Without
            // numbers the region is the whole screen.
            top_ = std::max(1, param(0)) - 1;
            bottom_ = (param(1) == 0 ? rows_ : std::min(param(1), rows_)) - 1;
            pos_[0] = {0, 0};  // homes on kind A; kind B leaves the cursor
            return "";
        case 'S':
        case 'T':
            // The cursor neither matters nor moves here, but the blank rows scrolled in take the
            // pen.
            return top_ < 0 ? "a scroll with the region unknown" : Erase("SU or SD");
        case 'M':
        case 'L':
            why = Need(true, false, final == 'M' ? "DL" : "IL");
            if (why.empty() && (top_ < 0 || pos_[0].row < top_ || pos_[0].row > bottom_)) {
                why = "DL or IL outside the scroll region";
            }
            if (why.empty()) why = Erase("DL or IL");
            // Kind B keeps its column, so unless that was 0, text after this needs its column set
            // anew.
            pos_[0].col = 0;
            return why;
        default:
            return std::string("unexpected CSI ") + final;
    }
}

std::string CursorModel::Replay(std::string_view out) {
    std::string why;
    // An empty reason is no fault, so results of Need, Erase and Csi can be passed straight in.
    // The offset counts from the start of this call's bytes.
    const auto fail = [&](std::size_t at, const std::string& reason) {
        if (why.empty() && !reason.empty()) why = reason + " at byte " + std::to_string(at);
    };
    for (std::size_t i = 0; i < out.size();) {
        const auto b = static_cast<unsigned char>(out[i]);
        if (b == 0x1B && i + 1 < out.size() && out[i + 1] == '[') {
            std::size_t j = i + 2;
            char marker = 0;
            if (j < out.size() && out[j] == '?') marker = out[j++];
            // Starts with one zero, so omitted numbers read as 0: ";5" gives 0 and 5.
            std::vector<int> params{0};
            bool sub = false;  // in a parameter's sub-parameters (38:2::r:g:b), skipped
            while (j < out.size() &&
                   ((out[j] >= '0' && out[j] <= '9') || out[j] == ';' || out[j] == ':')) {
                if (out[j] == ':') {
                    sub = true;
                } else if (out[j] == ';') {
                    sub = false;
                    params.push_back(0);
                } else if (!sub) {
                    params.back() = params.back() * 10 + (out[j] - '0');
                }
                ++j;
            }
            // A sequence must lie whole within one call; nothing of a cut one is carried over to
            // the next.
            if (j == out.size()) {
                fail(i, "cut CSI");
                break;
            }
            fail(i, Csi(marker, params, out[j]));
            i = j + 1;
        } else if (b == 0x1B && i + 1 < out.size()) {
            const char final = out[i + 1];
            if (final == 'D' || final == 'E') {
                fail(i, Need(true, false, final == 'D' ? "IND" : "NEL"));
                if (top_ < 0) fail(i, "an index with the scroll region unknown");
                // Only on the region's bottom row does an index scroll and bring in a blank row;
                // elsewhere it just moves the cursor.
                if (pos_[0].row == bottom_) fail(i, Erase("a scroll by an index"));
                for (Pos& p : pos_) {
                    // An unknown row has to stay -1: counted up, it would be 0 on both kinds and
                    // pass for known.
                    if (p.row >= 0 && p.row != bottom_) p.row = std::min(p.row + 1, rows_ - 1);
                    if (final == 'E') p.col = 0;
                }
            } else if (final == 'M') {
                fail(i, Need(true, false, "RI"));
                if (top_ < 0) fail(i, "an index with the scroll region unknown");
                if (pos_[0].row == top_) fail(i, Erase("a scroll by an index"));
                for (Pos& p : pos_) {
                    if (p.row >= 0 && p.row != top_) p.row = std::max(p.row - 1, 0);
                }
            } else if ((final == '(' || final == ')') && i + 2 < out.size()) {
                // With the two bytes added below, this passes all three, as in ESC ( B.
                ++i;  // a character set designated: no move
            } else {
                fail(i, std::string("unexpected ESC ") + final);
            }
            i += 2;
        } else if (b == '\n') {
            // An index; where the terminal's driver adds a carriage return (kind B here)
            // the column is lost.
            fail(i, Need(true, false, "LF"));
            if (top_ < 0) fail(i, "an index with the scroll region unknown");
            if (pos_[0].row == bottom_) fail(i, Erase("a scroll by an index"));
            for (Pos& p : pos_) {
                if (p.row >= 0 && p.row != bottom_) p.row = std::min(p.row + 1, rows_ - 1);
            }
            pos_[1].col = 0;
            ++i;
        } else if (b == '\r') {
            // The column is now known on both kinds even if it was not before; the row is
            // untouched.
            for (Pos& p : pos_) p.col = 0;
            ++i;
        } else if (b == 0x0E || b == 0x0F) {
            ++i;  // SO, SI: a character set chosen
        } else if (b < 0x20) {
            // Backspace and tab end here as faults, and so does an ESC that is the last byte.
            fail(i, "C0 control " + std::to_string(b));
            ++i;
        } else {
            fail(i, Need(true, true, "text"));
            // A character counts as one column, its UTF-8 continuation bytes as none. At the last
            // column the position stays put: 79 remains 79 of 80.
            for (Pos& p : pos_) p.col = std::min(p.col + 1, columns_ - 1);
            ++i;
            while (i < out.size() && (static_cast<unsigned char>(out[i]) & 0xC0) == 0x80) ++i;
        }
    }
    return why;
}

}  // namespace qm::test
