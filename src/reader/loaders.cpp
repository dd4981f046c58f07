// The loaders: a plain run of lines, or a composite of spans, into the line store.
#include "reader/loaders.h"

#include <array>
#include <cstdio>
#include <string>

#include "console/screen_vocabulary.h"
#include "platform/machine.h"
#include "platform/program_exit.h"

namespace qm::reader {
namespace {

namespace colour = console::colour;

// Where each file check stands in the program, as the failure line reports it.
struct CheckSite {
    uint16_t segment;
    uint16_t offset;
};
constexpr uint16_t LoaderSegment = 0x0A3F;
// Each loader's checks, in the order of ReadStep: open, skip, keep, close.
using CheckSites = std::array<CheckSite, 4>;
constexpr CheckSites RangeSites{{{LoaderSegment, 0x00B2},
                                 {LoaderSegment, 0x00E1},
                                 {LoaderSegment, 0x0131},
                                 {LoaderSegment, 0x0158}}};
constexpr CheckSites CompositeSites{{{LoaderSegment, 0x01C6},
                                     {LoaderSegment, 0x0215},
                                     {LoaderSegment, 0x0268},
                                     {LoaderSegment, 0x02B0}}};

constexpr std::string_view LookingForArticle = " Looking For Article ";

// A failed check ends the reading: the place says so before the program stops.
void Check(platform::Machine& machine, const IssueFile& file, ReadResult result,
           const CheckSites& sites) {
    if (result.ok()) return;
    platform::Place place = machine.place();
    place.screen = platform::PlaceScreen::Failure;
    machine.SetPlace(place);
    const CheckSite site = sites[static_cast<std::size_t>(result.step)];
    RuntimeError(result.error, site.segment, site.offset, file.name(), file.failure());
}

// What a DOS error number means, for a failure the system gave no reason for.
std::string_view DosErrorMeaning(int code) {
    namespace dos = platform::dos;
    switch (code) {
        case dos::FileNotFound:
            return "File not found";
        case dos::PathNotFound:
            return "Path not found";
        case dos::TooManyOpenFiles:
            return "Too many open files";
        case dos::AccessDenied:
            return "Access denied";
        case dos::InvalidHandle:
            return "Invalid file handle";
        case dos::DriveNotReady:
            return "Drive not ready";
        case dos::DataError:
            return "Data error";
        default:
            return "General failure";
    }
}

// The loading message must be on the terminal before a long read starts.
void ShowLoadingMessage(console::Console& console, std::string_view message) {
    console.writer.WriteCentered(12, colour::White + colour::Blink, colour::Red, message);
    console.machine().Present();
}

// Keeps the lines first..last after those already in the store. The store is never
// written past its capacity; lines beyond it are not read. `full` tells when it filled.
int KeepLines(IssueFile& file, LineStore& store, int16_t first, int16_t last, bool& full) {
    full = false;
    for (int32_t n = first; n <= last; ++n) {
        if (store.Count >= LineStoreCapacity) {
            full = true;
            return platform::dos::Ok;
        }
        ++store.Count;
        const int error = file.ReadLine(store.Lines[store.Count]);
        if (error != platform::dos::Ok) return error;
    }
    return platform::dos::Ok;
}

// A composite's spans, one after the other from its file's first line; the file stays open.
ReadResult ReadSpans(LineStore& store, IssueFile& file,
                     const catalogue::CompositeArticle& article) {
    if (const int error = file.Open()) return {error, ReadStep::Open};
    store.Count = 0;
    for (const catalogue::CompositeSpan& span : article.spans) {
        if (const int error = file.SkipLines(span.skip)) return {error, ReadStep::Skip};
        bool full = false;
        if (const int error = KeepLines(file, store, span.first, span.last, full)) {
            return {error, ReadStep::Keep};
        }
        if (full) break;
    }
    return {};
}

void PadStore(LineStore& store) {
    if (store.Count >= MinLineCount) return;
    for (int16_t k = static_cast<int16_t>(store.Count + 1); k <= MinLineCount; ++k) {
        store.Lines[k].Clear();
    }
    store.Count = MinLineCount;
}

}  // namespace

void RuntimeError(int code, uint16_t segment, uint16_t offset, std::string_view file,
                  std::string_view reason) {
    // DOS error numbers and 150 + critical errors all fit in three digits.
    const int shown = code < 0 ? 0 : code % 1000;
    std::array<char, 40> line{};
    const int n = std::snprintf(line.data(), line.size(), "Runtime error %03d at %04X:%04X.\r\n",
                                shown, segment, offset);
    const std::string_view report(line.data(), static_cast<std::size_t>(n));
    if (file.empty()) throw platform::ProgramExit{code, report};
    if (reason.empty()) reason = DosErrorMeaning(code);
    std::array<char, platform::ExitReport::Room> why{};
    std::size_t length = 0;
    for (const std::string_view part : {file, std::string_view(": "), reason}) {
        for (const char c : part) {
            if (length < why.size()) why[length++] = c;
        }
    }
    throw platform::ProgramExit{code, report, std::string_view(why.data(), length)};
}

ReadResult ReadLineRange(LineStore& store, IssueFile& file, int16_t first, int16_t last) {
    if (const int error = file.Open()) return {error, ReadStep::Open};
    if (const int error = file.SkipLines(int32_t{first} - 1)) return {error, ReadStep::Skip};
    store.Count = 0;
    bool full = false;
    if (const int error = KeepLines(file, store, first, last, full)) {
        return {error, ReadStep::Keep};
    }
    if (const int error = file.Close()) return {error, ReadStep::Close};
    return {};
}

ReadResult ReadComposite(LineStore& store, IssueFile& file,
                         const catalogue::CompositeArticle& article) {
    if (const ReadResult result = ReadSpans(store, file, article); !result.ok()) return result;
    if (const int error = file.Close()) return {error, ReadStep::Close};
    return {};
}

void LoadLineRange(console::Console& console, LineStore& store, IssueFile& file, int16_t first,
                   int16_t last) {
    console.text.ClearScreen();
    ShowLoadingMessage(console, LookingForArticle);
    Check(console.machine(), file, ReadLineRange(store, file, first, last), RangeSites);
    PadStore(store);
}

void LoadComposite(console::Console& console, LineStore& store, IssueFile& file,
                   const catalogue::CompositeArticle& article) {
    console.text.ClearScreen();
    if (article.HasMessage()) {
        ShowLoadingMessage(console, article.message);
    } else {
        console.machine().Present();
    }
    Check(console.machine(), file, ReadSpans(store, file, article), CompositeSites);
    PadStore(store);  // a short composite is padded before its file is closed
    Check(console.machine(), file, {file.Close(), ReadStep::Close}, CompositeSites);
}

}  // namespace qm::reader
