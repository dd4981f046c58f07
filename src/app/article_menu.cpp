// The article selection menu: the list window, its moves and beeps, and the road into the pager.
#include "app/article_menu.h"

#include "app/screen_place.h"
#include "console/screen_vocabulary.h"
#include "reader/loaders.h"
#include "reader/pager.h"

namespace qm::app {

namespace colour = console::colour;
namespace frame = console::frame;

using console::keycode::Down;
using console::keycode::End;
using console::keycode::Enter;
using console::keycode::Esc;
using console::keycode::Home;
using console::keycode::Up;

// Turns one key into a cursor change and keeps selected = top + row - 1 in each branch, so
// DrawArticleList can trust all three fields. It expects n to be at least 13: End sets top to n -
// 12, and top has to stay 1 or more because it indexes the title table. Enter, Esc and "no key"
// come out as Ignored.
MoveResult MoveMenuCursor(MenuCursor& c, console::KeyCode key, int n) {
    switch (key) {
        case Up:
            if (c.selected == 1) return MoveResult::CannotAct;
            --c.selected;
            if (c.selected < c.top) {
                --c.top;  // the bar was on window row 1: the list moves down under it
            } else {
                --c.row;
            }
            return MoveResult::Moved;
        case Down:
            if (c.selected == n) return MoveResult::CannotAct;
            ++c.selected;
            // With 20 articles, top 1 and the bar on 13, Down makes selected 14; 14 - 1 = 13 is
            // over 12, so top becomes 2 and row stays 13.
            if (c.selected - c.top <= ListWindowRows - 1) {
                ++c.row;
            } else {
                ++c.top;  // the bar was on window row 13: the list moves up under it
            }
            return MoveResult::Moved;
        case Home:
            if (c.selected == 1) return MoveResult::CannotAct;
            c = MenuCursor{};
            return MoveResult::Moved;
        case End:
            // Tests the window, not the bar.
            if (c.top == n - (ListWindowRows - 1)) return MoveResult::CannotAct;
            // With 20 articles top becomes 8, so the window shows 8 to 20 and the bar goes to row
            // 13. Pressing End again with top still 8 is refused even if the bar has since moved
            // up to article 10.
            c.top = static_cast<int16_t>(n - (ListWindowRows - 1));
            c.row = ListWindowRows;
            c.selected = static_cast<uint8_t>(n);
            return MoveResult::Moved;
        default:
            return MoveResult::Ignored;
    }
}

// Repaints the whole list on each move, so no old bar has to be erased. Slots top to top + 12 are
// read, which must lie within the title table.
void DrawArticleList(Program& program, int16_t top, int16_t row, int16_t selected) {
    auto& writer = program.console.writer;
    const auto& slots = program.titles.slots;
    writer.ClearRegion(16, 7, 64, 19, colour::Brown, colour::Brown);
    for (int16_t r = 7; r <= 19; ++r)
        writer.WriteAt(18, r, colour::White, colour::Brown, slots[top + r - 7]);
    // The bar goes over its plain row, so it is written last. Two spaces put the title in column
    // 18, where the plain rows have it, and the padding fills the bar to 49 columns (16-64): a
    // 20-character title gets 27 spaces. Titles must not exceed 47 characters, or the pad count
    // would wrap round.
    console::ShortString<80> bar("  ");
    const Title& title = slots[selected];
    bar.Append(title);
    bar.Append(console::Replicate(static_cast<uint8_t>(47 - title.size()), ' '));
    writer.WriteAt(16, static_cast<int16_t>(row + 6), colour::Cyan, colour::Black, bar);
}

namespace {

// Clears first, then works from the outer frame inwards; the panel's inside is the area that
// DrawArticleList fills. The count line is left to the key loop in ArticleMenu.
void DrawMenuScreen(Program& program, const catalogue::Issue& issue, const MenuCursor& cursor) {
    auto& console = program.console;
    console.text.ClearScreen();
    console.writer.DrawBox(1, 1, 80, 25, colour::Cyan, colour::Black, frame::Double);
    console.writer.WriteCentered(2, colour::White, colour::Red, issue.headerLine);
    console.writer.WriteCentered(24, colour::White, colour::Green, ArticleMenuFooter);
    console.writer.DrawPanel(15, 6, 65, 20, colour::White, colour::Brown, frame::Double);
    DrawArticleList(program, cursor.top, cursor.row, cursor.selected);
}

// The closing space wipes a leftover digit: going from "10 of 20" to "9 of 20" the text shrinks
// from 29 to 28 characters but still starts in column 26, so the space lands on the old last
// digit.
void WriteCountLine(Program& program, const catalogue::Issue& issue, const MenuCursor& cursor) {
    console::ShortString<80> line(" Article Selection: ");
    line.Append(console::NumberText(cursor.selected));
    line.Append(" of ");
    line.Append(console::NumberText(static_cast<int32_t>(issue.ArticleCount())));
    line.Append(' ');
    program.console.writer.WriteCentered(4, colour::Yellow, colour::Black, line);
}

// The menu's place: the article under the bar and where each row of the window stands.
void SayMenuPlace(Program& program, const catalogue::Issue& issue, const MenuCursor& cursor) {
    platform::Place place =
        ArticlePlace(platform::PlaceScreen::ArticleMenu, issue, cursor.selected);
    place.chosen = cursor.selected;
    for (int16_t r = 0; r < ListWindowRows; ++r) {
        const int article = cursor.top + r;
        // Keeps the entries to articles the issue has.
        if (article > static_cast<int>(issue.ArticleCount())) break;
        // The bar's cells on window row r: columns 16-64, screen rows 7-19 counted from 1.
        place.entries[place.entryCount++] = {static_cast<uint8_t>(article),
                                             static_cast<uint8_t>(6 + r), 15, 49};
    }
    SayPlace(program, place);
}

// Fills the program's line store, which the pager shows next. The loading place is said before the
// file is read, so the host knows it during the load.
void LoadArticle(Program& program, const catalogue::Issue& issue, uint8_t number) {
    SayPlace(program, ArticlePlace(platform::PlaceScreen::Loading, issue, number));
    const catalogue::ArticleEntry& entry = issue.Article(number);
    if (entry.kind == catalogue::ArticleKind::PlainRange) {
        reader::LoadLineRange(program.console, program.store, program.issueFile, entry.range.first,
                              entry.range.last);
    } else {
        reader::LoadComposite(program.console, program.store, program.issueFile,
                              catalogue::CompositeFor(issue, entry));
    }
}

}  // namespace

// Each turn of the outer loop is one visit to the menu screen, ended by Enter or Esc; the inner
// loop polls keys. The issue may have at most 30 articles, the size of the title table.
void ArticleMenu(Program& program, const catalogue::Issue& issue) {
    auto& console = program.console;
    const int n = static_cast<int>(issue.ArticleCount());
    // Slots past n may still hold titles of an issue opened earlier; the window stays clear of
    // them as long as top is at most n - 12.
    for (int k = 1; k <= n; ++k) program.titles.slots[k].Assign(issue.Article(k).title);
    program.issueFile.SetName(issue.fileName);
    // Made outside the loop so that the bar is on the same article after the pager returns.
    MenuCursor cursor;
    for (;;) {
        DrawMenuScreen(program, issue, cursor);
        SayMenuPlace(program, issue, cursor);
        do {
            // Without this reset a pass with no key waiting would act on the previous key again.
            console.LastKey = console::keycode::None;
            if (console.text.KeyAvailable()) console::ReadKeyCode(console.text, console.LastKey);
            switch (MoveMenuCursor(cursor, console.LastKey, n)) {
                case MoveResult::Moved:
                    DrawArticleList(program, cursor.top, cursor.row, cursor.selected);
                    SayMenuPlace(program, issue, cursor);
                    break;
                case MoveResult::CannotAct:
                    console::ErrorBeep(console.text);
                    break;
                case MoveResult::Ignored:
                    break;
            }
            WriteCountLine(program, issue, cursor);
        } while (console.LastKey != Enter && console.LastKey != Esc);
        if (console.LastKey == Esc) {
            // MagazineMenu quits when it finds Esc in LastKey, so the key must be cleared for this
            // Esc to step back one screen only.
            console.LastKey = console::keycode::None;
            return;
        }
        LoadArticle(program, issue, cursor.selected);
        reader::Pager(console, program.store);
        console.LastKey = console::keycode::None;
    }
}

}  // namespace qm::app
