// quillmere --find and --print: the finder's hits, an article, or an issue's contents as
// plain lines of code page 437 text, for a pipe, a file, a braille display or a terminal.
// They read the issue files as the reader does, and never touch a screen.
#pragma once

#include <string_view>

#include "platform/dos_files.h"

namespace qm::app {

// Where the lines go, one at a time, without their line ends.
class TextLines {
  public:
    virtual ~TextLines() = default;
    // False when the line could not be written.
    virtual bool Line(std::string_view cp437) = 0;
};

// --find's exit codes, as grep's.
inline constexpr int FoundCode = 0;
inline constexpr int NothingFoundCode = 1;
inline constexpr int TroubleCode = 2;

// The words as one phrase in every issue: a line "k/4/120: What's News: the line" to `out`
// for each hit, and a line to `notes` for each issue left out. Answers 0 when something
// was found, 1 when nothing was, 2 when the words can match nothing, no issue could be
// searched, or `out` failed.
int FindCommand(platform::FileSystem& files, std::string_view wordsUtf8, TextLines& out,
                TextLines& notes);

// --print's exit codes: 0, 1 when the issue file cannot be read or `out` failed, 2 for a
// place that does not exist.
inline constexpr int PrintedCode = 0;
inline constexpr int PrintFailedCode = 1;
inline constexpr int NoSuchPlaceCode = 2;

// The place's text: for "k/4" the article's lines (a composite whole, with none of the
// pager's padding); for "k/4/120" its lines from the one the pager would show at the top
// of that place; for "k" the contents, a line "k/4: What's News" an article.
int PrintCommand(platform::FileSystem& files, std::string_view place, TextLines& out,
                 TextLines& notes);

}  // namespace qm::app
