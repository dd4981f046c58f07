// A compiled terminfo entry, read into a fixed-size record: the colours, the booleans and
// the string capabilities the terminal host uses, padding taken out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qm::terminal {

// The string capabilities used, by their terminfo names.
enum class Cap : uint8_t {
    Csr,    // change_scroll_region
    Clear,  // clear_screen
    El,     // clr_eol
    Ed,     // clr_eos
    Hpa,    // column_address
    Cup,    // cursor_address
    Civis,  // cursor_invisible
    Cnorm,  // cursor_normal
    Smacs,  // enter_alt_charset_mode
    Bold,   // enter_bold_mode
    Smcup,  // enter_ca_mode
    Rev,    // enter_reverse_mode
    Smul,   // enter_underline_mode
    Ech,    // erase_chars
    Rmacs,  // exit_alt_charset_mode
    Sgr0,   // exit_attribute_mode
    Rmcup,  // exit_ca_mode
    Rmul,   // exit_underline_mode
    Nel,    // newline
    Dl,     // parm_delete_line
    Cud,    // parm_down_cursor
    Indn,   // parm_index
    Il,     // parm_insert_line
    Cub,    // parm_left_cursor
    Cuf,    // parm_right_cursor
    Rin,    // parm_rindex
    Cuu,    // parm_up_cursor
    Vpa,    // row_address
    Ind,    // scroll_forward
    Ri,     // scroll_reverse
    Acsc,   // acs_chars
    Smam,   // enter_am_mode
    Rmam,   // exit_am_mode
    Enacs,  // ena_acs
    Count
};
inline constexpr std::size_t CapCount = static_cast<std::size_t>(Cap::Count);

// Each capability's place among a compiled entry's strings, and its name.
struct CapInfo {
    uint16_t index;
    std::string_view name;
};
inline constexpr std::array<CapInfo, CapCount> CapTable{{
    {3, "csr"},    {5, "clear"},  {6, "el"},     {7, "ed"},      {8, "hpa"},    {10, "cup"},
    {13, "civis"}, {16, "cnorm"}, {25, "smacs"}, {27, "bold"},   {28, "smcup"}, {34, "rev"},
    {36, "smul"},  {37, "ech"},   {38, "rmacs"}, {39, "sgr0"},   {40, "rmcup"}, {44, "rmul"},
    {103, "nel"},  {106, "dl"},   {107, "cud"},  {109, "indn"},  {110, "il"},   {111, "cub"},
    {112, "cuf"},  {113, "rin"},  {114, "cuu"},  {127, "vpa"},   {129, "ind"},  {130, "ri"},
    {146, "acsc"}, {151, "smam"}, {152, "rmam"}, {155, "enacs"},
}};

struct Terminfo {
    int colours = 0;                        // the "colors" number; 0 when the entry has none
    bool backColourErase = false;           // bce: an erase fills with the pen's background
    std::array<uint16_t, CapCount> at{};    // where each string starts in text
    std::array<uint16_t, CapCount> size{};  // its length; 0 when the entry has none
    std::array<char, 2048> text{};
    std::size_t used = 0;

    bool Has(Cap cap) const { return size[static_cast<std::size_t>(cap)] != 0; }
    std::string_view Get(Cap cap) const {
        const auto i = static_cast<std::size_t>(cap);
        return {text.data() + at[i], size[i]};
    }
    // Sets a capability; false when the record has no room left for it.
    bool Set(Cap cap, std::string_view value);
};

// Reads a compiled entry (legacy or extended number format); false when the bytes are not
// a well-formed entry. A pure function of the bytes: nothing outside them is read. A
// string that runs past the entry's string table, or does not fit the record, is absent.
bool ParseTerminfo(std::span<const uint8_t> entry, Terminfo& out);

// The sequences of today's xterm, for a terminal without an entry.
Terminfo XtermDefaults();

}  // namespace qm::terminal
