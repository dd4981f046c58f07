// The article selection menu: an issue's table of contents in a scrolling window of 13
// rows with a highlight bar; Enter reads the highlighted article in the pager.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/program.h"
#include "catalogue/issue_catalogue.h"

namespace qm::app {

inline constexpr int16_t ListWindowRows = 13;
inline constexpr std::string_view ArticleMenuFooter = " <Esc> Magazine Selection Menu ";

struct MenuCursor {
    int16_t top = 1;       // article on the window's first row; 1 <= top <= N - 12
    uint8_t row = 1;       // window row of the bar, 1-13
    uint8_t selected = 1;  // highlighted article, 1-N; row = selected - top + 1
};

// Runs the menu of one issue until Esc; returns with 0 in LastKey.
void ArticleMenu(Program& program, const catalogue::Issue& issue);
void DrawArticleList(Program& program, int16_t top, int16_t row, int16_t selected);
enum class MoveResult : uint8_t { Ignored, Moved, CannotAct };

// Applies a key to the cursor as the menu does. CannotAct (the menu then beeps) leaves
// the cursor as it was; so does every key the menu does not move on.
MoveResult MoveMenuCursor(MenuCursor& cursor, console::KeyCode key, int articleCount);

}  // namespace qm::app
