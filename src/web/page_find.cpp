// The page's search of every issue and its "Save article as text": the finder's hits and
// --print's lines, handed to the page in UTF-8.
#include <emscripten/em_macros.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "app/text_commands.h"
#include "finder/finder.h"
#include "finder/phrase.h"
#include "platform/cp437.h"
#include "web/page_directory.h"
#include "web/web_page.h"

namespace {

using namespace qm;

// Code page 437 text as UTF-8, in a room of its own: a line of --print's, a note.
class Utf8Line {
  public:
    explicit Utf8Line(std::string_view cp437) {
        for (const char c : cp437) {
            const std::string_view glyph = platform::Cp437ToUtf8(static_cast<uint8_t>(c));
            if (chars_.size() - length_ < glyph.size()) break;
            for (const char g : glyph) chars_[length_++] = g;
        }
    }
    const char* data() const { return chars_.data(); }
    std::size_t size() const { return length_; }

  private:
    std::array<char, 1024> chars_{};
    std::size_t length_ = 0;
};

// The first `room` hits to the page, every one counted.
class PageHits final : public finder::FindListener {
  public:
    explicit PageHits(int room) : room_(room) {}
    bool Found(const finder::Hit& hit) override {
        if (given_ >= room_) return true;
        ++given_;
        // The place as a C string: "k/9999/32767" at the longest.
        std::array<char, 17> form{};
        const std::string_view place = hit.place.view();
        std::copy_n(place.begin(), std::min(place.size(), form.size() - 1), form.begin());
        qm_page_hit(form.data(), hit.titleUtf8.data(), hit.titleUtf8.size(), hit.textUtf8.data(),
                    hit.textUtf8.size(), hit.column, hit.length);
        return true;
    }
    void LeftOutIssue(const finder::LeftOut& left) override {
        std::array<char, 160> note{};
        std::size_t n = 0;
        const auto put = [&](std::string_view text) {
            for (const char c : text) {
                if (n < note.size()) note[n++] = c;
            }
        };
        put(left.fileName);
        put(": ");
        put(left.reason.empty() ? std::string_view("could not be read") : left.reason);
        put(left.article <= 1 ? "; issue #" : "; the rest of issue #");
        const unsigned number = left.issue->number;
        if (number >= 10) put(std::string_view(&"0123456789"[number / 10], 1));
        put(std::string_view(&"0123456789"[number % 10], 1));
        put(" was not searched");
        qm_page_note(note.data(), n);
    }

  private:
    int room_;
    int given_ = 0;
};

// Lines of --print's kind, each handed to the page as UTF-8: the article's to the file
// being saved, a note to the status line.
class PageLines final : public app::TextLines {
  public:
    explicit PageLines(void (*give)(const char*, std::size_t)) : give_(give) {}
    bool Line(std::string_view cp437) override {
        const Utf8Line line(cp437);
        give_(line.data(), line.size());
        return true;
    }

  private:
    void (*give_)(const char*, std::size_t);
};

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* qm_page_find(const char* words, int room) {
    finder::Phrase phrase;
    if (const finder::PhraseError error = phrase.Assign(words); error != finder::PhraseError::None)
        return finder::PhraseErrorText(error).data();
    // An issue file's buffer and an article's lines, kept for the page's life; the issues
    // are read where the program reads them, the page's directory.
    static web::PageDirectory files;
    static const auto search = std::make_unique<finder::Finder>(files);
    PageHits hits(room);
    const finder::FindSummary summary = search->Find(phrase, hits);
    qm_page_found(summary.hits, summary.articles, summary.issuesSearched);
    return "";
}

extern "C" EMSCRIPTEN_KEEPALIVE int qm_page_print(const char* place) {
    web::PageDirectory files;
    PageLines lines(qm_page_print_line);
    PageLines notes(qm_page_note);
    return app::PrintCommand(files, place, lines, notes);
}
