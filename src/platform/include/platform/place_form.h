// One way to write a reader's place: LETTER/ARTICLE/LINE. "k/4/120" is issue K, article 4,
// line 120 at the top of the pager; "k/4" the article from its first line; "k" the issue's
// article menu. Read without regard to case, written in lower case. Whether the article
// exists is the catalogue's to say (catalogue/place_check.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/place.h"

namespace qm::platform {

// A line number past every article: a place with it opens the article at its end.
inline constexpr int16_t MaxPlaceLine = INT16_MAX;
// Article numbers are kept up to here; every greater one is as absent as this one.
inline constexpr uint16_t MaxPlaceArticle = 9999;

struct PlaceForm {
    char letter = 0;       // 'A'-'L'
    uint16_t article = 0;  // 1 up; 0: the article menu
    int16_t line = 0;      // 1 up, held at MaxPlaceLine; 0: the article's first line
    friend constexpr bool operator==(const PlaceForm&, const PlaceForm&) = default;
};

using PlaceError = PlaceText<96>;
using PlaceFormText = PlaceText<16>;  // "k/9999/32767" at the longest

struct ParsedPlace {
    bool ok = false;
    PlaceForm form;
    PlaceError error;  // when !ok: why the text names no place, as a sentence without a stop
};

// Reads "k", "K/4" or "k/4/120". Digits only after each slash; the issue is A-L.
ParsedPlace ParsePlaceForm(std::string_view text);
PlaceFormText FormatPlaceForm(const PlaceForm& form);

// The form of where the reader is: the pager's letter, article and first line in sight;
// an article being loaded, or failed, by its letter and article; the article menu by its
// letter. Other screens name no place.
std::optional<PlaceForm> PlaceFormOf(const Place& place);

}  // namespace qm::platform
