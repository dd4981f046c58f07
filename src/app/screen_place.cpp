// The issue's and the article's part of the place a screen says.
#include "app/screen_place.h"

#include "platform/machine.h"

namespace qm::app {

// Builds the place a screen reports: ArticlePlace starts from the fields IssuePlace fills and adds
// the article's number and title, and SayPlace hands the finished record to the program's machine.
platform::Place IssuePlace(platform::PlaceScreen screen, const catalogue::Issue& issue) {
    platform::Place place;
    place.screen = screen;
    place.issueLetter = issue.letter;
    place.issueNumber = issue.number;
    place.issueName.Assign(issue.themeLabel);
    // The count is narrowed to eight bits, so 255 is the most that fits.
    place.articleCount = static_cast<uint8_t>(issue.ArticleCount());
    return place;
}

platform::Place ArticlePlace(platform::PlaceScreen screen, const catalogue::Issue& issue,
                             uint8_t number) {
    platform::Place place = IssuePlace(screen, issue);
    place.article = number;
    place.articleTitle.Assign(issue.Article(number).title);
    return place;
}

void SayPlace(Program& program, const platform::Place& place) {
    program.machine().SetPlace(place);
}

}  // namespace qm::app
