// Expanding a parameterised terminfo string (cup, csr, hpa, ...) with its numbers.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace qm::terminal {

// Writes `cap` with the parameters in place to out; returns the bytes written, or
// room + 1 when they do not fit. The string's % language as terminfo has it: output
// (%% %c %d %s and printf forms), parameters and variables (%p %P %g), constants (%'c'
// %{n}), arithmetic and logic, %i, and %? %t %e %; conditions. A malformed string gives
// what it gives, never a read outside it.
std::size_t ExpandCap(std::string_view cap, std::initializer_list<int> params, char* out,
                      std::size_t room);

}  // namespace qm::terminal
