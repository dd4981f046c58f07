// The query folded: UTF-8 to code page 437, one case, blanks as single spaces.
#include "finder/phrase.h"

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace qm::finder {
namespace {

constexpr uint8_t Space = 0x20;

// Upper-case letters of code page 437 and their lower-case partners.
struct CasePair {
    uint8_t upper;
    uint8_t lower;
};
constexpr std::array<CasePair, 10> CasePairs{{
    {0x80, 0x87},  // Ç ç
    {0x8E, 0x84},  // Ä ä
    {0x8F, 0x86},  // Å å
    {0x90, 0x82},  // É é
    {0x92, 0x91},  // Æ æ
    {0x99, 0x94},  // Ö ö
    {0x9A, 0x81},  // Ü ü
    {0xA5, 0xA4},  // Ñ ñ
    {0xE4, 0xE5},  // Σ σ
    {0xE8, 0xED},  // Φ φ
}};

constexpr std::array<uint8_t, 256> MakeFolding() {
    std::array<uint8_t, 256> fold{};
    for (int c = 0; c < 256; ++c) fold[c] = static_cast<uint8_t>(c);
    for (int c = 'A'; c <= 'Z'; ++c) fold[c] = static_cast<uint8_t>(c - 'A' + 'a');
    for (const CasePair& pair : CasePairs) fold[pair.upper] = pair.lower;
    // The cells that show blank.
    fold[0x00] = Space;
    fold[0xFF] = Space;
    return fold;
}
constexpr std::array<uint8_t, 256> Folding = MakeFolding();

// A character typed in a query that the issues write otherwise, or a blank.
char32_t Typed(char32_t c) {
    switch (c) {
        case U'\t':
        case U'\n':
        case U'\r':
        case U'\u00A0':  // no-break space
            return U' ';
        case U'\u2018':
        case U'\u2019':
            return U'\'';
        case U'\u201C':
        case U'\u201D':
            return U'"';
        default:
            return c;
    }
}

}  // namespace

std::string_view PhraseErrorText(PhraseError error) {
    switch (error) {
        case PhraseError::None:
            return {};
        case PhraseError::Empty:
            return "no words to find";
        case PhraseError::TooLong:
            return "the words to find are too long (160 characters at most)";
        case PhraseError::NotUtf8:
            return "the words to find are not in UTF-8";
        case PhraseError::NotInIssues:
            return "the words to find hold a character the issues cannot hold";
    }
    return {};
}

uint8_t FoldedByte(uint8_t code) {
    return Folding[code];
}

PhraseError Phrase::Assign(std::string_view utf8) {
    length_ = 0;
    std::size_t at = 0;
    bool blankPending = false;  // a blank run seen after a word, not yet written
    while (at < utf8.size()) {
        char32_t c = 0;
        if (!platform::NextCodePoint(utf8, at, c)) return PhraseError::NotUtf8;
        uint8_t code = 0;
        if (!platform::UnicodeToCp437(Typed(c), code)) return PhraseError::NotInIssues;
        const uint8_t folded = Folding[code];
        if (folded == Space) {
            blankPending = length_ > 0;
            continue;
        }
        if (blankPending) {
            if (length_ == bytes_.size()) return PhraseError::TooLong;
            bytes_[length_++] = Space;
            blankPending = false;
        }
        if (length_ == bytes_.size()) return PhraseError::TooLong;
        bytes_[length_++] = folded;
    }
    return length_ == 0 ? PhraseError::Empty : PhraseError::None;
}

}  // namespace qm::finder
