// The issue file reader: lines and skips through a buffer of its own.
#include "reader/issue_file.h"

#include <cstring>

namespace qm::reader {
namespace {

constexpr uint8_t CarriageReturn = 13;
constexpr uint8_t LineFeed = 10;
constexpr uint8_t CtrlZ = 26;
constexpr std::ptrdiff_t SkipBlock = 64;  // bytes counted at a time when skipping lines

}  // namespace

IssueFile::~IssueFile() {
    // Only a failure that unwound out of a loader leaves the file open; its close result
    // has nowhere to go.
    if (handle_ >= 0) files_.Close(handle_);
}

int IssueFile::Open() {
    if (handle_ >= 0) {
        files_.Close(handle_);
        handle_ = -1;
    }
    endOfText_ = false;
    endInBuffer_ = false;
    pendingCr_ = false;
    filled_ = false;
    bufferStart_ = bufferEnd_ = 0;
    int handle = -1;
    const int error = files_.Open(name_, handle);
    if (error != platform::dos::Ok) return error;
    handle_ = handle;
    return platform::dos::Ok;
}

int IssueFile::Close() {
    if (handle_ < 0) return platform::dos::InvalidHandle;
    const int handle = handle_;
    handle_ = -1;  // the descriptor is gone whatever the close answers
    return files_.Close(handle);
}

int IssueFile::Refill() {
    // A long skip reads thousands of fills: between them the host keeps the screen alive
    // and may end the program on a break request.
    if (filled_ && machine_ != nullptr) machine_->Busy();
    filled_ = true;
    std::size_t got = 0;
    const int error = files_.Read(handle_, buffer_, got);
    bufferStart_ = 0;
    bufferEnd_ = 0;
    if (error != platform::dos::Ok) return error;
    if (got == 0) {
        endOfText_ = true;
        return platform::dos::Ok;
    }
    // A Ctrl-Z ends the text for good: cut the buffer there, so that the line scan looks
    // for carriage returns only, and never read the file again.
    if (const void* z = std::memchr(buffer_.data(), CtrlZ, got)) {
        got = static_cast<std::size_t>(static_cast<const uint8_t*>(z) - buffer_.data());
        endInBuffer_ = true;
    }
    bufferEnd_ = got;
    return platform::dos::Ok;
}

bool IssueFile::HasBytes(int& error) {
    error = platform::dos::Ok;
    while (bufferStart_ == bufferEnd_) {
        if (endInBuffer_) endOfText_ = true;
        if (endOfText_) return false;
        error = Refill();
        if (error != platform::dos::Ok) return false;
    }
    return true;
}

int IssueFile::SkipLines(int32_t count) {
    if (count <= 0) return platform::dos::Ok;
    if (handle_ < 0) return platform::dos::InvalidHandle;
    while (count > 0) {
        int error = platform::dos::Ok;
        if (!HasBytes(error)) return error;
        if (pendingCr_) {
            pendingCr_ = false;
            if (buffer_[bufferStart_] == LineFeed) {
                ++bufferStart_;
                continue;
            }
        }
        // Every CR ends a line; an LF right after one is part of that line end.
        const uint8_t* p = buffer_.data() + bufferStart_;
        const uint8_t* const end = buffer_.data() + bufferEnd_;
        // Whole blocks that do not hold the last line end to skip only need their CRs
        // counted; an LF there is one more byte of a dropped line.
        while (end - p >= SkipBlock) {
            uint8_t lineEnds = 0;
            for (std::ptrdiff_t i = 0; i < SkipBlock; ++i) lineEnds += p[i] == CarriageReturn;
            if (lineEnds >= count) break;
            count -= lineEnds;
            p += SkipBlock;
        }
        while (count > 0) {
            const auto* cr = static_cast<const uint8_t*>(std::memchr(p, CarriageReturn, end - p));
            if (cr == nullptr) {
                p = end;  // the line goes on in the next fill
                break;
            }
            p = cr + 1;
            --count;
            if (p == end) {
                pendingCr_ = true;
            } else if (*p == LineFeed) {
                ++p;
            }
        }
        bufferStart_ = static_cast<std::size_t>(p - buffer_.data());
    }
    return platform::dos::Ok;
}

int IssueFile::ReadLineInto(char* out, std::size_t room, std::size_t& length) {
    length = 0;
    if (handle_ < 0) return platform::dos::InvalidHandle;
    for (;;) {
        int error = platform::dos::Ok;
        if (!HasBytes(error)) return error;
        const uint8_t* const begin = buffer_.data() + bufferStart_;
        const std::size_t available = bufferEnd_ - bufferStart_;
        if (pendingCr_) {
            // The line before ended with a CR as the last byte of a fill.
            pendingCr_ = false;
            if (*begin == LineFeed) {
                ++bufferStart_;
                continue;
            }
        }
        const auto* cr = static_cast<const uint8_t*>(std::memchr(begin, CarriageReturn, available));
        const std::size_t span = cr != nullptr ? static_cast<std::size_t>(cr - begin) : available;
        const std::size_t keep = span < room - length ? span : room - length;
        std::memcpy(out + length, begin, keep);
        length += keep;
        if (cr == nullptr) {
            bufferStart_ = bufferEnd_;  // the line goes on in the next fill
            continue;
        }
        bufferStart_ += span + 1;
        if (bufferStart_ < bufferEnd_) {
            if (buffer_[bufferStart_] == LineFeed) ++bufferStart_;
        } else {
            pendingCr_ = true;
        }
        return platform::dos::Ok;
    }
}

}  // namespace qm::reader
