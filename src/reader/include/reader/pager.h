// The pager: 24 lines of the loaded article at a time, with a help line and a
// Begin/End/More indicator, moved by line, by 23-line page or to either end.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "reader/line_store.h"

namespace qm::reader {

inline constexpr int16_t PageRows = 24;
inline constexpr int16_t PageStep = 23;
inline constexpr std::string_view PagerHelp =
    " \x18-Up  \x19-Down  PgUp  PgDn  Home-Top  End-Bottom  Esc-Return to menu ";
static_assert(PagerHelp.size() == 68);

// Returns on Esc, with 27 in LastKey; the last page stays on the screen.
void Pager(console::Console& console, const LineStore& store);
// Rows 1-24 from store line `top`; a row past the article shows as an empty line.
void DrawPage(console::Console& console, const LineStore& store, int16_t top);

enum class PageMove : uint8_t { Moved, CannotAct, Ignored };
// The pager's move table: the new top line for `key` over an article of `count` lines.
PageMove MovePage(int16_t& topLine, console::KeyCode key, int16_t count);

}  // namespace qm::reader
