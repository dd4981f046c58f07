// A query as the finder matches it: words in code page 437, folded to one case, with every
// run of blanks one space, so that a phrase broken across a line end is still found.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm::finder {

inline constexpr std::size_t MaxPhraseLength = 160;  // characters, blanks counted once

enum class PhraseError : uint8_t {
    None,
    Empty,        // nothing but blanks
    TooLong,      // more than MaxPhraseLength characters
    NotUtf8,      // bytes that are no UTF-8
    NotInIssues,  // a character that code page 437 has not, so no issue can hold it
};

// The words of a message about the query, without a stop.
std::string_view PhraseErrorText(PhraseError error);

// The byte a code page 437 character is matched as: letters in lower case (Ä as ä, É as
// é, Σ as σ), every blank (space, 00h, FFh) as a space.
uint8_t FoldedByte(uint8_t code);

class Phrase {
  public:
    // The query typed in UTF-8; several words are one phrase. Curly quotes match the
    // straight ones the issues use.
    PhraseError Assign(std::string_view utf8);

    std::string_view folded() const {
        return {reinterpret_cast<const char*>(bytes_.data()), length_};
    }
    std::size_t size() const { return length_; }

  private:
    std::array<uint8_t, MaxPhraseLength> bytes_{};
    std::size_t length_ = 0;
};

}  // namespace qm::finder
