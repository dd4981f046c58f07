// The length-prefixed strings of the program: a fixed room of N characters (N <= 255),
// longer text cut to its first N, never wrapped, never allocated.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm::console {

template <std::size_t N>
class ShortString {
    static_assert(N >= 1 && N <= 255, "a length byte holds 0-255");

  public:
    constexpr ShortString() = default;
    constexpr ShortString(std::string_view text) { Assign(text); }  // NOLINT: implicit by design

    static constexpr std::size_t Room = N;
    constexpr std::size_t size() const { return length_; }
    constexpr bool empty() const { return length_ == 0; }
    constexpr std::string_view view() const { return {chars_.data(), length_}; }
    constexpr operator std::string_view() const { return view(); }  // NOLINT
    constexpr char operator[](std::size_t i) const { return chars_[i]; }

    constexpr void Clear() { length_ = 0; }
    constexpr void Assign(std::string_view text) {
        length_ = 0;
        Append(text);
    }
    // Appends what fits; the rest of `text` is cut.
    constexpr void Append(std::string_view text) {
        const std::size_t n = std::min(text.size(), N - length_);
        std::copy_n(text.data(), n, chars_.data() + length_);
        length_ = static_cast<uint8_t>(length_ + n);
    }
    constexpr void Append(char c) { Append(std::string_view(&c, 1)); }
    // Room for writers that fill the characters directly (the text reader).
    constexpr char* data() { return chars_.data(); }
    constexpr void SetLength(std::size_t n) { length_ = static_cast<uint8_t>(std::min(n, N)); }

    friend constexpr bool operator==(const ShortString& a, std::string_view b) {
        return a.view() == b;
    }

  private:
    std::array<char, N> chars_{};
    uint8_t length_ = 0;
};

}  // namespace qm::console
