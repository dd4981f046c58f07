// Lines of code page 437 text on a descriptor that may be anything (a pipe, a file, a
// terminal), in the locale's set as the line host writes it: no escape sequence, no control
// byte but the line feed that ends each line, and no terminal mode touched. And the other
// way, words typed as arguments in the locale's set, as UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "terminal/charset.h"

namespace qm::terminal {

class PlainLines {
  public:
    PlainLines(int fd, const Charset& set) : fd_(fd), set_(set) {}
    PlainLines(const PlainLines&) = delete;
    PlainLines& operator=(const PlainLines&) = delete;

    // The line and a line feed, gathered and written in large pieces. False once a write
    // has failed; error() then holds its errno.
    bool Line(std::string_view cp437);
    // Writes what is gathered; false when that, or an earlier write, failed.
    bool Flush();
    int error() const { return error_; }

  private:
    int fd_;
    const Charset& set_;
    int error_ = 0;
    std::size_t length_ = 0;
    std::array<char, 16 * 1024> out_{};
};

// The words of `args`, typed in the locale's set, as UTF-8 with a space between each two,
// into `out`. False when they do not fit, or hold a byte that the set has no glyph of
// code page 437 for (a set other than UTF-8); `length` is then 0.
bool ArgumentsAsUtf8(const Charset& set, std::span<const char* const> args, std::span<char> out,
                     std::size_t& length);

}  // namespace qm::terminal
