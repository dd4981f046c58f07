// Arbitrary bytes as a compiled terminfo entry: as given, and with the legacy and the
// extended number format's magic written over the first two bytes, each in a buffer of
// exactly its size so that a read past the entry is caught. Each string the reader keeps
// is then expanded with parameters taken from the input into an output buffer of exactly
// the room it is given. Checks: the entry is accepted exactly when its header fits its
// size; the colours are a number of the entry's width, as a plain reading of the numbers
// section has them; every kept string lies inside the record's text, holds no NUL, and
// is the entry's own string where that has no padding to take out; an expansion never
// writes past its room and says so when it does not fit.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "terminal/terminal_caps.h"
#include "terminal/terminfo_entry.h"
#include "terminal/terminfo_params.h"

namespace {

using qm::terminal::Cap;
using qm::terminal::CapCount;
using qm::terminal::CapTable;
using qm::terminal::Terminfo;

void Check(bool ok) {
    if (!ok) std::abort();
}

constexpr uint16_t LegacyMagic = 0432;
constexpr uint16_t ExtendedMagic = 01036;

int16_t Short(std::span<const uint8_t> b, std::size_t at) {
    return static_cast<int16_t>(b[at] | b[at + 1] << 8);
}

// The entry's sections read field by field, as the format describes them.
struct PlainEntry {
    bool whole = false;  // the header's sections fit the bytes
    int64_t colours = 0;
    std::size_t strings = 0, stringCount = 0, table = 0, tableBytes = 0;
};

PlainEntry ReadPlain(std::span<const uint8_t> b) {
    PlainEntry e;
    if (b.size() < 12) return e;
    const auto magic = static_cast<uint16_t>(Short(b, 0));
    if (magic != LegacyMagic && magic != ExtendedMagic) return e;
    int64_t counts[5];
    for (int i = 0; i < 5; ++i) {
        counts[i] = Short(b, 2 + 2 * static_cast<std::size_t>(i));
        if (counts[i] < 0) return e;
    }
    const int64_t width = magic == ExtendedMagic ? 4 : 2;
    int64_t numbers = 12 + counts[0] + counts[1];
    if (numbers % 2 != 0) ++numbers;
    const int64_t strings = numbers + width * counts[2];
    const int64_t table = strings + 2 * counts[3];
    if (table + counts[4] > static_cast<int64_t>(b.size())) return e;
    e.whole = true;
    e.strings = static_cast<std::size_t>(strings);
    e.stringCount = static_cast<std::size_t>(counts[3]);
    e.table = static_cast<std::size_t>(table);
    e.tableBytes = static_cast<std::size_t>(counts[4]);
    if (counts[2] > 13) {
        const auto at = static_cast<std::size_t>(numbers + width * 13);
        int64_t value = 0;
        for (int64_t i = width - 1; i >= 0; --i) {
            value = value << 8 | b[at + static_cast<std::size_t>(i)];
        }
        value = width == 2 ? static_cast<int16_t>(value) : static_cast<int32_t>(value);
        e.colours = std::max<int64_t>(value, 0);
    }
    return e;
}

// String `index` of the entry when it is present and ends inside the table.
bool PlainString(std::span<const uint8_t> b, const PlainEntry& e, std::size_t index,
                 std::string_view& out) {
    if (index >= e.stringCount) return false;
    const int offset = Short(b, e.strings + 2 * index);
    if (offset < 0 || static_cast<std::size_t>(offset) >= e.tableBytes) return false;
    const auto* first = reinterpret_cast<const char*>(b.data() + e.table);
    const std::string_view table(first, e.tableBytes);
    const std::size_t nul = table.find('\0', static_cast<std::size_t>(offset));
    if (nul == std::string_view::npos) return false;
    out = table.substr(static_cast<std::size_t>(offset), nul - static_cast<std::size_t>(offset));
    return true;
}

// The parameters and the room of the expansions, from the input's last bytes.
struct Expansion {
    int params[9];
    std::size_t room;
};

Expansion ExpansionFrom(std::span<const uint8_t> data) {
    static constexpr int Picks[8] = {0, 1, 24, 79, -1, 32767, INT_MAX, INT_MIN};
    Expansion x{};
    for (std::size_t i = 0; i < 9; ++i) {
        const uint8_t b = data.size() > i ? data[data.size() - 1 - i] : 0;
        x.params[i] = (b & 0x80) != 0 ? Picks[b & 7] : b;
    }
    x.room = data.empty() ? 64 : data[0] % 130;
    return x;
}

void CheckExpansion(std::string_view cap, const Expansion& x) {
    std::vector<char> out(x.room);  // exactly the room: a write past it is caught
    const int* p = x.params;
    const std::size_t n = qm::terminal::ExpandCap(
        cap, {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]}, out.data(), x.room);
    Check(n <= x.room + 1);
}

void CheckEntry(std::span<const uint8_t> entry, const Expansion& x) {
    const PlainEntry plain = ReadPlain(entry);
    Terminfo info;
    Check(qm::terminal::ParseTerminfo(entry, info) == plain.whole);
    if (!plain.whole) return;
    Check(info.colours == plain.colours);
    Check(info.used <= info.text.size());
    for (std::size_t c = 0; c < CapCount; ++c) {
        const auto cap = static_cast<Cap>(c);
        Check(std::size_t{info.at[c]} + info.size[c] <= info.used);
        const std::string_view kept = info.Get(cap);
        Check(kept.find('\0') == std::string_view::npos);
        std::string_view given;
        const bool present = PlainString(entry, plain, CapTable[c].index, given);
        if (!present) Check(!info.Has(cap));
        if (present && given.find('$') == std::string_view::npos &&
            given.size() <= info.text.size() - info.used) {
            Check(kept == given);
        }
        if (info.Has(cap)) CheckExpansion(kept, x);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::span<const uint8_t> input(data, size);
    const Expansion x = ExpansionFrom(input);
    CheckEntry(input, x);
    // The whole input as one string of the % language, whatever the entry makes of it.
    CheckExpansion({reinterpret_cast<const char*>(data), size}, x);
    if (size < 2) return 0;
    std::vector<uint8_t> entry(data, data + size);
    for (const uint16_t magic : {LegacyMagic, ExtendedMagic}) {
        entry[0] = static_cast<uint8_t>(magic & 0xFF);
        entry[1] = static_cast<uint8_t>(magic >> 8);
        CheckEntry(entry, x);
    }
    return 0;
}
