// The magazine selection menu: the top level and main loop of the program.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/program.h"
#include "console/short_string.h"

namespace qm::app {

inline constexpr std::string_view MagazineMenuTitle = " Quillmere Magazine Selection ";
inline constexpr std::string_view MagazineMenuFooter = " <Esc> Return to DOS ";

// Returns when the user chose Esc; LastKey then holds 27.
void MagazineMenu(Program& program);
// Menu line k (1-6): issue k in the left half, issue k + 6 in the right half.
console::ShortString<80> MenuLine(int k);
// The presence test: a directory search for the name admitting every kind of entry.
bool FilePresent(platform::Machine& machine, std::string_view fileName);
void ShowIssueMissing(Program& program, uint8_t issue);

}  // namespace qm::app
