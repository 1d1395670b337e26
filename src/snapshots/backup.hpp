// Snapshots of a Steam account's config folders: the store under the settings folder,
// creation with pruning, restore, refresh, deletion and the import of a cloud config.
//
// backups/<game id>/<%Y%m%d-%H%M%S>-<label>[-<n>]/ holds snapshot.json and files/, which
// mirrors the game's paths under the account's app folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/local_time.hpp"
#include "folder_names.hpp"
#include "meta.hpp"
#include "settings/config.hpp"
#include "core/error.hpp"
#include "platform/system.hpp"
#include "steam/steam.hpp"

namespace qm {

// Every store operation holds this lock: the watcher's auto-restores, the window, and the
// jobs of account writes and of the start-up's upkeep each use the store from their own thread. Recursive, so operations can build on each other.
std::recursive_mutex& snapshot_store_mutex();

// <settings dir>/backups/<game id>; nothing creates it ahead of time.
std::filesystem::path backups_dir(std::string_view game_id);
// <settings dir>/restores: the records restores keep of their work (see FileBatch), by which a
// restore cut short is undone at the next start.
std::filesystem::path restore_records_dir();

// Where a relative file name from outside (a cloud payload) may be written under a
// snapshot's files folder, or none when it must be refused.
std::optional<std::filesystem::path> check_snapshot_file_name(const std::vector<std::string>& paths,
                                                              std::string_view name);

// Writes the folder's snapshot.json whole, replacing an existing one.
Status write_snapshot_meta(const std::filesystem::path& folder, const SnapshotMeta& meta);
// The snapshot in one folder of backups_dir, or none when it has no well-formed snapshot.json.
std::optional<SnapshotEntry> read_snapshot_entry(const std::filesystem::path& folder);

// Newest first by `created` (as instants); equal instants keep the folder listing's order.
// Never fails: a missing folder gives an empty list, unreadable entries are left out. A
// snapshot that a refresh left midway is settled first.
std::vector<SnapshotEntry> list_snapshots(std::string_view game_id);
std::optional<SnapshotEntry> find_snapshot_by_folder(const std::vector<SnapshotEntry>& list, std::string_view id);
std::optional<SnapshotEntry> find_snapshot(std::string_view game_id, std::string_view id);

// What a tree copy did: the files copied, and the entries left out because they are not
// files (links to folders, broken links, pipes, sockets, devices), each as "sub/name: why"
// with the name below the copied folder (below the game path for an account's files).
struct CopiedFiles {
    uint64_t count = 0;
    std::vector<std::string> skipped;
};
// " (skipped a: why)", " (skipped 2 entries: a: why; b: why)", or nothing when there are none.
std::string skipped_note(const std::vector<std::string>& skipped);
// "1 file", "2 files".
std::string file_count(size_t n);

// Recursive copy of folders and files; a link is copied as the file it leads to. Each file is
// written beside its destination and renamed over it, so it ends whole old or whole new, and
// links in the destination are never written through out of it.
Result<CopiedFiles> copy_folder_tree(const std::filesystem::path& source, const std::filesystem::path& destination);
// Whether any of the game's folders under the account holds anything.
bool has_account_config(const std::filesystem::path& steam_dir, const GameDef& game, uint32_t account_id);

// A new snapshot of the account (an automatic one prunes the game's automatic snapshots
// beyond the newest ten, never the new one).
Result<SnapshotEntry> create_snapshot(const std::filesystem::path& steam_dir, const GameDef& game,
                                      const SteamAccount& account, std::string_view name, bool automatic,
                                      const LocalClock& clock = local_now);

// The account's .cfg, .txt and .vcfg files of at most 1 MiB directly in the game's paths,
// keyed by "<path>/<file name>", for a full-config upload.
Result<std::map<std::string, std::string>> collect_account_config_files(const std::filesystem::path& steam_dir,
                                                                         const GameDef& game, uint32_t account_id);

// Copies a snapshot over the target account's folders after a safety snapshot of them;
// refuses while `is_running` finds the game's process (and without a probe). The files
// copied, and the snapshot's entries left out (names this system can't open). All or nothing:
// when a file can't be replaced, those replaced before it are put back, and the error names
// the file and why (and any file that could not be put back, which the next start puts back).
// A restore killed midway is undone at the next start.
Result<CopiedFiles> restore_snapshot(const std::filesystem::path& steam_dir, const GameDef& game,
                                  const SnapshotEntry& snapshot, const SteamAccount& target,
                                  const ProcessProbe& is_running, const LocalClock& clock = local_now);
// Re-captures a snapshot from its source account; the files now in it. A refresh cut short
// (the process killed) is finished or undone at the store's next use.
Result<CopiedFiles> refresh_snapshot(const std::filesystem::path& steam_dir, const GameDef& game,
                                  const SnapshotEntry& snapshot, const LocalClock& clock = local_now);
// Takes the snapshot out of the list in one step, then removes its folder.
Status delete_snapshot(const SnapshotEntry& snapshot);
// At start: removes what deletions cut short left, the atomic writer's stale temporary
// files, and the folders killed creations left (named as the store names them, without a
// snapshot.json, nothing in them changed for `min_age`).
void remove_snapshot_leftovers(std::chrono::seconds min_age = std::chrono::minutes(1));
// At start: undoes the restores a kill cut short (from their records, whatever folders they
// wrote in), then removes the temporary files killed writes left in every account's folders
// of the games' paths (write_file_atomic's own names only, unchanged for `min_age`). It never
// follows a link to a folder, and never removes a folder it can't tell it made. A file such a
// restore put in place and something wrote since keeps what it holds now; an original that
// can't go back yet stays until a start can put it back. Gives the lines for the activity log
// that say so, naming the files and where their originals are kept.
std::vector<std::string> remove_restore_leftovers(const std::filesystem::path& steam_dir,
                                                  const std::vector<GameDef>& games,
                                                  std::chrono::seconds min_age = std::chrono::minutes(1));
// Stores a downloaded full config as a new snapshot; names refused by
// check_snapshot_file_name are skipped.
Result<SnapshotEntry> import_cloud_snapshot(const GameDef& game, std::string_view name, std::string_view source_label,
                                            const std::map<std::string, std::string>& files,
                                            const LocalClock& clock = local_now);

// "deleting {}" with the snapshot's folder.
Status add_deleting_context(Status r, const SnapshotEntry& snapshot);
// "copying {}" with the source file's path.
template <class T>
Result<T> add_copying_context(Result<T> r, const std::filesystem::path& source) {
    return add_path_context(std::move(r), "copying {}", source);
}

// The confirm actions of the Configs tab, without the window: the caller passes what they
// need and a sink for the one report (toast_result), then refreshes its snapshot list
// (and, after a restore, its binds).
using SnapshotReport = std::function<void(const Result<std::string>&)>;
// Reports "Restored \"{}\" to {} ({} files)", "Steam not found", "snapshot missing" or the
// restore's error chain. A restore that left entries out is reported as an error that names
// them after the count: the account lacks those files.
void restore_snapshot_action(const std::optional<std::filesystem::path>& steam_dir, const GameDef& game,
                             std::string_view snapshot_id, const SteamAccount& target, const ProcessProbe& is_running,
                             const SnapshotReport& report);
// Reports "Deleted \"{}\"" or the error chain when the snapshot exists (nothing when it is gone).
void delete_snapshot_action(const GameDef& game, std::string_view snapshot_id, const SnapshotReport& report);
// Removes the game's auto-restore links to the snapshot: before it is deleted, so that none
// points at a snapshot on its way out.
void forget_snapshot_links(std::vector<AutoRestoreLink>& links, const GameDef& game, std::string_view snapshot_id);

}  // namespace qm
