// The last place read, kept between runs in the user's state folder: the file
// $XDG_STATE_HOME/quillmere/place (by default ~/.local/state/quillmere/place) holds it as one
// written place ("k/4/120") and a newline.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::terminal {

// The file's path from the two variables (either may be null): XDG_STATE_HOME where it is
// an absolute path, else HOME's .local/state. Empty when neither says where.
std::string SavedPlacePath(const char* stateHome, const char* home);

// The text the file keeps, when it is a regular file of one short line of printable
// characters; nullopt when it is absent, unreadable or anything else (a damaged file keeps
// no place). Whether the text names a place is the reader's to check.
std::optional<std::string> ReadSavedPlace(const std::string& path);

// Keeps `text`: written to a new file beside `path`, then renamed over it, so that a
// reader of the file sees the old place or the new one and never part of one. Makes the
// folders missing on the way (mode 0700). False, with `error` saying why, when it cannot.
bool SavePlace(const std::string& path, std::string_view text, std::string& error);

}  // namespace qm::terminal
