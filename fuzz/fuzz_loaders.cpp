// Arbitrary file bytes and arbitrary spans through both loaders, on the headless host:
// LoadComposite with up to 22 spans, then LoadLineRange over the same store. Checks after
// each load: 25 <= Count <= 665; Lines 1 to Count are the model's lines (cut to 70) or
// padding, and no line above Count, no slot 0 and nothing after the store was written; the
// file is closed again; the loading message stands centred on row 12; every byte of the
// file is served at most once per load, so a load is linear in the file size; and a read
// that fails ends the load with the failure line and that error's code.
//
// Input: byte 0 cuts reads (0: whole fills), byte 1 seeds the cuts, byte 2 chooses the
// composite's message and a failing read, byte 3 the number of spans (0-22); then six
// bytes per span (skip, first, last, 16-bit little-endian); the rest is the file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "console/console.h"
#include "headless/headless_host.h"
#include "memory_files.h"
#include "platform/machine.h"
#include "reader/loaders.h"

namespace {

using qm::catalogue::CompositeArticle;
using qm::catalogue::CompositeSpan;
using qm::fuzz::Check;
using qm::fuzz::MemoryFiles;
using qm::fuzz::ModelReader;
using qm::fuzz::SameCut;
using qm::reader::LineStore;
using qm::reader::LineStoreCapacity;
using qm::reader::MinLineCount;
namespace dos = qm::platform::dos;

constexpr std::size_t HeaderBytes = 4;
constexpr std::size_t MaxSpans = 22;
constexpr std::string_view Earlier = "~ left by an earlier load ~";
constexpr std::string_view Unused = "~ slot 0 ~";
constexpr uint8_t CanaryByte = 0xA5;

// The store with room after it that no load may touch.
struct GuardedStore {
    LineStore store;
    std::array<uint8_t, 256> canary;
};
GuardedStore guarded;

// Mostly line numbers near the file's lines, so that runs stay short; a quarter keep the
// whole 16-bit range, extremes and negatives included.
int16_t LineNumber(const uint8_t* p) {
    const auto raw = static_cast<uint16_t>(p[0] | p[1] << 8);
    if ((raw & 0xC000) == 0xC000) {
        return static_cast<int16_t>(static_cast<uint16_t>((raw & 0x3FFF) << 2 | (raw & 3)));
    }
    return static_cast<int16_t>(raw % 1024 - 16);
}

// The lines a load keeps, from the model: `skip` lines dropped, then up to `keep` kept,
// never more than the store holds in all. Returns false once the store is full.
bool ModelSpan(ModelReader& model, int32_t skip, int32_t keep,
               std::array<std::span<const uint8_t>, LineStoreCapacity + 1>& lines, int& count) {
    for (int32_t i = 0; i < skip; ++i) model.Next();
    for (int32_t i = 0; i < keep; ++i) {
        if (count >= LineStoreCapacity) return false;
        lines[static_cast<std::size_t>(++count)] = model.Next();
    }
    return true;
}

void Prefill() {
    for (auto& line : guarded.store.Lines) line.Assign(Earlier);
    guarded.store.Lines[0].Assign(Unused);
    guarded.store.Count = LineStoreCapacity;
    guarded.canary.fill(CanaryByte);
}

void CheckStore(const std::array<std::span<const uint8_t>, LineStoreCapacity + 1>& lines, int kept,
                int countBefore) {
    const LineStore& store = guarded.store;
    Check(store.Count >= MinLineCount && store.Count <= LineStoreCapacity);
    Check(store.Count == (kept < MinLineCount ? MinLineCount : kept));
    for (int k = 1; k <= kept; ++k) {
        Check(SameCut(lines[static_cast<std::size_t>(k)], store.Lines[static_cast<std::size_t>(k)],
                      qm::reader::MaxLineLength));
    }
    for (int k = kept + 1; k <= store.Count; ++k)
        Check(store.Lines[static_cast<std::size_t>(k)].empty());
    // Above Count: what the load before left, untouched.
    for (int k = store.Count + 1; k <= countBefore; ++k) {
        Check(store.Lines[static_cast<std::size_t>(k)] == Earlier);
    }
    Check(store.Lines[0] == Unused);
    for (const uint8_t b : guarded.canary) Check(b == CanaryByte);
}

void CheckMessage(const qm::platform::Machine& m, std::string_view message) {
    if (message.empty()) return;
    const int start = 40 - static_cast<int>(message.size() / 2);
    for (std::size_t i = 0; i < message.size(); ++i) {
        Check(qm::headless::CellChar(m, start + static_cast<int>(i), 12) ==
              static_cast<uint8_t>(message[i]));
        Check(qm::headless::CellAttr(m, start + static_cast<int>(i), 12) == 0xCF);  // 143 on 4
    }
}

// "Runtime error NNN at SSSS:OOOO." with CR LF.
void CheckReport(const qm::platform::ProgramExit& exit, int code) {
    Check(exit.code == code);
    const std::string_view r = exit.report;
    Check(r.size() == 33 && r.substr(0, 14) == "Runtime error " && r.substr(17, 4) == " at " &&
          r[25] == ':' && r.substr(30) == ".\r\n");
    for (const std::size_t i : {14u, 15u, 16u}) Check(r[i] >= '0' && r[i] <= '9');
    for (const std::size_t i : {21u, 22u, 23u, 24u, 26u, 27u, 28u, 29u}) {
        Check((r[i] >= '0' && r[i] <= '9') || (r[i] >= 'A' && r[i] <= 'F'));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < HeaderBytes) return 0;
    const std::size_t spanCount = data[3] % (MaxSpans + 1);
    const std::size_t spanBytes = spanCount * 6;
    if (size < HeaderBytes + spanBytes + 4) return 0;
    std::array<CompositeSpan, MaxSpans> spans{};
    for (std::size_t i = 0; i < spanCount; ++i) {
        const uint8_t* p = data + HeaderBytes + 6 * i;
        spans[i] = {LineNumber(p), LineNumber(p + 2), LineNumber(p + 4)};
    }
    const uint8_t* rangeBytes = data + HeaderBytes + spanBytes;
    const int16_t first = LineNumber(rangeBytes);
    const int16_t last = LineNumber(rangeBytes + 2);
    const std::span<const uint8_t> file(rangeBytes + 4, size - HeaderBytes - spanBytes - 4);

    constexpr std::array<std::string_view, 3> messages = {"", qm::catalogue::ShortsMessage,
                                                          qm::catalogue::InfoMessage};
    const CompositeArticle article{messages[data[2] % 3],
                                   std::span<const CompositeSpan>(spans.data(), spanCount)};

    MemoryFiles files(file, data[1]);
    files.maxChunk = data[0];
    if (data[2] & 0x80) files.failRead = (data[2] >> 2 & 0x1F) + 1u;
    qm::headless::HeadlessHost host;
    qm::platform::Machine machine(qm::platform::AdapterKind::Vga, host, files);
    qm::console::Console console(machine);
    qm::reader::IssueFile issue(machine);
    issue.SetName(MemoryFiles::Name);
    Prefill();

    std::array<std::span<const uint8_t>, LineStoreCapacity + 1> lines{};
    try {
        // The composite: every span from where the one before stopped.
        ModelReader model(file);
        int kept = 0;
        for (const CompositeSpan& span : article.spans) {
            const int32_t keep = span.last < span.first ? 0 : int32_t{span.last} - span.first + 1;
            if (!ModelSpan(model, span.skip, keep, lines, kept)) break;
        }
        const uint64_t servedBefore = files.bytesServed;
        int countBefore = guarded.store.Count;
        qm::reader::LoadComposite(console, guarded.store, issue, article);
        Check(files.openHandles == 0);
        Check(files.bytesServed - servedBefore <= file.size());
        CheckStore(lines, kept, countBefore);
        CheckMessage(machine, article.message);

        // The range over the same store, from line 1 of the file again.
        model = ModelReader(file);
        kept = 0;
        const int32_t keep = last < first ? 0 : int32_t{last} - first + 1;
        ModelSpan(model, int32_t{first} - 1, keep, lines, kept);
        const uint64_t servedBetween = files.bytesServed;
        countBefore = guarded.store.Count;
        for (int k = 1; k <= countBefore; ++k) {
            guarded.store.Lines[static_cast<std::size_t>(k)].Assign(Earlier);
        }
        qm::reader::LoadLineRange(console, guarded.store, issue, first, last);
        Check(files.openHandles == 0);
        Check(files.bytesServed - servedBetween <= file.size());
        CheckStore(lines, kept, countBefore);
        CheckMessage(machine, " Looking For Article ");
        Check(files.failRead == 0 || files.reads < files.failRead);
    } catch (const qm::platform::ProgramExit& exit) {
        Check(files.failRead != 0 && files.reads == files.failRead);
        CheckReport(exit, files.readError);
        Check(guarded.store.Lines[0] == Unused);
        for (const uint8_t b : guarded.canary) Check(b == CanaryByte);
    }
    return 0;
}
