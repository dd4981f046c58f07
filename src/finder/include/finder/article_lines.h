// An article's lines as its readers see them, read outside the program's run: through the
// catalogue and the loaders, without the screen, the loading message or a host.
#pragma once

#include <cstddef>
#include <string_view>

#include "catalogue/issue_catalogue.h"
#include "platform/dos_files.h"
#include "reader/issue_file.h"
#include "reader/line_store.h"
#include "reader/loaders.h"

namespace qm::finder {

class ArticleLines {
  public:
    explicit ArticleLines(platform::FileSystem& files) : file_(files) {}
    ArticleLines(const ArticleLines&) = delete;
    ArticleLines& operator=(const ArticleLines&) = delete;

    // Reads article `number` (1-ArticleCount()) of `issue` from the issue's file, composite
    // articles whole in the order of their parts; lines() then holds it, without the
    // padding the pager adds to a short article. A failed read leaves the file closed.
    reader::ReadResult Read(const catalogue::Issue& issue, std::size_t number);

    const reader::LineStore& lines() const { return store_; }
    // The file last read, and the system's reason for its last failure (may be empty).
    std::string_view fileName() const { return file_.name(); }
    std::string_view failure() const { return failure_; }

  private:
    reader::IssueFile file_;
    reader::LineStore store_;
    std::string_view failure_;  // static text, kept before the file is closed
};

}  // namespace qm::finder
