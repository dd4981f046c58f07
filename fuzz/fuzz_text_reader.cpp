// Arbitrary file bytes through the issue file reader, read as 70- and 80-character lines
// and skipped lines until the end of the text, against a byte-at-a-time model of the file
// format. The first four bytes choose how reads are cut, the order of the calls, a reopen
// now and then, and a read that fails. Checks: every line is the model's line cut to the
// room it is read into, past the end every line is empty, a failed read answers its error,
// every byte is served at most once per open, and the reader keeps no second handle.
#include <cstddef>
#include <cstdint>
#include <span>

#include "console/short_string.h"
#include "headless/headless_host.h"
#include "memory_files.h"
#include "platform/machine.h"
#include "reader/issue_file.h"

namespace {

using qm::fuzz::Check;
using qm::fuzz::Choices;
using qm::fuzz::MemoryFiles;
using qm::fuzz::ModelReader;
using qm::fuzz::SameCut;
namespace dos = qm::platform::dos;

constexpr std::size_t HeaderBytes = 4;
constexpr int ReadsPastEnd = 3;
constexpr int MaxReopens = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < HeaderBytes) return 0;
    const std::span<const uint8_t> file(data + HeaderBytes, size - HeaderBytes);
    MemoryFiles files(file, data[1]);
    files.maxChunk = data[0];
    files.failRead = (data[3] & 0x80) != 0 ? (data[3] & 0x7F) + 1u : 0;
    Choices choose{uint64_t{data[2]} << 32 | size};

    qm::headless::HeadlessHost host;
    qm::platform::Machine machine(qm::platform::AdapterKind::Vga, host, files);
    qm::reader::IssueFile issue(machine);
    issue.SetName(MemoryFiles::Name);
    Check(issue.Open() == dos::Ok);
    ModelReader model(file);
    int reopens = 0;
    int pastEnd = 0;
    qm::console::ShortString<70> stored;
    qm::console::ShortString<80> scratch;
    while (pastEnd < ReadsPastEnd) {
        if (model.AtEnd()) ++pastEnd;
        const uint32_t op = choose.Below(64);
        int error = dos::Ok;
        if (op == 0 && reopens < MaxReopens) {
            // Every load starts again at line 1 of a freshly opened file.
            ++reopens;
            Check(issue.Close() == dos::Ok);
            error = issue.Open();
            Check(error == dos::Ok);
            model = ModelReader(file);
            pastEnd = 0;
            continue;
        }
        const uint64_t readsBefore = files.reads;
        if (op < 24) {
            error = issue.ReadLine(stored);
            if (error == dos::Ok) Check(SameCut(model.Next(), stored, 70));
        } else if (op < 48) {
            error = issue.ReadLine(scratch);
            if (error == dos::Ok) Check(SameCut(model.Next(), scratch, 80));
        } else {
            const int32_t count = static_cast<int32_t>(choose.Below(6));  // 0 skips nothing
            error = issue.SkipLines(count);
            if (error == dos::Ok) {
                for (int32_t i = 0; i < count; ++i) model.Next();
            }
        }
        if (error != dos::Ok) {
            // Only the chosen read fails, and its error comes back unchanged.
            Check(files.failRead != 0 && files.reads == files.failRead &&
                  files.reads > readsBefore && error == files.readError);
            break;
        }
    }
    Check(issue.Close() == dos::Ok);
    Check(files.openHandles == 0);
    // Linear by construction: each open serves the file's bytes once at most.
    Check(files.bytesServed <= file.size() * static_cast<uint64_t>(reopens + 1));
    Check(issue.Close() == dos::InvalidHandle);  // a second close has no handle to close
    return 0;
}
