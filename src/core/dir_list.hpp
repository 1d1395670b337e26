// Folder listings that report each entry's kind from the listing itself, without following
// links and without stopping at an entry that cannot be read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/error.hpp"

namespace qm::dirs {

namespace fs = std::filesystem;

// A symbolic link or junction (on Windows: a reparse point with the name-surrogate bit, or
// with no tag at all, as Wine shows the host's links to folders) counts as a link whatever it
// points to.
enum class EntryKind { file, dir, link, other };

struct DirEntry {
    fs::path name;
    EntryKind kind = EntryKind::other;
    uint64_t size = 0;
    std::optional<Error> error;  // the entry could not be read
};

// The entries of a folder in the system's listing order, without "." and "..". Sizes are
// filled only when asked for (on Linux they cost a status query per entry).
Result<std::vector<DirEntry>> list_dir(const fs::path& dir, bool with_sizes = false);

// Wine lists the host's links to files as the files they lead to: this finds those among the
// `entries` of `dir` listed as files by their final paths, which lie elsewhere, and makes them
// links. A system call for each such entry under Wine; nothing elsewhere, where the listing
// tells. For those who remove what they list: removing a host's link under Wine removes the
// file it leads to.
void find_hidden_links(const fs::path& dir, std::vector<DirEntry>& entries);

// True for a regular file, links followed.
bool is_regular_file(const fs::path& p);

}  // namespace qm::dirs
