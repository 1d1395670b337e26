// Many files written with one flush for all of them, in place of write_file_atomic's flush
// per file.
//
// copy_file writes into a fresh folder that nothing lists yet (a snapshot being made): each
// file goes straight to its name, and the caller lists nothing that holds them before flush
// succeeded.
//
// stage_copy replaces files that exist (a restore): each copy goes to a temporary file beside
// its destination, flush makes all of them durable, and only then replace_staged moves each
// over its file. Every file ends whole old or whole new, and nothing changes at all when a
// copy fails. Temporary files not moved in place go with the batch.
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
    // Copies the bytes of the regular file `from` (links followed) to a temporary file beside
    // what `to` names (the final target when `to` is a link, see write_target). Fails, with
    // nothing left behind, when that file could not be replaced.
    Status stage_copy(const std::filesystem::path& from, const std::filesystem::path& to);
    // Makes every file copied or staged so far durable, names included.
    Status flush();
    // Moves the staged files over their destinations in the order staged, then makes the
    // moves durable. Stops at the first failure; `placed` is then the number moved, so the
    // staged file at that index is the one that failed.
    Status replace_staged(size_t& placed);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm
