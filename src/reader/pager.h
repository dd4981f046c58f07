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
void DrawPage(console::Console& console, const LineStore& store, int16_t top);

}  // namespace qm::reader
