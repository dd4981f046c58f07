// Reading one article outside the run: the catalogue's entry through the matching loader.
#include "finder/article_lines.h"

namespace qm::finder {

reader::ReadResult ArticleLines::Read(const catalogue::Issue& issue, std::size_t number) {
    const catalogue::ArticleEntry& entry = issue.Article(number);
    file_.SetName(issue.fileName);
    const reader::ReadResult result =
        entry.kind == catalogue::ArticleKind::Composite
            ? reader::ReadComposite(store_, file_, catalogue::CompositeFor(issue, entry))
            : reader::ReadLineRange(store_, file_, entry.range.first, entry.range.last);
    failure_ = result.ok() ? std::string_view() : file_.failure();
    if (!result.ok()) {
        (void)file_.Close();  // its answer adds nothing to the failure already had
        store_.Count = 0;
    }
    return result;
}

}  // namespace qm::finder
