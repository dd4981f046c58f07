// The lines of an issue file by the file format's rules, as the tests and benchmarks read
// them: CR LF or a lone CR ends a line, an LF right after a CR belongs to the line end,
// Ctrl-Z or the end of the bytes ends the text.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace qm::testing {

inline std::vector<std::string> FileLines(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\x1a'));
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t cr = bytes.find('\r', at);
        if (cr == std::string_view::npos) {
            lines.emplace_back(bytes.substr(at));
            break;
        }
        lines.emplace_back(bytes.substr(at, cr - at));
        at = cr + 1;
        if (at < bytes.size() && bytes[at] == '\n') ++at;
    }
    return lines;
}

// The whole file; empty when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> ReadFileLines(const std::filesystem::path& path) {
    return FileLines(ReadBytes(path));
}

}  // namespace qm::testing
