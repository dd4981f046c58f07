// The two loaders that copy an article's lines from the issue file into the line store,
// and the failure report that stops the program when a file operation fails.
#pragma once

#include <cstdint>
#include <string_view>

#include "catalogue/composite_articles.h"
#include "console/console.h"
#include "reader/issue_file.h"
#include "reader/line_store.h"

namespace qm::reader {

// Stops the program: the failure line "Runtime error NNN at SSSS:OOOO." goes to standard
// output once the terminal is given back, and the code is the exit code.
// `file` and `reason` name the file and the system's reason, for one more line on standard
// error; without a reason, the DOS error's meaning stands in.
[[noreturn]] void RuntimeError(int code, uint16_t segment, uint16_t offset,
                               std::string_view file = {}, std::string_view reason = {});

// The file operation a read of an article's lines stopped at.
enum class ReadStep : uint8_t { Open, Skip, Keep, Close };

struct ReadResult {
    int error = 0;  // a DOS error number; 0 when every line was read and the file closed
    ReadStep step = ReadStep::Open;
    constexpr bool ok() const { return error == 0; }
};

// The lines a load keeps, read into the store without the screen and without the padding
// of a short article: Count is the article's own length (held at the store's room). The
// loads below read through these. On a failure the file may be left open.
ReadResult ReadLineRange(LineStore& store, IssueFile& file, int16_t first, int16_t last);
ReadResult ReadComposite(LineStore& store, IssueFile& file,
                         const catalogue::CompositeArticle& article);

// Shows the loading message, reads the article and pads it to a page; a failed file
// operation ends the program with RuntimeError.
void LoadLineRange(console::Console& console, LineStore& store, IssueFile& file, int16_t first,
                   int16_t last);
void LoadComposite(console::Console& console, LineStore& store, IssueFile& file,
                   const catalogue::CompositeArticle& article);

}  // namespace qm::reader
