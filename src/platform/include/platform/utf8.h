// The one UTF-8 decoder: fed a byte at a time (keys arrive so from a terminal), or run over
// a whole string. Strict: overlong forms, surrogates and code points past 10FFFFh are no
// characters.
#pragma once

#include <cstdint>
#include <string_view>

namespace qm::platform {

class Utf8Decoder {
  public:
    enum class Step : uint8_t {
        Partial,  // the byte was taken; more of the character is to come
        Done,     // the byte ended a character: value() holds it
        Invalid,  // the byte starts no character (a stray continuation, C0, C1, F5h-FFh)
        Broken,   // the byte does not continue the character begun: that character is
                  // dropped, and the byte was not taken (feed it again)
    };

    constexpr Step Feed(uint8_t byte) {
        if (need_ > 0) {
            if (byte < low_ || byte > high_) {
                need_ = 0;
                return Step::Broken;
            }
            value_ = value_ << 6 | (byte & 0x3F);
            low_ = 0x80;
            high_ = 0xBF;
            return --need_ == 0 ? Step::Done : Step::Partial;
        }
        if (byte < 0x80) {
            value_ = byte;
            return Step::Done;
        }
        // A lead byte, with the range its first continuation byte must fall in.
        low_ = 0x80;
        high_ = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF) {
            need_ = 1;
            value_ = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            need_ = 2;
            value_ = byte & 0x0F;
            if (byte == 0xE0) low_ = 0xA0;   // no overlong form
            if (byte == 0xED) high_ = 0x9F;  // no surrogate
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            need_ = 3;
            value_ = byte & 0x07;
            if (byte == 0xF0) low_ = 0x90;   // no overlong form
            if (byte == 0xF4) high_ = 0x8F;  // nothing past 10FFFFh
        } else {
            return Step::Invalid;
        }
        return Step::Partial;
    }

    // True while a character is begun and not yet ended.
    constexpr bool Pending() const { return need_ > 0; }
    constexpr char32_t value() const { return value_; }
    constexpr void Reset() { need_ = 0; }

  private:
    uint8_t need_ = 0;  // continuation bytes still expected
    uint8_t low_ = 0x80;
    uint8_t high_ = 0xBF;
    char32_t value_ = 0;
};

// The character that starts at `at` in `text`; `at` moves past it. False, with `at` past
// the offending bytes, when no whole valid character starts there.
constexpr bool NextCodePoint(std::string_view text, std::size_t& at, char32_t& codePoint) {
    Utf8Decoder decoder;
    while (at < text.size()) {
        switch (decoder.Feed(static_cast<uint8_t>(text[at]))) {
            case Utf8Decoder::Step::Partial:
                ++at;
                break;
            case Utf8Decoder::Step::Done:
                ++at;
                codePoint = decoder.value();
                return true;
            case Utf8Decoder::Step::Invalid:
                ++at;
                return false;
            case Utf8Decoder::Step::Broken:
                return false;
        }
    }
    return false;  // cut short
}

// The one character `text` holds; 0 when it holds none, more than one, or a broken one.
constexpr char32_t SingleCodePoint(std::string_view text) {
    std::size_t at = 0;
    char32_t codePoint = 0;
    if (!NextCodePoint(text, at, codePoint) || at != text.size()) return 0;
    return codePoint;
}

static_assert(SingleCodePoint("\xE2\x96\x88") == U'█' && SingleCodePoint("\xC0\x80") == 0 &&
              SingleCodePoint("\xED\xA0\x80") == 0 && SingleCodePoint("ab") == 0);

}  // namespace qm::platform
