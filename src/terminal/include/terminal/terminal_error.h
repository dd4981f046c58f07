// The error the terminal host throws when it cannot take the terminal.
#pragma once

#include <stdexcept>

namespace qm::terminal {

struct TerminalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace qm::terminal
