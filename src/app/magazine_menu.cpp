// The magazine selection menu: the twelve issues, the presence test and the missing-issue notice.
#include "app/magazine_menu.h"

#include "app/article_menu.h"
#include "app/screen_place.h"
#include "console/screen_vocabulary.h"
#include "platform/dos_files.h"

namespace qm::app {

namespace colour = console::colour;
namespace frame = console::frame;

namespace {

constexpr char EscChar = 27;

// Expects a letter already passed through UpperCase; a lower-case one is refused.
bool IsSelectionKey(char c) {
    return c == EscChar || (c >= 'A' && c <= 'L');
}

// Takes the byte unsigned, so codes above 127 compare as large numbers and pass through unchanged.
// 'k' is 107 and becomes 75, 'K'.
char UpperCase(uint8_t c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
}

// "<A> #1  - Premier Issue" padded with spaces to `width`.
void AppendHalf(console::ShortString<80>& line, const catalogue::Issue& issue, std::size_t width) {
    // The width counts from here, not from the start of the line, because the right half is
    // appended after the left one. "<A> #1  - Premier Issue" is 23 characters and gets 11 spaces
    // to reach 34; text already wider than the width is not cut.
    const std::size_t start = line.size();
    line.Append('<');
    line.Append(issue.letter);
    line.Append("> #");
    const auto number = console::NumberText(issue.number);
    line.Append(number);
    // A one-digit number takes two places, so the dashes line up with those of issues 10 to 12.
    if (number.size() < 2) line.Append(' ');
    line.Append(" - ");
    line.Append(issue.themeLabel);
    while (line.size() - start < width) line.Append(' ');
}

void DrawMenuScreen(console::ScreenWriter& writer) {
    writer.DrawBox(1, 1, 80, 25, colour::Cyan, colour::Black, frame::Double);
    writer.WriteCentered(1, colour::White, colour::Red, MagazineMenuTitle);
    for (int k = 1; k <= 6; ++k) {
        writer.WriteCentered(static_cast<int16_t>(5 + 2 * k), colour::Yellow, colour::Black,
                             MenuLine(k));
    }
    writer.WriteCentered(25, colour::White, colour::Green, MagazineMenuFooter);
}

// The menu's place: each issue's half of its menu line where WriteCentered puts it.
void SayMenuPlace(Program& program) {
    platform::Place place;
    place.screen = platform::PlaceScreen::MagazineMenu;
    for (int k = 1; k <= 6; ++k) {
        const auto line = MenuLine(k);
        console::ShortString<80> left;
        AppendHalf(left, catalogue::IssueByNumber(k), 34);
        // Entries count rows and columns from 0, the writer from 1. A 61-character line starts at
        // 40 - 30 - 1 = 9, so its left half covers columns 9-42 and its right half 43-69. Row 4 +
        // 2k is the drawn row 5 + 2k less one; change both together.
        const auto column = static_cast<uint8_t>(40 - static_cast<int>(line.size()) / 2 - 1);
        const auto row = static_cast<uint8_t>(4 + 2 * k);
        place.entries[place.entryCount++] = {static_cast<uint8_t>(k), row, column,
                                             static_cast<uint8_t>(left.size())};
        place.entries[place.entryCount++] = {static_cast<uint8_t>(k + 6), row,
                                             static_cast<uint8_t>(column + left.size()),
                                             static_cast<uint8_t>(line.size() - left.size())};
    }
    SayPlace(program, place);
}

}  // namespace

console::ShortString<80> MenuLine(int k) {
    console::ShortString<80> line;
    AppendHalf(line, catalogue::IssueByNumber(k), 34);
    AppendHalf(line, catalogue::IssueByNumber(k + 6), 27);
    return line;
}

// Every answer but Ok counts as absent, whatever the reason.
bool FilePresent(platform::Machine& machine, std::string_view fileName) {
    return machine.files().FindFirst(fileName, platform::AnyEntry) == platform::dos::Ok;
}

void ShowIssueMissing(Program& program, uint8_t issue) {
    auto& writer = program.console.writer;
    writer.DrawPanel(10, 15, 70, 19, colour::White, colour::Red, frame::Double);
    console::ShortString<80> message(" Quillmere #");
    message.Append(console::NumberText(issue));
    message.Append(" not in default directory ");
    writer.WriteCentered(17, colour::White, colour::Red, message);
    // Said before the wait, so the host has the notice's place while it is on the screen.
    SayPlace(program,
             IssuePlace(platform::PlaceScreen::IssueMissing, catalogue::IssueByNumber(issue)));
    program.console.text.WaitMilliseconds(3000);
}

// Each turn redraws the menu and takes one choice, which also removes the missing-issue panel or
// the article menu left on the screen.
void MagazineMenu(Program& program) {
    auto& console = program.console;
    for (;;) {
        console.text.ClearScreen();
        console.LastKey = console::keycode::None;
        DrawMenuScreen(console.writer);
        SayMenuPlace(program);
        char choice = ' ';
        while (!IsSelectionKey(choice)) {
            // An extended key arrives as a 0 and then its scan code. The 0 is refused and the next
            // pass takes the code as a letter: Up is 72, which is 'H'.
            if (console.text.KeyAvailable()) choice = UpperCase(console.text.ReadKeyChar());
        }
        if (choice == EscChar) console.LastKey = console::keycode::Esc;
        if (const catalogue::Issue* issue = catalogue::IssueByLetter(choice)) {
            if (FilePresent(program.machine(), issue->fileName)) {
                program.issueFound = true;
                ArticleMenu(program, *issue);
            } else {
                ShowIssueMissing(program, issue->number);
            }
        }
        // Only an Esc pressed in this menu gets here, since ArticleMenu returns with LastKey
        // cleared.
        if (console.LastKey == console::keycode::Esc) return;
    }
}

}  // namespace qm::app
