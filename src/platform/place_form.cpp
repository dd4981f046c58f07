// Reading and writing the LETTER/ARTICLE/LINE form of a reader's place.
#include "platform/place_form.h"

#include <algorithm>

namespace qm::platform {

namespace {

constexpr std::string_view Shape = "write a place as LETTER/ARTICLE/LINE, for example k/4/120";

char UpperCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char LowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes from 80h up fail too, whether char is signed (they are negative) or not (they are above
// 126).
bool Printable(char c) {
    return c > ' ' && c < 127;
}

// Digits only, at least one; the value is held at `limit`.
std::optional<int32_t> ReadNumber(std::string_view text, int32_t limit) {
    // An empty part comes from a slash with nothing after it, as in "k/" or "k//5".
    if (text.empty()) return std::nullopt;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Capping at each digit, not at the end, keeps a long run of digits from overflowing. With
        // a limit of 999, "12345" goes 1, 12, 123, 999, 999.
        value = std::min(limit, value * 10 + (c - '0'));
    }
    return value;
}

ParsedPlace Refused(std::string_view why) {
    ParsedPlace parsed;
    parsed.error.Assign(why);
    return parsed;
}

}  // namespace

// Splits the text at its slashes, then checks the parts from left to right, so the first bad part
// decides the message. ok is set only after every given part has passed; a part left out keeps the
// form's default.
ParsedPlace ParsePlaceForm(std::string_view text) {
    if (text.empty()) return Refused(Shape);
    std::string_view parts[3];
    std::size_t count = 0;
    for (;;) {
        const std::size_t slash = text.find('/');
        // This must come before the store below, which would otherwise run past parts. A trailing
        // slash counts as well: "k/4/120/" has an empty fourth part.
        if (count == 3) return Refused("a place has at most three parts: LETTER/ARTICLE/LINE");
        parts[count++] = text.substr(0, slash);
        if (slash == std::string_view::npos) break;
        text.remove_prefix(slash + 1);
    }

    ParsedPlace parsed;
    if (parts[0].size() != 1) return Refused(Shape);
    const char letter = UpperCase(parts[0][0]);
    if (letter < 'A' || letter > 'L') {
        parsed.error.Assign("there is no issue ");
        // The character is quoted only if it is printable, so a control byte never gets into the
        // message.
        if (Printable(parts[0][0])) {
            parsed.error.Append('"');
            parsed.error.Append(parts[0][0]);
            parsed.error.Append("\": ");
        }
        parsed.error.Append("the issues are a to l");
        return parsed;
    }
    parsed.form.letter = letter;
    if (count >= 2) {
        const auto article = ReadNumber(parts[1], MaxPlaceArticle);
        // Zero is refused because FormatPlaceForm and PlaceFormOf use it to mean that no article
        // is given.
        if (!article || *article == 0) {
            return Refused("an article is a number from 1, as in k/4");
        }
        parsed.form.article = static_cast<uint16_t>(*article);
    }
    if (count == 3) {
        const auto line = ReadNumber(parts[2], MaxPlaceLine);
        if (!line || *line == 0) return Refused("a line is a number from 1, as in k/4/120");
        parsed.form.line = static_cast<int16_t>(*line);
    }
    parsed.ok = true;
    return parsed;
}

PlaceFormText FormatPlaceForm(const PlaceForm& form) {
    PlaceFormText text;
    text.Append(LowerCase(form.letter));
    if (form.article == 0) return text;
    text.Append('/');
    text.AppendNumber(static_cast<uint32_t>(form.article));
    if (form.line == 0) return text;
    text.Append('/');
    text.AppendNumber(static_cast<uint32_t>(form.line));
    return text;
}

std::optional<PlaceForm> PlaceFormOf(const Place& place) {
    if (place.issueLetter == 0) return std::nullopt;
    switch (place.screen) {
        case PlaceScreen::Pager:
            return PlaceForm{place.issueLetter, place.article, place.firstLine};
        case PlaceScreen::Loading:
        case PlaceScreen::Failure:
            // The article is known but no line is on show yet, so the line is left out.
            return PlaceForm{place.issueLetter, place.article, 0};
        case PlaceScreen::ArticleMenu:
            return PlaceForm{place.issueLetter, 0, 0};
        default:
            return std::nullopt;
    }
}

}  // namespace qm::platform
