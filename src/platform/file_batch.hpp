// Files written into a fresh folder that nothing lists yet (a snapshot being made): each is
// written straight to its name, without write_file_atomic's temporary file and flush, and
// one flush at the end makes all of them durable together. Until that flush succeeds the
// files may be incomplete; the caller lists nothing that holds them before it.
#pragma once

#include <filesystem>
#include <memory>

#include "core/error.hpp"

namespace qm {

class FileBatch {
public:
    FileBatch();
    ~FileBatch();
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;

    // Copies the bytes of the regular file `from` (links followed) to `to`, which must not
    // exist yet.
    Status copy_file(const std::filesystem::path& from, const std::filesystem::path& to);
    // Makes every file copied so far durable, names included.
    Status flush();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm
