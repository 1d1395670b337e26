// The Configs page without its window: the cards' fields, the Back up card's readings of
// Steam and the account's folders, the auto-restore links it adds, and the bodies of its
// jobs (a backup, an update, a restore, a delete) with the reports they leave.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/job.hpp"
#include "platform/system.hpp"
#include "settings/config.hpp"
#include "snapshots/meta.hpp"
#include "steam/steam.hpp"

namespace qm {

// The control "Back up now" shows its write on.
inline constexpr std::string_view kBackUpControl = "backup";
// The control a snapshot row's write shows on: "<action>:<snapshot id>".
std::string snapshot_control(std::string_view action, std::string_view snapshot_id);

// The listed snapshot with this id (its folder name), or null.
const SnapshotEntry* listed_snapshot(const std::vector<SnapshotEntry>& list, std::string_view id);
// A link's line in the Auto-restore card: "<snapshot name> → <account>", a snapshot no
// longer listed marked "(missing)". `account` is the label of the link's account.
std::string auto_restore_link_text(const AutoRestoreLink& link, const std::vector<SnapshotEntry>& list,
                                   std::string_view account);

// A job's report for the toast: success or error.
struct ConfigsReport {
    std::string text;
    bool ok = true;
};

// "Back up now": a snapshot of `account` named `name` (blank: named after the account and
// the time). Files it had to leave out make the report an error that names them.
struct BackupOutcome {
    ConfigsReport report;
    bool made = false;  // the snapshot exists, whether or not files were left out
};
BackupOutcome back_up_account(const std::filesystem::path& steam_dir, const GameDef& game,
                              const SteamAccount& account, const std::string& name);
// "Update": re-captures the store's snapshot with this id from its source account; none when
// the store no longer has it (the list shown may be older than the store).
std::optional<ConfigsReport> update_listed_snapshot(const std::filesystem::path& steam_dir, const GameDef& game,
                                                    std::string_view snapshot_id);
// The confirmed "Restore" and "Delete", as restore_snapshot_action and delete_snapshot_action
// report them; none when there is nothing to report.
std::optional<Result<std::string>> restore_listed_snapshot(const std::optional<std::filesystem::path>& steam_dir,
                                                           const GameDef& game, std::string_view snapshot_id,
                                                           const SteamAccount& target, const ProcessProbe& is_running);
std::optional<Result<std::string>> delete_listed_snapshot(const GameDef& game, std::string_view snapshot_id);

// One reading of the Back up card, taken on a job thread: Steam's active account (when
// `read_user`) and whether `account` has a config in its folders.
struct BackupReadings {
    bool read_user = false;
    std::optional<uint32_t> active_user;
    std::optional<uint32_t> account;
    bool has_game_config = false;
};

// What a reading is taken from: the selected account, Steam's registry and folder, the game.
struct BackupReadingSources {
    std::chrono::steady_clock::time_point now;
    std::optional<uint32_t> account;
    std::function<std::optional<uint32_t>()> read_active_user;
    std::optional<std::filesystem::path> steam_dir;
    GameDef game;
    Repaint repaint;
};

// What the Configs page remembers between frames; never saved.
class ConfigsPage {
public:
    // The cards' fields and choices, edited in place by the window.
    std::string backup_name;                   // the Back up card's name field
    std::optional<std::string> link_snapshot;  // the Auto-restore card's snapshot choice (a folder name)
    std::optional<uint32_t> link_account;      // none: every other account
    std::optional<uint32_t> restore_target;    // the Snapshots card's "Restore to" account
    std::optional<std::string> selected_snapshot;  // the row chosen in the Snapshots card (a folder name)

    // The Back up card's readings of Steam's registry and of the account's folders: taken
    // again every 2 s (the folders at once for another account), not every frame, and off
    // the window's thread, one at a time.
    const std::optional<uint32_t>& active_user() const { return active_user_; }
    // The account the last reading of the folders is about; none until read.
    const std::optional<uint32_t>& config_checked_for() const { return config_checked_for_; }
    std::optional<std::chrono::steady_clock::time_point> steam_read_at() const { return steam_read_at_; }
    // The account's folders were read and hold no config of the game (the card's note).
    bool lacks_game_config(std::optional<uint32_t> account) const {
        return account && config_checked_for_ == account && !has_game_config_;
    }
    // Whether a reading is to start now: none is under way, and Steam's is due or the folders
    // of `account` were not asked about yet. A reading that failed is taken again when due.
    bool readings_due(std::chrono::steady_clock::time_point now, std::optional<uint32_t> account) const;
    // Starts the next reading on a job when readings_due.
    void start_readings(const BackupReadingSources& from);
    // Applies the reading once its job has answered; `selected` is the account selected now.
    void take_readings(std::optional<uint32_t> selected);

    // Whether the watcher's count of auto-restores moved since the page last looked: each
    // added a safety snapshot the list doesn't show yet.
    bool auto_restores_changed(uint64_t count);
    // "Back up now" made the snapshot named `name`: the field empties unless another name
    // was typed while it ran.
    void backup_made(const std::string& name) {
        if (backup_name == name) backup_name.clear();
    }
    // "Restore to" starts at the selected account and then keeps its own choice.
    void default_restore_target(std::optional<uint32_t> selected) {
        if (!restore_target) restore_target = selected;
    }
    // "Link": adds the chosen link (no duplicate) and switches auto-restore on. Only a listed
    // snapshot that is not automatic can be linked; false when nothing was added.
    bool link_chosen(AutoRestoreSettings& auto_restore, const std::vector<SnapshotEntry>& listed,
                     const GameDef& game) const;

private:
    bool steam_reading_due(std::chrono::steady_clock::time_point now) const;

    std::optional<std::chrono::steady_clock::time_point> steam_read_at_;
    std::optional<uint32_t> active_user_;
    std::optional<uint32_t> config_checked_for_;
    std::optional<uint32_t> config_asked_for_;  // the account whose folders the last reading asked about
    bool has_game_config_ = false;
    std::optional<Channel<BackupReadings>::Receiver> readings_job_;  // the reading under way, if one is
    uint64_t auto_restores_seen_ = 0;
};

}  // namespace qm
