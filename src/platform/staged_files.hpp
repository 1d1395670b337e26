// What the file batches of both systems share: the files and folders they stage, and how many
// threads work through a list of files.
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

// How many threads work on `files` files: one more for every `files_per_thread`, up to `most`.
// Few files go on the calling thread alone.
inline size_t threads_for(size_t files, size_t most, size_t files_per_thread) {
    return std::min(most, files / files_per_thread + 1);
}

// The work of copying is the system's (creating, filling and closing files); a few threads let
// it use a few cores.
inline size_t copy_threads(size_t files) { return threads_for(files, 4, 32); }

}  // namespace qm
