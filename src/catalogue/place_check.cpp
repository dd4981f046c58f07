// A written place held against the catalogue: the issue's article count.
#include "catalogue/place_check.h"

#include "catalogue/issue_catalogue.h"

namespace qm::catalogue {

// A PlaceError returned with nothing assigned tells the caller that the place exists, so ReadPlace
// can take its verdict from the error alone.
platform::PlaceError MissingPlace(const platform::PlaceForm& form) {
    platform::PlaceError why;
    const Issue* issue = IssueByLetter(form.letter);
    if (issue == nullptr) {
        why.Assign("there is no such issue: the issues are a to l");
        return why;
    }
    if (form.article <= issue->ArticleCount()) return why;
    why.Assign("issue ");
    // The catalogue's letters are upper case and the message shows them lower: 'K' - 'A' + 'a'
    // gives 'k'.
    why.Append(static_cast<char>(issue->letter - 'A' + 'a'));
    why.Append(" has ");
    why.AppendNumber(static_cast<uint32_t>(issue->ArticleCount()));
    why.Append(" articles: there is no article ");
    why.AppendNumber(static_cast<uint32_t>(form.article));
    return why;
}

platform::ParsedPlace ReadPlace(std::string_view text) {
    platform::ParsedPlace parsed = platform::ParsePlaceForm(text);
    // Text that does not parse keeps the parser's own error, and its form is not looked up.
    if (!parsed.ok) return parsed;
    parsed.error = MissingPlace(parsed.form);
    parsed.ok = parsed.error.empty();
    return parsed;
}

}  // namespace qm::catalogue
