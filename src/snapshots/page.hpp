// What the Configs page remembers between frames; never saved.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/job.hpp"

namespace qm {

// One reading of the Back up card, taken on a job thread: Steam's active account (when
// `read_user`) and whether `account` has a config in its folders.
struct BackupReadings {
    bool read_user = false;
    std::optional<uint32_t> active_user;
    std::optional<uint32_t> account;
    bool has_game_config = false;
};

struct ConfigsPage {
    std::string backup_name;                   // the Back up card's name field
    std::optional<std::string> link_snapshot;  // the Auto-restore card's snapshot choice (a folder name)
    std::optional<uint32_t> link_account;      // none: every other account
    std::optional<uint32_t> restore_target;    // the Snapshots card's "Restore to" account
    std::optional<std::string> selected_snapshot;  // the row chosen in the Snapshots card (a folder name)

    // The Back up card's readings of Steam's registry and of the account's folders: taken
    // again every 2 s (the folders at once for another account), not every frame, and off
    // the window's thread, one at a time.
    std::optional<std::chrono::steady_clock::time_point> steam_read_at;
    std::optional<uint32_t> active_user;
    std::optional<uint32_t> config_checked_for;  // the account `has_game_config` is about; none until read
    bool has_game_config = false;
    std::optional<Channel<BackupReadings>::Receiver> readings_job;  // the reading under way, if one is
    // The watcher's count of auto-restores when the snapshot list was last re-read for them.
    uint64_t auto_restores_seen = 0;
};

}  // namespace qm
