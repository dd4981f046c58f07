// The reader of the terminal's replies: which whole sequences are answers to the host's
// queries, and what they say.
#include "terminal/terminal_replies.h"

#include <charconv>
#include <system_error>

#include "terminal/capability_reply.h"

namespace qm::terminal {
namespace {

constexpr uint32_t SyncUpdateMode = 2026;

// The whole of `text` as a number in `base`: digits only, 1 to `most` of them.
template <typename Number>
bool Digits(std::string_view text, std::size_t most, int base, Number& value) {
    if (text.empty() || text.size() > most) return false;
    const char* end = text.data() + text.size();
    const std::from_chars_result read = std::from_chars(text.data(), end, value, base);
    return read.ec == std::errc{} && read.ptr == end;
}

}  // namespace

bool ParsePaletteReply(std::string_view content, PaletteEntry& entry) {
    if (!content.starts_with("4;")) return false;
    content.remove_prefix(2);
    const std::size_t semicolon = content.find(';');
    if (semicolon == 0 || semicolon == std::string_view::npos || semicolon > 3) return false;
    unsigned index = 0;
    if (!Digits(content.substr(0, semicolon), 3, 10, index) || index > 255) return false;
    content.remove_prefix(semicolon + 1);
    if (!content.starts_with("rgb:")) return false;
    content.remove_prefix(4);
    const std::size_t slash1 = content.find('/');
    const std::size_t slash2 = content.find('/', slash1 == std::string_view::npos ? 0 : slash1 + 1);
    if (slash1 == std::string_view::npos || slash2 == std::string_view::npos) return false;
    const std::string_view r = content.substr(0, slash1);
    const std::string_view g = content.substr(slash1 + 1, slash2 - slash1 - 1);
    const std::string_view b = content.substr(slash2 + 1);
    PaletteEntry parsed;
    if (r.size() != g.size() || r.size() != b.size() || !Digits(r, 4, 16, parsed.red) ||
        !Digits(g, 4, 16, parsed.green) || !Digits(b, 4, 16, parsed.blue)) {
        return false;
    }
    parsed.index = static_cast<uint8_t>(index);
    parsed.digits = static_cast<uint8_t>(r.size());
    entry = parsed;
    return true;
}

void TerminalReplies::Got(uint32_t kind) {
    taken_ |= kind;
    due_ &= ~kind;
    // The terminal answers in order, and the primary attributes query goes last.
    if (kind == reply::PrimaryAttributes) due_ = 0;
}

bool TerminalReplies::ReadCsi(const Parameters& p, uint8_t final, bool cut) {
    if (p.malformed) return false;
    if (cut) {
        // Keys are short, but a DA1 reply can be long (xterm's lists a dozen features).
        if (final != 'c' || p.marker != '?' || p.intermediate != 0) return false;
        Got(reply::PrimaryAttributes);
        return true;
    }
    if (final == 'R' && (due_ & reply::CursorPosition) && p.intermediate == 0 &&
        (p.marker == 0 || p.marker == '?') && p.count >= 2 && p.At(0) >= 1 && p.At(1) >= 1) {
        // CSI row;column R, or DECXCPR's CSI ? row;column;page R.
        cursor_ = {static_cast<uint16_t>(p.At(0)), static_cast<uint16_t>(p.At(1))};
        Got(reply::CursorPosition);
        return true;
    }
    if (p.marker != '?') return false;
    if (final == 'y' && p.intermediate == '$' && p.count >= 2 && p.At(0) == SyncUpdateMode) {
        // DECRPM: set, reset or permanently set; 0 is "not recognised" and 4
        // "permanently reset", a mode the terminal will never turn on.
        if (p.At(1) >= 1 && p.At(1) <= 3) Got(reply::SyncUpdate);
        return true;
    }
    if (final == 'c' && p.intermediate == 0) {
        Got(reply::PrimaryAttributes);
        return true;
    }
    if (final == 'u' && p.intermediate == 0 && p.count <= 1) {
        Got(reply::KeyboardProtocol);  // the flags in force, whatever they are
        return true;
    }
    // Any other private sequence (DECXCPR not asked for, DECRPM of other modes) is
    // neither a reply asked for nor a key.
    return true;
}

bool TerminalReplies::ReadString(uint8_t introducer, std::string_view content) {
    if (introducer == 'P') {
        ColourDepth depth = ColourDepth::Ansi16;
        if (!ColoursFromStatusReply(content, depth)) return false;
        colours_ = depth;
        Got(reply::Colours);
        return true;
    }
    if (introducer == ']') {
        PaletteEntry entry;
        if (!ParsePaletteReply(content, entry)) return false;
        palette_ = entry;
        Got(reply::PaletteColour);
        return true;
    }
    return false;
}

uint32_t TerminalReplies::Take() {
    const uint32_t taken = taken_;
    taken_ = 0;
    return taken;
}

}  // namespace qm::terminal
