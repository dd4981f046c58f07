// The reader's place as the page reads it: one JSON object, written into a room of fixed
// size (no allocation), its texts in UTF-8. The page's address, title and taps follow it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/place.h"

namespace qm::web {

// {"screen":"pager","form":"k/4/120","letter":"k","issue":11,"issueName":"Magazines",
//  "article":4,"articles":22,"title":"What's News","first":120,"last":143,"lines":144,
//  "chosen":0,"entries":[[entry,row,column,width],...]}
// "form" is empty where the screen names no place (the title, the magazine menu).
class PlaceJson {
  public:
    // Every name at its longest in UTF-8, every number and every entry fit.
    static constexpr std::size_t Room = 1024;

    std::string_view Write(const platform::Place& place);

  private:
    void Put(std::string_view text);
    void Number(long n);
    void Text(std::string_view cp437);  // a JSON string of a code page 437 text

    std::array<char, Room> chars_{};
    std::size_t length_ = 0;
};

// The page's name for a screen: "title", "magazine-menu", "pager" and so on.
std::string_view ScreenName(platform::PlaceScreen screen);

}  // namespace qm::web
