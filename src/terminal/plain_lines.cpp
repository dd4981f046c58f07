// Plain lines out in the locale's set, and typed words in from it.
#include "terminal/plain_lines.h"

#include <cerrno>
#include <cstring>

#include "platform/cp437.h"
#include "platform/write_all.h"

namespace qm::terminal {

bool PlainLines::Line(std::string_view cp437) {
    if (error_ != 0) return false;
    constexpr std::size_t MostPerGlyph = 3;
    for (const char c : cp437) {
        if (out_.size() - length_ < MostPerGlyph + 1 && !Flush()) return false;
        length_ += PlainGlyph(set_, static_cast<uint8_t>(c), &out_[length_]);
    }
    if (out_.size() - length_ < 1 && !Flush()) return false;
    out_[length_++] = '\n';
    return true;
}

bool PlainLines::Flush() {
    if (error_ != 0) return false;
    if (length_ == 0) return true;
    const bool written = platform::WriteAll(fd_, {out_.data(), length_});
    length_ = 0;
    if (!written) error_ = errno != 0 ? errno : EIO;
    return written;
}

bool ArgumentsAsUtf8(const Charset& set, std::span<const char* const> args, std::span<char> out,
                     std::size_t& length) {
    length = 0;
    const auto put = [&](std::string_view bytes) {
        if (out.size() - length < bytes.size()) return false;
        std::memcpy(out.data() + length, bytes.data(), bytes.size());
        length += bytes.size();
        return true;
    };
    // The set's byte as the code page 437 glyph it stands for, in UTF-8.
    const auto putByte = [&](uint8_t byte) {
        if (byte < 0x80) return put(std::string_view(reinterpret_cast<const char*>(&byte), 1));
        for (int code = 0; code < 256; ++code) {
            if (set.bytes[code] == byte)
                return put(platform::Cp437ToUtf8(static_cast<uint8_t>(code)));
        }
        return false;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        bool fits = i == 0 || put(" ");
        const std::string_view arg = args[i];
        // UTF-8 as it is; so too in the C locale, where a terminal that sends more than
        // ASCII sends UTF-8.
        if (set.utf8 || set.askTerminal) {
            fits = fits && put(arg);
        } else {
            for (std::size_t k = 0; fits && k < arg.size(); ++k) {
                fits = putByte(static_cast<uint8_t>(arg[k]));
            }
        }
        if (!fits) {
            length = 0;
            return false;
        }
    }
    return true;
}

}  // namespace qm::terminal
