// What the file batches of both systems share: the files and folders they stage, and how many
// threads copy a list of files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <system_error>

namespace qm {

// A file or folder written under a temporary name beside where it goes.
struct Staged {
    std::filesystem::path temp;
    std::filesystem::path target;  // the final file, links resolved
    bool folder = false;
};

// Takes away a staged file or folder that was not moved in place.
inline void remove_staged(const Staged& s) {
    if (s.temp.empty()) return;
    std::error_code ec;
    if (s.folder)
        std::filesystem::remove_all(s.temp, ec);
    else
        std::filesystem::remove(s.temp, ec);
}

// The work of copying is the system's (creating, filling and closing files); a few threads let
// it use a few cores. Few files go on the calling thread alone.
inline size_t copy_threads(size_t files) {
    constexpr size_t kThreads = 4, kFilesPerThread = 32;
    return std::min(kThreads, files / kFilesPerThread + 1);
}

}  // namespace qm
