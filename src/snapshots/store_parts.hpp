// What the store's files share among themselves: the names inside a snapshot's folder and
// beside it, and the creation the restore builds on.
#pragma once

#include <filesystem>
#include <string_view>

#include "backup.hpp"

namespace qm {

// A snapshot's copied folders, and the record a refresh writes first (see refresh_snapshot).
inline const std::filesystem::path kFiles = "files";
inline const std::filesystem::path kMetaNew = "snapshot.json.new";
// A folder made in a folder the store claims for a new snapshot before anything else, and taken
// out once its record is written: the mark by which the start-up clean-up tells a creation that was
// killed from a folder of the user's with a name like the store's.
inline const std::filesystem::path kCreating = ".creating";

// Whether a folder of backups_dir is one a deletion took out of the list (".removing-<id>").
bool is_removing_name(const std::filesystem::path& name);

// create_snapshot; an automatic one's pruning keeps `keep` too (the snapshot a restore reads).
Result<SnapshotEntry> create_snapshot_keeping(const std::filesystem::path& steam_dir, const GameDef& game,
                                              const SteamAccount& account, std::string_view name, bool automatic,
                                              const LocalClock& clock, const std::filesystem::path* keep);

}  // namespace qm
