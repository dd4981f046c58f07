// The line store, the issue file through which every load reads, and the two loaders
// that copy an article's lines from the file into the store.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/composite_articles.h"
#include "console/console.h"
#include "console/short_string.h"
#include "platform/dos_files.h"

namespace qm::reader {

inline constexpr int16_t LineStoreCapacity = 665;
inline constexpr std::size_t MaxLineLength = 70;
inline constexpr std::size_t ScratchLineLength = 80;  // room of the line a skip reads into
inline constexpr int16_t MinLineCount = 25;

using StoredLine = console::ShortString<MaxLineLength>;

struct LineStore {
    // Lines[1] to Lines[Count] are the article; Lines[0] is not used.
    std::array<StoredLine, LineStoreCapacity + 1> Lines{};
    int16_t Count = 0;
};

// The one text file every load reads through: named when an article menu is entered,
// open only inside a loader. Reads through a buffer of its own and follows the issue
// file format: CR LF or CR alone end a line, LF only after CR belongs to the line end,
// Ctrl-Z or the end of the file end the text and every later line is empty.
class IssueFile {
  public:
    explicit IssueFile(platform::FileSystem& files) : files_(files) {}
    IssueFile(const IssueFile&) = delete;
    IssueFile& operator=(const IssueFile&) = delete;
    ~IssueFile();  // closes a file a failure left open

    void SetName(std::string_view name) { name_.Assign(name); }
    std::string_view name() const { return name_; }

    // Each answers a DOS error number, 0 for success.
    int Open();
    // Reads the next line; at most N characters are kept in `line`, the rest of the line
    // is consumed and dropped. Past the end of the text every line is empty.
    template <std::size_t N>
    int ReadLine(console::ShortString<N>& line) {
        std::size_t length = 0;
        const int error = ReadLineInto(line.data(), N, length);
        line.SetLength(length);
        return error;
    }
    // Reads and drops `count` lines, exactly as reading each into a scratch line would,
    // without copying them: a load may skip thousands of lines before its article.
    int SkipLines(int32_t count);
    int Close();

  private:
    int ReadLineInto(char* out, std::size_t room, std::size_t& length);
    int Refill();
    // Refills an empty buffer; false at the end of the text, or on a failed read (`error`).
    bool HasBytes(int& error);

    platform::FileSystem& files_;
    console::ShortString<255> name_;
    int handle_ = -1;
    bool endOfText_ = false;    // Ctrl-Z or the end of the file was reached
    bool endInBuffer_ = false;  // the buffer was cut at a Ctrl-Z: no more fills
    bool pendingCr_ = false;    // the last line ended with the fill's last byte, a CR
    std::size_t bufferStart_ = 0;
    std::size_t bufferEnd_ = 0;
    std::array<uint8_t, 64 * 1024> buffer_{};
};

// Stops the program: the failure line "Runtime error NNN at SSSS:OOOO." goes to standard
// output once the terminal is given back, and the code is the exit code.
[[noreturn]] void RuntimeError(int code, uint16_t segment, uint16_t offset);

void LoadLineRange(console::Console& console, LineStore& store, IssueFile& file, int16_t first,
                   int16_t last);
void LoadComposite(console::Console& console, LineStore& store, IssueFile& file,
                   const catalogue::CompositeArticle& article);

}  // namespace qm::reader
