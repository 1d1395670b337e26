// The Configs page: backing up the selected account's CS2 config on request, the links
// that restore a snapshot when Steam switches accounts, and the snapshot list with its
// restore, update and delete. What it decides without a window is snapshots/page.hpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/config.hpp"
#include "snapshots/meta.hpp"
#include "snapshots/page.hpp"
#include "steam/steam.hpp"
#include "ui/page_context.hpp"

namespace qm {

// What the page reaches besides its own state: Steam's accounts and the snapshot list (read
// only), the auto-restore settings it edits, the watcher's count of auto-restores, the
// system's active-user reading, process check and file manager, and what it asks of the
// window: Steam found again, the list read again on a job, and the Binds page's files read
// again after a restore into the selected account.
struct ConfigsNeeds {
    const std::vector<SteamAccount>& accounts;
    const std::vector<SnapshotEntry>& snapshots;  // newest first
    AutoRestoreSettings& auto_restore;
    uint64_t auto_restores = 0;
    const std::function<std::optional<uint32_t>()>& read_active_steam_user;
    const std::function<bool(std::string_view exe)>& is_process_running;
    const std::function<Status(const std::filesystem::path&)>& open_folder;
    std::function<void()> refresh_steam;
    std::function<void()> refresh_snapshots_later;
    std::function<void()> reload_binds;
};

// The whole page; only the "Steam" card while no Steam folder is known.
void show_configs_tab(ConfigsPage& page, const ConfigsNeeds& needs, PageContext& ctx);

// The cards; each draws itself and then carries out what was asked in this frame.
void show_backup_card(ConfigsPage& page, const ConfigsNeeds& needs, PageContext& ctx);
void show_auto_restore_card(ConfigsPage& page, const ConfigsNeeds& needs, PageContext& ctx);
void show_snapshots_card(ConfigsPage& page, const ConfigsNeeds& needs, PageContext& ctx);

// "Back up now": a snapshot of the selected account named by the name field, taken on a job;
// files it had to leave out make its report an error that names them.
void back_up_now(ConfigsPage& page, const ConfigsNeeds& needs, PageContext& ctx);
// "Update": re-captures the listed snapshot from its source account on a job.
void start_snapshot_update(PageContext& ctx, const SnapshotEntry& listed);

// The confirm actions of "Restore" and "Delete", run on jobs and reported through the toast;
// the snapshot list is read again afterwards (and the binds reloaded after a restore into
// the selected account).
void run_restore_snapshot(const ConfigsNeeds& needs, PageContext& ctx, const std::string& snapshot_id,
                          uint32_t target_account);
void run_delete_snapshot(const ConfigsNeeds& needs, PageContext& ctx, const std::string& snapshot_id);

}  // namespace qm
