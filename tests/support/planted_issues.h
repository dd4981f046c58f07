// The sample issues with words planted in chosen lines of their files, written into a fresh
// current directory: for tests that search or print what they planted.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/composite_articles.h"
#include "catalogue/issue_catalogue.h"
#include "sample_issues.h"
#include "support/file_lines.h"
#include "support/temp_dir.h"

namespace qm::testing {

// A line of an issue's file, counted from 1, and the text it is given.
struct Planted {
    char letter;
    int fileLine;
    std::string text;
};

class PlantedIssues {
  public:
    explicit PlantedIssues(const std::vector<Planted>& planted) {
        for (int number = 1; number <= catalogue::IssueCount; ++number) {
            const catalogue::Issue& issue = catalogue::IssueByNumber(number);
            std::vector<std::string> lines = FileLines(samples::SampleIssueText(number));
            for (const Planted& p : planted) {
                if (p.letter == issue.letter) lines.at(p.fileLine - 1) = p.text;
            }
            std::string bytes;
            for (const std::string& line : lines) bytes += line + "\r\n";
            dir_.Write(issue.fileName, bytes);
            files_.push_back(std::move(lines));
        }
    }
    const std::filesystem::path& path() const { return dir_.path(); }
    // The lines of issue `letter`'s file as written, counted from 0.
    const std::vector<std::string>& FileOf(char letter) const {
        return files_.at(static_cast<std::size_t>(letter - 'A'));
    }

  private:
    TempDir dir_;
    std::vector<std::vector<std::string>> files_;
};

// The article of `issue` titled `title`, by its number; 0 when there is none.
inline std::size_t ArticleNumber(const catalogue::Issue& issue, std::string_view title) {
    for (std::size_t n = 1; n <= issue.ArticleCount(); ++n) {
        if (issue.Article(n).title == title) return n;
    }
    return 0;
}

// The file line of a plain article's line.
inline int FileLineOf(const catalogue::Issue& issue, std::size_t article, int line) {
    return issue.Article(article).range.first + line - 1;
}

// The lines a composite article keeps from its file's lines (counted from 0), as the
// loader walks its spans, cut at the reader's 70 characters and its room of 665 lines.
inline std::vector<std::string> CompositeFileLines(const catalogue::CompositeArticle& article,
                                                   const std::vector<std::string>& file) {
    constexpr std::size_t Room = 665, LineRoom = 70;
    std::vector<std::string> kept;
    std::size_t next = 0;  // the next file line to read
    for (const catalogue::CompositeSpan& span : article.spans) {
        if (span.skip > 0) next += static_cast<std::size_t>(span.skip);
        for (int i = 0; i < catalogue::SpanLength(span); ++i, ++next) {
            if (kept.size() == Room) return kept;
            kept.push_back(next < file.size() ? file[next].substr(0, LineRoom) : "");
        }
    }
    return kept;
}

}  // namespace qm::testing
