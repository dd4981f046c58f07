// The DOS file services on the page's directory.
#include "web/page_directory.h"

#include "web/web_page.h"

namespace qm::web {
namespace {

// A handle is this base plus the file's index in open_, so index 2 is handed out as FirstHandle +
// 2 and Slot subtracts the base to get back to it.
constexpr int FirstHandle = platform::PosixFileSystem::FirstHandle;
// The system's words for the same failures, as the terminal program gives them.
constexpr std::string_view NoSuchFile = "No such file or directory";

}  // namespace

PageDirectory::~PageDirectory() {
    for (OpenFile& file : open_) {
        // A token of 0 or more marks a slot in use; files the program left open are given back to
        // the page here.
        if (file.token >= 0) qm_files_close(file.token);
    }
}

int PageDirectory::Refuse(int error, std::string_view reason) {
    // Only the view is kept, so `reason` must be text that outlives the call, such as a literal.
    failure_ = reason;
    return error;
}

PageDirectory::OpenFile* PageDirectory::Slot(int handle) {
    const int index = handle - FirstHandle;
    // The range test comes first, as it guards the index into open_; a closed handle fails on its
    // token of -1.
    if (index < 0 || index >= static_cast<int>(open_.size()) || open_[index].token < 0)
        return nullptr;
    return &open_[index];
}

int PageDirectory::FindFirst(std::string_view name, uint8_t attributeMask) {
    (void)attributeMask;  // the page holds files alone: any of them is found
    failure_ = {};
    return platform::IsPlainFileName(name) && qm_files_exists(name.data(), name.size()) != 0
               ? platform::dos::Ok
               : platform::dos::FileNotFound;
}

int PageDirectory::Open(std::string_view name, int& handle) {
    handle = -1;
    failure_ = {};
    std::size_t slot = 0;
    while (slot < open_.size() && open_[slot].token >= 0) ++slot;
    // Tested before the page is asked, so no token is obtained that no slot could hold.
    if (slot == open_.size()) return Refuse(platform::dos::TooManyOpenFiles, "Too many open files");
    const int token =
        platform::IsPlainFileName(name) ? qm_files_open(name.data(), name.size()) : -1;
    if (token < 0) return Refuse(platform::dos::FileNotFound, NoSuchFile);
    open_[slot] = {token, 0};
    handle = FirstHandle + static_cast<int>(slot);
    return platform::dos::Ok;
}

int PageDirectory::Read(int handle, std::span<uint8_t> buffer, std::size_t& got) {
    got = 0;
    failure_ = {};
    OpenFile* file = Slot(handle);
    if (file == nullptr) return Refuse(platform::dos::InvalidHandle, "Bad file descriptor");
    constexpr std::size_t MostAtOnce = 1u << 30;  // what one read may ask of the page
    // The page takes an int: a 3 GiB buffer asks for 1 GiB, and `got` tells the caller how far it
    // came.
    const int length = static_cast<int>(buffer.size() < MostAtOnce ? buffer.size() : MostAtOnce);
    const int n = qm_files_read(file->token, file->offset, buffer.data(), length);
    got = static_cast<std::size_t>(n);
    // The position is kept here and passed with each read; at the end n is 0 and it stays put.
    file->offset += n;
    return platform::dos::Ok;
}

int PageDirectory::Close(int handle) {
    failure_ = {};
    OpenFile* file = Slot(handle);
    if (file == nullptr) return Refuse(platform::dos::InvalidHandle, "Bad file descriptor");
    qm_files_close(file->token);
    *file = {};
    return platform::dos::Ok;
}

}  // namespace qm::web
