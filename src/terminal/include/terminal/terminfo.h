// The terminal's terminfo entry through libtinfo: the capabilities the host uses, copied
// into a fixed-size record once at start, and the parameterised ones expanded by tiparm.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace qm::terminal {

// The string capabilities used, by their terminfo names.
enum class Cap : uint8_t {
    Csr,    // change_scroll_region
    Clear,  // clear_screen
    El,     // clr_eol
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
    Indn,   // parm_index
    Il,     // parm_insert_line
    Cub,    // parm_left_cursor
    Cuf,    // parm_right_cursor
    Rin,    // parm_rindex
    Ind,    // scroll_forward
    Ri,     // scroll_reverse
    Acsc,   // acs_chars
    Smam,   // enter_am_mode
    Rmam,   // exit_am_mode
    Enacs,  // ena_acs
    Setaf,  // set_a_foreground
    Setab,  // set_a_background
    Count
};
inline constexpr std::size_t CapCount = static_cast<std::size_t>(Cap::Count);

// Each capability's terminfo name, in the order of Cap.
inline constexpr std::array<std::string_view, CapCount> CapNames{
    "csr",  "clear", "el",    "hpa",  "cup",   "civis", "cnorm", "smacs", "bold",  "smcup", "rev",
    "smul", "ech",   "rmacs", "sgr0", "rmcup", "rmul",  "nel",   "dl",    "indn",  "il",    "cub",
    "cuf",  "rin",   "ind",   "ri",   "acsc",  "smam",  "rmam",  "enacs", "setaf", "setab",
};

// The colors number of an entry whose setaf and setab take a 24-bit colour as one number,
// red times 65536 plus green times 256 plus blue (xterm-direct and its kin).
inline constexpr int DirectColours = 1 << 24;

struct Terminfo {
    int colours = 0;                        // the "colors" number; 0 when the entry has none
    bool backColourErase = false;           // bce: an erase fills with the pen's background
    std::array<uint16_t, CapCount> at{};    // where each string starts in text
    std::array<uint16_t, CapCount> size{};  // its length; 0 when the entry has none
    std::array<char, 2048> text{};
    std::size_t used = 0;

    bool Has(Cap cap) const { return size[static_cast<std::size_t>(cap)] != 0; }
    // 24-bit colour in the entry's own setaf and setab.
    bool DirectColour() const {
        return colours >= DirectColours && Has(Cap::Setaf) && Has(Cap::Setab);
    }
    std::string_view Get(Cap cap) const {
        const auto i = static_cast<std::size_t>(cap);
        return {text.data() + at[i], size[i]};
    }
    // Sets a capability without its padding ($<5>: delays are the terminal driver's
    // business on hardware long gone, and a pty needs none); false when the record has no
    // room left for it.
    bool Set(Cap cap, std::string_view value);
};

// Reads the entry of `term` as libtinfo finds it (setupterm: $TERMINFO, ~/.terminfo,
// $TERMINFO_DIRS, then the system's database); false when there is none, or libtinfo
// will not use it (a generic or hard-copy type). Nothing of libtinfo's is kept after.
bool ReadTerminfo(const char* term, Terminfo& out);

// Writes `cap` with the parameters in place to out (tiparm); returns the bytes written, or
// room + 1 when they do not fit or the string cannot be expanded safely: it takes a string
// parameter (%s, %l), holds a NUL, or is longer than any real terminal's.
std::size_t ExpandCap(std::string_view cap, std::initializer_list<int> params, char* out,
                      std::size_t room);

// The sequences of today's xterm, for a terminal without an entry.
Terminfo XtermDefaults();

}  // namespace qm::terminal
