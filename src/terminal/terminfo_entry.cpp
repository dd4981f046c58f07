// Reading a compiled terminfo entry into a fixed-size record.
#include "terminal/terminfo_entry.h"

#include <cstring>

namespace qm::terminal {
namespace {

// The compiled formats: numbers of 16 bits, or of 32 bits in the extended one.
constexpr int LegacyMagic = 0432;
constexpr int ExtendedMagic = 01036;
// Six 16-bit words: the magic, then the five counts that ReadLayout takes in order.
constexpr std::size_t HeaderBytes = 12;
constexpr std::size_t ColoursIndex = 13;  // "colors" among the numbers
constexpr std::size_t BceIndex = 28;      // "bce" among the booleans

// Where the sections of an entry lie, once its header is checked against its size.
struct Layout {
    // Each At is a byte offset from the start of the entry. The counts are in elements: one byte
    // for a boolean, numberWidth bytes for a number, two for a string's offset.
    std::size_t booleansAt, booleanCount;
    std::size_t numbersAt, numberCount, numberWidth;
    std::size_t stringsAt, stringCount;
    std::size_t tableAt, tableBytes;
};

// Lays the sections end to end, each starting where the one before stops. With 10 bytes of names,
// 29 booleans and 14 legacy numbers, booleansAt is 22, numbersAt is 51 rounded up to 52, and
// stringsAt is 52 + 28 = 80. The layout is to be used only after true.
bool ReadLayout(std::span<const uint8_t> entry, Layout& layout) {
    // Low byte first, and the cast to int16_t brings the sign back: FF FF reads as -1. It checks
    // no bounds, so the size test has to come before its first call.
    const auto word = [&](std::size_t at) {
        return static_cast<int>(static_cast<int16_t>(entry[at] | entry[at + 1] << 8));
    };
    if (entry.size() < HeaderBytes) return false;
    const int magic = word(0);
    if (magic != LegacyMagic && magic != ExtendedMagic) return false;
    const int counts[5] = {word(2), word(4), word(6), word(8), word(10)};
    for (const int count : counts) {
        // A negative count would turn into a huge size_t and make the sums below wrap. As each is
        // at most 32767, they cannot.
        if (count < 0) return false;
    }
    layout.booleansAt = HeaderBytes + static_cast<std::size_t>(counts[0]);
    layout.booleanCount = static_cast<std::size_t>(counts[1]);
    layout.numbersAt = layout.booleansAt + layout.booleanCount;
    layout.numbersAt += layout.numbersAt % 2;  // the numbers start on an even byte
    layout.numberCount = static_cast<std::size_t>(counts[2]);
    layout.numberWidth = magic == ExtendedMagic ? 4 : 2;
    layout.stringsAt = layout.numbersAt + layout.numberWidth * layout.numberCount;
    layout.stringCount = static_cast<std::size_t>(counts[3]);
    layout.tableAt = layout.stringsAt + 2 * layout.stringCount;
    layout.tableBytes = static_cast<std::size_t>(counts[4]);
    // The table comes last, so this one test bounds the sections before it too. Bytes after the
    // table are accepted and ignored.
    return layout.tableAt + layout.tableBytes <= entry.size();  // cut short: not to trust
}

int ReadColours(std::span<const uint8_t> entry, const Layout& layout) {
    // An entry may end its numbers early; a capability beyond the last one written is absent.
    if (layout.numberCount <= ColoursIndex) return 0;
    const std::size_t at = layout.numbersAt + layout.numberWidth * ColoursIndex;
    int32_t colours = 0;
    if (layout.numberWidth == 2) {
        colours = static_cast<int16_t>(entry[at] | entry[at + 1] << 8);
    } else {
        // Each byte is widened to unsigned before its shift, as a top byte of 0x80 or more would
        // otherwise be shifted into the sign bit of an int. 00 01 00 00 reads as 256.
        colours = static_cast<int32_t>(static_cast<uint32_t>(entry[at]) |
                                       static_cast<uint32_t>(entry[at + 1]) << 8 |
                                       static_cast<uint32_t>(entry[at + 2]) << 16 |
                                       static_cast<uint32_t>(entry[at + 3]) << 24);
    }
    return colours < 0 ? 0 : colours;  // -1 absent, -2 cancelled
}

// The string at `offset` in the table, up to its NUL; empty when it is absent or runs past
// the table.
std::string_view TableString(std::span<const uint8_t> entry, const Layout& layout, int offset) {
    // Absent and cancelled strings have negative offsets, so they come out empty here.
    if (offset < 0 || static_cast<std::size_t>(offset) >= layout.tableBytes) return {};
    const auto* start = reinterpret_cast<const char*>(entry.data() + layout.tableAt + offset);
    const std::size_t room = layout.tableBytes - static_cast<std::size_t>(offset);
    // The search stops at the table's end, so a string without its NUL never leads into the bytes
    // behind it. The view returned points into the entry and lives no longer than it.
    const void* nul = std::memchr(start, '\0', room);
    if (nul == nullptr) return {};
    return {start, static_cast<std::size_t>(static_cast<const char*>(nul) - start)};
}

// The string without its padding ($<5>, $<2*/>): delays are the terminal driver's
// business on hardware long gone, and a pty needs none.
std::size_t WithoutPadding(std::string_view in, char* out, std::size_t room) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '$' && i + 1 < in.size() && in[i + 1] == '<') {
            std::size_t end = i + 2;
            while (end < in.size() && ((in[end] >= '0' && in[end] <= '9') || in[end] == '.' ||
                                       in[end] == '*' || in[end] == '/')) {
                ++end;
            }
            if (end < in.size() && in[end] == '>') {
                // The loop's own ++i then steps past the '>'. In "\x1b[K$<5>" three bytes are
                // kept. A "$<" that is not closed this way is copied like other text.
                i = end;
                continue;
            }
        }
        // Tested only when a byte is about to be written, so a string that fills the room exactly
        // still fits, and so does padding behind it.
        if (size == room) return room + 1;
        out[size++] = in[i];
    }
    return size;
}

}  // namespace

bool Terminfo::Set(Cap cap, std::string_view value) {
    const auto i = static_cast<std::size_t>(cap);
    // Cleared first, so that a string that does not fit leaves the capability absent and not with
    // its former value.
    size[i] = 0;
    const std::size_t room = text.size() - used;
    const std::size_t length = WithoutPadding(value, text.data() + used, room);
    // Some bytes may have been written past used by now; since used stays put, the next Set writes
    // over them.
    if (length > room) return false;
    // Offsets and not pointers, so a copied record still finds its strings in its own text. They
    // fit 16 bits because text holds 2048 bytes.
    at[i] = static_cast<uint16_t>(used);
    size[i] = static_cast<uint16_t>(length);
    used += length;
    return true;
}

bool ParseTerminfo(std::span<const uint8_t> entry, Terminfo& out) {
    Layout layout{};
    if (!ReadLayout(entry, layout)) return false;
    // Only once the layout holds: a rejected entry leaves the caller's record untouched.
    out = Terminfo{};
    out.colours = ReadColours(entry, layout);
    out.backColourErase =
        layout.booleanCount > BceIndex && entry[layout.booleansAt + BceIndex] == 1;
    for (std::size_t c = 0; c < CapCount; ++c) {
        const std::size_t index = CapTable[c].index;
        // The offsets are two bytes each: Cup, at index 10, has its own at stringsAt + 20.
        if (index >= layout.stringCount) continue;
        const std::size_t at = layout.stringsAt + 2 * index;
        const int offset = static_cast<int16_t>(entry[at] | entry[at + 1] << 8);
        // The result is not needed: an empty string and one without room both leave size at 0,
        // which Has reports as absent.
        out.Set(static_cast<Cap>(c), TableString(entry, layout, offset));
    }
    return true;
}

Terminfo XtermDefaults() {
    struct Default {
        Cap cap;
        std::string_view value;
    };
    static constexpr Default Defaults[] = {
        {Cap::Csr, "\x1b[%i%p1%d;%p2%dr"},
        {Cap::Clear, "\x1b[H\x1b[2J"},
        {Cap::El, "\x1b[K"},
        {Cap::Ed, "\x1b[J"},
        {Cap::Hpa, "\x1b[%i%p1%dG"},
        {Cap::Cup, "\x1b[%i%p1%d;%p2%dH"},
        {Cap::Civis, "\x1b[?25l"},
        {Cap::Cnorm, "\x1b[?25h"},
        {Cap::Smacs, "\x1b(0"},
        {Cap::Bold, "\x1b[1m"},
        {Cap::Smcup, "\x1b[?1049h"},
        {Cap::Rev, "\x1b[7m"},
        {Cap::Smul, "\x1b[4m"},
        {Cap::Ech, "\x1b[%p1%dX"},
        {Cap::Rmacs, "\x1b(B"},
        {Cap::Sgr0, "\x1b[0m"},
        {Cap::Rmcup, "\x1b[?1049l"},
        {Cap::Rmul, "\x1b[24m"},
        {Cap::Nel,
         "\x1b"
         "E"},
        {Cap::Dl, "\x1b[%p1%dM"},
        {Cap::Cud, "\x1b[%p1%dB"},
        {Cap::Indn, "\x1b[%p1%dS"},
        {Cap::Il, "\x1b[%p1%dL"},
        {Cap::Cub, "\x1b[%p1%dD"},
        {Cap::Cuf, "\x1b[%p1%dC"},
        {Cap::Rin, "\x1b[%p1%dT"},
        {Cap::Cuu, "\x1b[%p1%dA"},
        {Cap::Vpa, "\x1b[%i%p1%dd"},
        {Cap::Ind,
         "\x1b"
         "D"},
        {Cap::Ri,
         "\x1b"
         "M"},
        {Cap::Acsc, "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"},
        {Cap::Smam, "\x1b[?7h"},
        {Cap::Rmam, "\x1b[?7l"},
    };
    Terminfo info;
    info.colours = 8;
    info.backColourErase = true;
    // Enacs has no row above, so Has stays false for it.
    for (const Default& d : Defaults) info.Set(d.cap, d.value);
    return info;
}

}  // namespace qm::terminal
