// How a run ends: the exit code and the words it leaves for the shell, thrown from wherever
// the program ends and caught by main once the terminal is given back.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace qm::platform {

// The one line a failed run leaves for the shell, in a fixed room: ending the program
// allocates nothing.
class ExitReport {
  public:
    static constexpr std::size_t Room = 96;
    ExitReport() = default;
    ExitReport(std::string_view text)  // NOLINT: implicit, like the text it holds
        : length_(text.size() < Room ? text.size() : Room) {
        for (std::size_t i = 0; i < length_; ++i) text_[i] = text[i];
    }
    std::string_view view() const { return {text_.data(), length_}; }
    operator std::string_view() const { return view(); }  // NOLINT
    friend bool operator==(const ExitReport& a, std::string_view b) { return a.view() == b; }

  private:
    std::array<char, Room> text_{};
    std::size_t length_ = 0;
};

// Exit code of a run ended by the break request.
inline constexpr int BreakExitCode = 255;

// Thrown by EndProgram (and by the headless host when its script runs out); main catches
// it after the terminal host has given the terminal back, prints the report and exits.
struct ProgramExit {
    ProgramExit(int exitCode = 0, ExitReport line = {}, ExitReport why = {})
        : code(exitCode), report(line), detail(why) {}
    int code = 0;
    ExitReport report;  // printed to standard output after the terminal is restored
    ExitReport detail;  // the file and the system's reason, for standard error; may be empty
};

}  // namespace qm::platform
