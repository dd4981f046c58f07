// --find and --print: lines made from the finder's hits and from an article read as text.
#include "app/text_commands.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "catalogue/issue_catalogue.h"
#include "catalogue/place_check.h"
#include "finder/article_lines.h"
#include "finder/finder.h"
#include "finder/phrase.h"
#include "platform/place_form.h"
#include "reader/pager.h"

namespace qm::app {
namespace {

// Runs two commands that write text lines to one sink, their complaints to another, and return an
// exit code. FindCommand turns the words into a phrase and lets the finder call back into
// FindLines, which formats each hit or left-out issue as it arrives. PrintCommand parses a place,
// then either lists an issue's titles or prints one article from a chosen line down. Both build
// their lines in LineText and stop with a failure code when the output refuses a line.
constexpr std::string_view Program = "quillmere: ";

// One line of output in a room of its own: a place, a title, an article's line and the
// words between them.
class LineText {
  public:
    LineText& operator<<(std::string_view text) {
        for (const char c : text) {
            // Characters past the 256th are dropped without an error, so an overlong line comes
            // out cut at its end.
            if (length_ < chars_.size()) chars_[length_++] = c;
        }
        return *this;
    }
    LineText& operator<<(long number) {
        // A 64-bit long needs at most 20 characters with its sign, plus the closing null, so 24
        // leaves room.
        std::array<char, 24> digits{};
        const int n = std::snprintf(digits.data(), digits.size(), "%ld", number);
        return *this << std::string_view(digits.data(), static_cast<std::size_t>(n));
    }
    // The view points into this object's own array, so it must be used before the LineText goes
    // out of scope.
    std::string_view view() const { return {chars_.data(), length_}; }

  private:
    std::array<char, 256> chars_{};
    std::size_t length_ = 0;
};

// Holds for 'A' to 'Z' alone: 'C' is 67, less 65, plus 97, which gives 99, 'c'.
char Lower(char letter) {
    return static_cast<char>(letter - 'A' + 'a');
}

class FindLines final : public finder::FindListener {
  public:
    FindLines(TextLines& out, TextLines& notes) : out_(out), notes_(notes) {}
    bool Found(const finder::Hit& hit) override {
        LineText line;
        line << hit.place.view() << ": " << hit.title << ": " << hit.text;
        // Kept as well as returned, because FindCommand looks at it after the search has ended.
        failed = !out_.Line(line.view());
        return !failed;
    }
    void LeftOutIssue(const finder::LeftOut& left) override {
        LineText line;
        line << Program << left.fileName << ": ";
        if (left.reason.empty()) {
            line << "DOS error " << static_cast<long>(left.error);
        } else {
            line << left.reason;
        }
        line << "; issue ";
        const char letter = Lower(left.issue->letter);
        line << std::string_view(&letter, 1);
        // The article named is the one where the search stopped, so 5 reads "up to article 4",
        // while 0 and 1 mean that none was finished.
        if (left.article <= 1) {
            line << " was not searched";
        } else {
            line << " was searched up to article " << static_cast<long>(left.article - 1);
        }
        (void)notes_.Line(line.view());
    }
    bool failed = false;

  private:
    TextLines& out_;
    TextLines& notes_;
};

}  // namespace

int FindCommand(platform::FileSystem& files, std::string_view wordsUtf8, TextLines& out,
                TextLines& notes) {
    finder::Phrase phrase;
    if (const finder::PhraseError error = phrase.Assign(wordsUtf8);
        error != finder::PhraseError::None) {
        LineText line;
        line << Program << finder::PhraseErrorText(error);
        (void)notes.Line(line.view());
        return TroubleCode;
    }
    // The finder holds an issue file's buffer and an article's lines: off the stack.
    const auto search = std::make_unique<finder::Finder>(files);
    FindLines lines(out, notes);
    const finder::FindSummary summary = search->Find(phrase, lines);
    // Tested before the hits, since a hit may be counted although its line was never written.
    if (lines.failed) return TroubleCode;
    if (summary.hits > 0) return FoundCode;
    // Finding nothing counts as an answer when at least one issue was searched; with none searched
    // it is trouble.
    return summary.issuesSearched == 0 ? TroubleCode : NothingFoundCode;
}

int PrintCommand(platform::FileSystem& files, std::string_view place, TextLines& out,
                 TextLines& notes) {
    const platform::ParsedPlace parsed = catalogue::ReadPlace(place);
    if (!parsed.ok) {
        LineText line;
        line << Program << "no place '" << place << "': " << parsed.error.view();
        (void)notes.Line(line.view());
        return NoSuchPlaceCode;
    }
    // The pointer is followed without a test, so this must stay below the check of parsed.ok.
    const catalogue::Issue& issue = *catalogue::IssueByLetter(parsed.form.letter);
    if (parsed.form.article == 0) {
        for (std::size_t n = 1; n <= issue.ArticleCount(); ++n) {
            const platform::PlaceFormText entry =
                platform::FormatPlaceForm({issue.letter, static_cast<uint16_t>(n), 0});
            LineText line;
            line << entry.view() << ": " << issue.Article(n).title;
            if (!out.Line(line.view())) return PrintFailedCode;
        }
        return PrintedCode;
    }
    const auto article = std::make_unique<finder::ArticleLines>(files);
    const reader::ReadResult read = article->Read(issue, parsed.form.article);
    if (!read.ok()) {
        LineText line;
        line << Program << issue.fileName << ": ";
        if (article->failure().empty()) {
            line << "DOS error " << static_cast<long>(read.error);
        } else {
            line << article->failure();
        }
        (void)notes.Line(line.view());
        return PrintFailedCode;
    }
    const reader::LineStore& store = article->lines();
    // From the line the pager would put at the top: one past the end is where End goes.
    int16_t top = parsed.form.line == 0 ? 1 : parsed.form.line;
    // A short article is paged as if it had MinLineCount lines, but the printing loop below still
    // ends at the real count.
    const auto padded = static_cast<int16_t>(std::max(store.Count, reader::MinLineCount));
    int16_t lastTop = 1;
    reader::MovePage(lastTop, console::keycode::End, padded);
    if (top > lastTop) top = lastTop;
    for (int16_t k = top; k <= store.Count; ++k) {
        if (!out.Line(store.Lines[k].view())) return PrintFailedCode;
    }
    return PrintedCode;
}

}  // namespace qm::app
