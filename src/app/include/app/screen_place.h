// The place each screen of the program says when it is drawn: the screen, and the issue and
// article it shows. The machine keeps it for the hosts; nothing drawn or read depends on it.
#pragma once

#include <cstdint>

#include "app/program.h"
#include "catalogue/issue_catalogue.h"
#include "platform/place.h"

namespace qm::app {

// A place on `screen` in `issue`, with no article, lines or entries yet.
platform::Place IssuePlace(platform::PlaceScreen screen, const catalogue::Issue& issue);
// The same, naming article `number` (1-ArticleCount()) of the issue.
platform::Place ArticlePlace(platform::PlaceScreen screen, const catalogue::Issue& issue,
                             uint8_t number);
void SayPlace(Program& program, const platform::Place& place);

}  // namespace qm::app
