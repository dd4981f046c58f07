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
constexpr CheckSite RangeOpen{LoaderSegment, 0x00B2};
constexpr CheckSite RangeSkip{LoaderSegment, 0x00E1};
constexpr CheckSite RangeKeep{LoaderSegment, 0x0131};
constexpr CheckSite RangeClose{LoaderSegment, 0x0158};
constexpr CheckSite CompositeOpen{LoaderSegment, 0x01C6};
constexpr CheckSite CompositeSkip{LoaderSegment, 0x0215};
constexpr CheckSite CompositeKeep{LoaderSegment, 0x0268};
constexpr CheckSite CompositeClose{LoaderSegment, 0x02B0};

constexpr std::string_view LookingForArticle = " Looking For Article ";

// A failed check ends the reading: the place says so before the program stops.
void Check(platform::Machine& machine, const IssueFile& file, int error, CheckSite site) {
    if (error != platform::dos::Ok) {
        platform::Place place = machine.place();
        place.screen = platform::PlaceScreen::Failure;
        machine.SetPlace(place);
        RuntimeError(error, site.segment, site.offset, file.name(), file.failure());
    }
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
// written past its capacity; lines beyond it are not read. Returns false once full.
bool KeepLines(platform::Machine& machine, IssueFile& file, LineStore& store, int16_t first,
               int16_t last, CheckSite site) {
    for (int32_t n = first; n <= last; ++n) {
        if (store.Count >= LineStoreCapacity) return false;
        ++store.Count;
        Check(machine, file, file.ReadLine(store.Lines[store.Count]), site);
    }
    return true;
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

void LoadLineRange(console::Console& console, LineStore& store, IssueFile& file, int16_t first,
                   int16_t last) {
    console.text.ClearScreen();
    ShowLoadingMessage(console, LookingForArticle);
    Check(console.machine(), file, file.Open(), RangeOpen);
    Check(console.machine(), file, file.SkipLines(int32_t{first} - 1), RangeSkip);
    store.Count = 0;
    KeepLines(console.machine(), file, store, first, last, RangeKeep);
    Check(console.machine(), file, file.Close(), RangeClose);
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
    Check(console.machine(), file, file.Open(), CompositeOpen);
    store.Count = 0;
    for (const catalogue::CompositeSpan& span : article.spans) {
        Check(console.machine(), file, file.SkipLines(span.skip), CompositeSkip);
        if (!KeepLines(console.machine(), file, store, span.first, span.last, CompositeKeep)) break;
    }
    PadStore(store);
    Check(console.machine(), file, file.Close(), CompositeClose);
}

}  // namespace qm::reader
