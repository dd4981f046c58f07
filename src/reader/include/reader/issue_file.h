// The issue file: the one text file every load reads through, in the issue file format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/short_string.h"
#include "platform/dos_files.h"
#include "platform/machine.h"

namespace qm::reader {

inline constexpr std::size_t ScratchLineLength = 80;  // room of the line a skip reads into

// The one text file every load reads through: named when an article menu is entered,
// open only inside a loader. Reads through a buffer of its own and follows the issue
// file format: CR LF or CR alone end a line, LF only after CR belongs to the line end,
// Ctrl-Z or the end of the file end the text and every later line is empty.
class IssueFile {
  public:
    // Reads through the machine's files; between buffer fills the machine's host gets its
    // turn. The second form reads through other files (a seam for failures). The third
    // reads outside the program's run (a search, a text taken away): no host has a turn.
    explicit IssueFile(platform::Machine& machine) : IssueFile(machine, machine.files()) {}
    IssueFile(platform::Machine& machine, platform::FileSystem& files)
        : machine_(&machine), files_(files) {}
    explicit IssueFile(platform::FileSystem& files) : machine_(nullptr), files_(files) {}
    IssueFile(const IssueFile&) = delete;
    IssueFile& operator=(const IssueFile&) = delete;
    ~IssueFile();  // closes a file a failure left open

    void SetName(std::string_view name) { name_.Assign(name); }
    std::string_view name() const { return name_; }
    // The system's reason for the last failed file operation, in words; may be empty.
    std::string_view failure() const { return files_.LastFailure(); }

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

    platform::Machine* machine_;  // null: no host's turn between fills
    platform::FileSystem& files_;
    console::ShortString<255> name_;
    int handle_ = -1;
    bool endOfText_ = false;    // Ctrl-Z or the end of the file was reached
    bool endInBuffer_ = false;  // the buffer was cut at a Ctrl-Z: no more fills
    bool pendingCr_ = false;    // the last line ended with the fill's last byte, a CR
    bool filled_ = false;       // a fill since the open: the next one gives the host a turn
    std::size_t bufferStart_ = 0;
    std::size_t bufferEnd_ = 0;
    std::array<uint8_t, 64 * 1024> buffer_{};
};

}  // namespace qm::reader
