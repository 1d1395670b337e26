// What the file batches of both systems share: the files and folders they stage, and how many
// threads copy a list of files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>

#include "core/fs.hpp"

namespace qm {

// A file or folder written under a temporary name beside where it goes.
struct Staged {
    std::filesystem::path temp;
    std::filesystem::path target;  // the final file, links resolved
    bool folder = false;
};

// Takes away a staged file or folder that was not moved in place, as far as it can.
inline void remove_staged(const Staged& s) {
    if (s.temp.empty()) return;
    if (s.folder)
        (void)remove_dir_all(s.temp);
    else
        (void)remove_file(s.temp);
}

// The work of copying is the system's (creating, filling and closing files); a few threads let
// it use a few cores. Few files go on the calling thread alone.
inline size_t copy_threads(size_t files) {
    constexpr size_t kThreads = 4, kFilesPerThread = 32;
    return std::min(kThreads, files / kFilesPerThread + 1);
}

}  // namespace qm
