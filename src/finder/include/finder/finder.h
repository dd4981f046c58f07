// The finder: a phrase searched for in every issue, article by article, as readers see the
// articles (composite ones whole, in the order of their parts). Each line where the phrase
// starts is a hit, given to a listener in issue, article and line order; an issue file that
// cannot be read is left out, named, and the search goes on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "catalogue/issue_catalogue.h"
#include "finder/article_lines.h"
#include "finder/phrase.h"
#include "platform/dos_files.h"
#include "platform/place_form.h"

namespace qm::finder {

// Where the phrase was found. The views hold only during the listener's call.
struct Hit {
    const catalogue::Issue* issue = nullptr;
    uint8_t article = 0;  // 1 up
    int16_t line = 0;     // the article's line where the phrase starts, 1 up
    platform::PlaceForm form;
    platform::PlaceFormText place;  // "k/4/120"
    std::string_view title;         // the article's title, code page 437
    std::string_view titleUtf8;
    std::string_view text;      // the line, code page 437
    std::string_view textUtf8;  // the line as UTF-8
    // The phrase's characters on this line (each code page 437 character is one character
    // of the UTF-8 text too): from `column`, `length` of them; the rest of a phrase broken
    // across a line end lies on the lines after.
    uint8_t column = 0;
    uint8_t length = 0;
};

// An issue that could not be searched whole.
struct LeftOut {
    const catalogue::Issue* issue = nullptr;
    std::size_t article = 0;    // the article whose read failed; those before it were searched
    int error = 0;              // a DOS error number
    std::string_view fileName;  // the catalogue's name for it
    std::string_view reason;    // the system's words, static text; may be empty
};

class FindListener {
  public:
    virtual ~FindListener() = default;
    // False stops the search (a list that is full, an output that failed).
    virtual bool Found(const Hit& hit) = 0;
    virtual void LeftOutIssue(const LeftOut& leftOut) = 0;
};

struct FindSummary {
    int hits = 0;
    int articles = 0;        // articles with at least one hit
    int issuesSearched = 0;  // issues read whole
    int issuesLeftOut = 0;
    bool stopped = false;  // the listener stopped the search
};

class Finder {
  public:
    // Reads the issue files through `files`, looked up as the program looks them up.
    explicit Finder(platform::FileSystem& files) : articles_(files) {}
    Finder(const Finder&) = delete;
    Finder& operator=(const Finder&) = delete;

    // Every issue, A to L.
    FindSummary Find(const Phrase& phrase, FindListener& listener);
    // One issue; adds to `summary`.
    void FindIn(const catalogue::Issue& issue, const Phrase& phrase, FindListener& listener,
                FindSummary& summary);

  private:
    // The phrase in the article now in articles_; false when the listener stopped.
    bool Scan(const catalogue::Issue& issue, std::size_t number, FindListener& listener,
              FindSummary& summary);
    bool Report(const catalogue::Issue& issue, std::size_t number, uint32_t start, uint32_t end,
                FindListener& listener);
    void Prepare(const Phrase& phrase);

    ArticleLines articles_;
    // The phrase and its fall-back table (each prefix's longest proper border).
    std::string_view phrase_;
    std::array<uint8_t, MaxPhraseLength> border_{};
    // Where each of the last characters of the article's folded text lies, by its
    // position modulo the room: enough to find where a match began.
    std::array<int16_t, MaxPhraseLength> lineAt_{};
    std::array<uint8_t, MaxPhraseLength> columnAt_{};
    std::array<char, reader::MaxLineLength * 3> textUtf8_{};
    std::array<char, catalogue::MaxTitleLength * 3> titleUtf8_{};
};

// A listener that keeps the first hits in a list of the caller's: for a host that shows
// them after the search.
struct StoredHit {
    platform::PlaceForm form;
    platform::PlaceFormText place;
    std::array<char, catalogue::MaxTitleLength * 3> title{};  // UTF-8
    std::size_t titleLength = 0;
    std::array<char, reader::MaxLineLength * 3> text{};  // UTF-8
    std::size_t textLength = 0;
    uint8_t column = 0;  // in characters, as Hit has them
    uint8_t length = 0;
    std::string_view titleView() const { return {title.data(), titleLength}; }
    std::string_view textView() const { return {text.data(), textLength}; }
};

class HitList final : public FindListener {
  public:
    explicit HitList(std::span<StoredHit> room) : room_(room) {}
    bool Found(const Hit& hit) override;  // counts every hit, keeps those there is room for
    void LeftOutIssue(const LeftOut& leftOut) override;

    std::span<const StoredHit> kept() const { return room_.first(kept_); }
    int total = 0;  // hits found, kept or not
    std::array<const catalogue::Issue*, catalogue::IssueCount> leftOut{};
    std::size_t leftOutCount = 0;

  private:
    std::span<StoredHit> room_;
    std::size_t kept_ = 0;
};

}  // namespace qm::finder
