// Many files written with one flush for all of them, in place of write_file_atomic's flush
// per file, and from a few threads at once: most of the work is the system's, and it spreads
// over the cores.
//
// copy_files writes into a fresh folder that nothing lists yet (a snapshot being made): each
// file goes straight to its name, and the caller lists nothing that holds them before flush
// succeeded.
//
// stage_copies replaces files that exist (a restore): each copy goes to a temporary file
// beside its destination, flush makes all of them durable, and only then replace_staged moves
// each over its file. A folder the destination lacks is filled under a temporary name and
// moved in whole (stage_folder). Every file ends whole old or whole new, and nothing changes
// at all when a copy fails. Temporary files and folders not moved in place go with the batch.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "core/error.hpp"

namespace qm {

// One file to copy: the bytes of `from` go to `to`.
struct FileCopy {
    std::filesystem::path from;
    std::filesystem::path to;
};

class FileBatch {
public:
    FileBatch();
    ~FileBatch();
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;

    // Copies the bytes of each regular file `from` (links followed) to its `to`, which must
    // not exist yet.
    // On failure `failed` is the index of the first copy in list order that failed; the copies
    // before it are done, none after it is needed.
    Status copy_files(const std::vector<FileCopy>& copies, size_t& failed);
    // Copies the bytes of each regular file `from` (links followed) to a temporary file beside
    // what its `to` names (the final target when `to` is a link, see write_target). Fails, with
    // `failed` as above and nothing left behind, when a file could not be replaced. The files
    // are staged in list order.
    Status stage_copies(const std::vector<FileCopy>& copies, size_t& failed);
    // Takes `temp`, a folder the caller made beside `target` (which does not exist) and filled
    // through copy_files, as staged: replace_staged moves it to `target` in its turn, whole.
    // Until then it goes with the batch, with everything in it.
    void stage_folder(const std::filesystem::path& temp, const std::filesystem::path& target);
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
