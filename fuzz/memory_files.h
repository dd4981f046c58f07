// An issue file served from memory for the reader's fuzz targets: one name, its bytes,
// reads cut into pieces of a chosen length so that line ends fall on fill boundaries, and
// optionally one read that fails. It counts open handles so that a target can check that a
// load closes what it opened.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "platform/dos_files.h"

namespace qm::fuzz {

inline void Check(bool ok) {
    if (!ok) std::abort();
}

// A small generator for the choices a target derives from its input.
struct Choices {
    uint64_t state;
    uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : Next() % n; }
};

class MemoryFiles final : public platform::FileSystem {
  public:
    static constexpr std::string_view Name = "QLM-01.ASC";
    static constexpr int Handle = 7;

    MemoryFiles(std::span<const uint8_t> bytes, uint64_t seed) : bytes_(bytes), chunks_{seed} {}

    // 0: every read fills as much as asked; otherwise each read gives 1 to `maxChunk` bytes.
    std::size_t maxChunk = 0;
    // The read (counted from 1 over the whole run) that fails with `readError`; 0 for none.
    uint64_t failRead = 0;
    int readError = platform::dos::DataError;

    uint64_t reads = 0;
    int openHandles = 0;
    uint64_t bytesServed = 0;

    int FindFirst(std::string_view name, uint8_t) override {
        return name == Name ? platform::dos::Ok : platform::dos::FileNotFound;
    }
    int Open(std::string_view name, int& handle) override {
        handle = -1;
        if (name != Name) return platform::dos::FileNotFound;
        Check(openHandles == 0);  // a reader never holds two handles of its one file
        ++openHandles;
        position_ = 0;
        handle = Handle;
        return platform::dos::Ok;
    }
    int Read(int handle, std::span<uint8_t> buffer, std::size_t& got) override {
        got = 0;
        Check(handle == Handle && openHandles == 1);
        Check(!buffer.empty());
        if (++reads == failRead) return readError;
        std::size_t n = std::min(buffer.size(), bytes_.size() - position_);
        if (maxChunk != 0) n = std::min<std::size_t>(n, 1 + chunks_.Below(maxChunk));
        std::copy_n(bytes_.data() + position_, n, buffer.data());
        position_ += n;
        got = n;
        bytesServed += n;
        return platform::dos::Ok;
    }
    int Close(int handle) override {
        Check(handle == Handle && openHandles == 1);
        --openHandles;
        return platform::dos::Ok;
    }

  private:
    std::span<const uint8_t> bytes_;
    Choices chunks_;
    std::size_t position_ = 0;
};

// The issue file format read the plain way, one byte at a time: the model the reader's
// buffered scanning must agree with. CR LF or a lone CR end a line, an LF right after a CR
// belongs to the line end, Ctrl-Z or the end of the bytes ends the text.
class ModelReader {
  public:
    explicit ModelReader(std::span<const uint8_t> bytes) {
        const auto z = std::find(bytes.begin(), bytes.end(), uint8_t{26});
        text_ = bytes.first(static_cast<std::size_t>(z - bytes.begin()));
    }
    bool AtEnd() const { return position_ >= text_.size(); }
    // The whole next line (empty past the end of the text).
    std::span<const uint8_t> Next() {
        if (AtEnd()) return {};
        const std::size_t start = position_;
        while (position_ < text_.size() && text_[position_] != 13) ++position_;
        const std::span<const uint8_t> line = text_.subspan(start, position_ - start);
        if (position_ < text_.size()) {
            ++position_;  // the CR
            if (position_ < text_.size() && text_[position_] == 10) ++position_;
        }
        return line;
    }

  private:
    std::span<const uint8_t> text_;
    std::size_t position_ = 0;
};

// The first `room` characters of a model line equal what the reader kept.
inline bool SameCut(std::span<const uint8_t> whole, std::string_view kept, std::size_t room) {
    const std::size_t n = std::min(whole.size(), room);
    return kept.size() == n &&
           std::equal(kept.begin(), kept.end(), whole.begin(),
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

}  // namespace qm::fuzz
