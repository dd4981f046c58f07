// Turns the bytes a terminal sends into PC keystrokes (character and scan code, as a PC
// keyboard's BIOS queues them): the xterm family (CSI and SS3 cursor and function keys,
// with CSI 1;m modifiers), VT220 (CSI n ~), rxvt and the Linux console, Alt+key as an ESC
// prefix, and UTF-8 characters that code page 437 has. Terminal replies and unknown
// sequences are consumed whole and never delivered as loose characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/machine.h"

namespace qm::platform {

// Replies from the terminal that the host asked for.
namespace report {
inline constexpr uint32_t SyncUpdate = 1u << 0;  // DECRQM: synchronized update (?2026) known
inline constexpr uint32_t PrimaryAttributes = 1u << 1;  // DA1 reply: the queries are answered
}  // namespace report

class KeyDecoder {
public:
    static constexpr std::size_t MaxSequence = 32;  // longer sequences are dropped whole
    static constexpr std::size_t OutputRoom = 8;    // decoded keys not yet taken

    // Room for more input: Feed only while this holds, so no decoded key is ever lost.
    bool CanFeed() const;
    void Feed(uint8_t byte);
    // The next decoded key, if any.
    bool Take(PcKey& key);
    // The buffered bytes are the start of a sequence that more bytes could still complete
    // (a lone ESC, or ESC [ 1 ; and so on). The host calls Expire once input has been quiet
    // for the ESC delay; a split between two reads does not decide anything by itself.
    bool Pending() const;
    void Expire();
    // Terminal replies seen since the last call, as report:: bits.
    uint32_t TakeReports();

private:
    void Emit(PcKey key);
    void DecodeSequence();
    std::array<uint8_t, MaxSequence> seq_{};
    std::size_t seqLength_ = 0;
    bool discarding_ = false;  // inside an overlong or string sequence: drop to its end
    std::array<PcKey, OutputRoom> out_{};
    std::size_t outHead_ = 0;
    std::size_t outCount_ = 0;
    uint32_t reports_ = 0;
    uint32_t utf8Need_ = 0;  // continuation bytes still expected
    char32_t utf8Value_ = 0;
};

// The scan code a PC keyboard sends with an ASCII character (US layout), 0 for none.
uint8_t ScanCodeForAscii(uint8_t character);

}  // namespace qm::platform
