// The Configs page: backing up the selected account's CS2 config on request, the links
// that restore a snapshot when Steam switches accounts, and the snapshot list with its
// restore, update and delete. What it decides without a window is snapshots/page.hpp.
#pragma once

#include <cstdint>
#include <string>

#include "snapshots/page.hpp"
#include "ui/page_context.hpp"

namespace qm {

// The whole page; only the "Steam" card while no Steam folder is known.
void show_configs_tab(ConfigsPage& page, PageContext& ctx);

// The cards; each draws itself and then carries out what was asked in this frame.
void show_backup_card(ConfigsPage& page, PageContext& ctx);
void show_auto_restore_card(ConfigsPage& page, PageContext& ctx);
void show_snapshots_card(ConfigsPage& page, PageContext& ctx);

// "Back up now": a snapshot of the selected account named by the name field, taken on a job;
// files it had to leave out make its report an error that names them.
void back_up_now(ConfigsPage& page, const PageContext& ctx);
// "Update": re-captures the listed snapshot from its source account on a job.
void start_snapshot_update(const PageContext& ctx, const SnapshotEntry& listed);

// The confirm actions of "Restore" and "Delete", run on jobs and reported through the toast;
// the snapshot list is read again afterwards (and the binds reloaded after a restore into
// the selected account).
void run_restore_snapshot(const PageContext& ctx, const std::string& snapshot_id, uint32_t target_account);
void run_delete_snapshot(const PageContext& ctx, const std::string& snapshot_id);

}  // namespace qm
