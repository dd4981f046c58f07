// The DOS file services on the page's directory: the issue files the page holds (the
// bundled samples, the reader's own), looked up and read through library_page.js, with the
// handles, limits and answers of the POSIX services the terminal program has.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/dos_files.h"

namespace qm::web {

class PageDirectory final : public platform::FileSystem {
  public:
    PageDirectory() = default;
    PageDirectory(const PageDirectory&) = delete;
    PageDirectory& operator=(const PageDirectory&) = delete;
    ~PageDirectory() override;

    int FindFirst(std::string_view name, uint8_t attributeMask) override;
    int Open(std::string_view name, int& handle) override;
    int Read(int handle, std::span<uint8_t> buffer, std::size_t& got) override;
    int Close(int handle) override;
    std::string_view LastFailure() const override { return failure_; }

  private:
    struct OpenFile {
        int token = -1;  // the page's, while open
        double offset = 0;
    };
    OpenFile* Slot(int handle);
    int Refuse(int error, std::string_view reason);
    std::array<OpenFile, platform::PosixFileSystem::MaxOpen> open_{};
    std::string_view failure_;  // static text
};

}  // namespace qm::web
