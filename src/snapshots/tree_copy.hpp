// The recursive copy the store is built on: an account's game folders into a snapshot, a
// snapshot's over an account (staged through a file batch), or one folder into another.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backup.hpp"
#include "platform/file_batch.hpp"

namespace qm {

// A game path such as "local/cfg" as a relative path with the system's separators, without
// a separator at its end (a folder moved in whole is named after its last part).
std::filesystem::path game_path(const std::string& p);

// The text without "/" at its end.
std::string_view trim_slashes_end(std::string_view s);

// One copy of folders: where its files go, and what it copied.
struct TreeCopy {
    // Files go here when set, flushed together at the end: written straight to their names
    // into a folder just made (nothing there can be a link), or staged beside the files they
    // replace when `stage` is set. The walk lists them, and copy_listed has the batch copy
    // them all at once.
    FileBatch* batch = nullptr;
    bool stage = false;
    // A restore fills a folder the account lacks under a name of the batch's, and the batch
    // moves it in whole (one move in place of one a file): `new_folders` are their final paths,
    // in the batch's order, and the walk is inside the last one while this is set.
    bool in_new_folder = false;
    std::vector<std::filesystem::path> new_folders;
    std::filesystem::path new_folder_temp;  // the temporary name of the last of new_folders
    std::vector<FileCopy> new_files;     // into folders this copy made
    std::vector<std::filesystem::path> new_file_targets;  // in a restore, where each of new_files ends up
    std::vector<FileCopy> staged_files;  // each beside the file it replaces (or adds)
    // Per copied file, what puts it in place in a restore: its new folder's number, or (when
    // false) its number among the staged files, which the batch moves after the folders.
    std::vector<std::pair<bool, size_t>> placed_by;
    std::vector<std::string> copied;   // shown names, in copy order
    std::vector<std::string> skipped;  // entries left out: each shown name and why

    // The number, in the batch's order of moves, of what puts copied file `i` in place.
    size_t move_of(size_t i) const {
        return placed_by[i].first ? placed_by[i].second : new_folders.size() + placed_by[i].second;
    }
};

// Copies each of the game's paths that is a folder under `from` to the same path under `to`.
Status copy_game_paths(TreeCopy& c, const GameDef& game, const std::filesystem::path& from,
                       const std::filesystem::path& to);
// What a copy did: its files, and the entries it left out.
CopiedFiles copied_files(TreeCopy& c);
// Up to twenty names joined by `separator`, then how many more there are.
std::string join_names(const std::vector<std::string>& names, std::string_view separator = ", ");

}  // namespace qm
