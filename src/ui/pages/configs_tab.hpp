// The Configs page: backing up the selected account's CS2 config on request, the links
// that restore a snapshot when Steam switches accounts, and the snapshot list with its
// restore, update and delete.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/config.hpp"
#include "ui/app.hpp"

namespace qm {

// The whole page; only the "Steam" card while no Steam folder is known.
void show_configs_tab(App& app);

// Applies the Back up card's reading once its job has answered (every frame, whichever page
// shows); the card starts the next one when it is due.
void take_backup_readings(App& app);

// The cards; each draws itself and then carries out what was asked in this frame.
void show_backup_card(App& app);
void show_auto_restore_card(App& app);
void show_snapshots_card(App& app);

// "Back up now": a snapshot of the selected account named by the name field, taken on a job;
// files it had to leave out make its report an error that names them.
void back_up_now(App& app);
inline constexpr std::string_view kBackUpControl = "backup";
// The control a snapshot row's write shows on: "<action>:<snapshot id>".
std::string snapshot_control(std::string_view action, std::string_view snapshot_id);
// "Update": re-captures the listed snapshot from its source account on a job.
void start_snapshot_update(App& app, const SnapshotEntry& listed);
// "Link": adds the chosen link (no duplicate) and switches auto-restore on. Only a listed
// snapshot that is not automatic can be linked; false when nothing was added.
bool link_chosen_snapshot(App& app, const GameDef& game);

// The confirm actions of "Restore" and "Delete", run on jobs and reported through the toast;
// the snapshot list is read again afterwards (and the binds reloaded after a restore into
// the selected account).
void run_restore_snapshot(App& app, const std::string& snapshot_id, uint32_t target_account);
void run_delete_snapshot(App& app, const std::string& snapshot_id);

}  // namespace qm
