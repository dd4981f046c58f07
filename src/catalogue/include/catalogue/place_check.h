// Whether a written place (platform/place_form.h) names an article that its issue has.
// Any line of an existing article is a place: one past its end opens it at its end.
#pragma once

#include <string_view>

#include "platform/place_form.h"

namespace qm::catalogue {

// Empty when the place exists; else why not ("issue k has 22 articles: there is no
// article 30").
platform::PlaceError MissingPlace(const platform::PlaceForm& form);
// ParsePlaceForm, then MissingPlace: ok only for a place that exists.
platform::ParsedPlace ReadPlace(std::string_view text);

}  // namespace qm::catalogue
