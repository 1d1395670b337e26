// What a page reaches of the window besides its own state: the settings and Steam's accounts
// that the whole program shares, the toast and confirmations, the writes to accounts, the
// system's seams and the frame's measures. A page's draw function takes its own state and
// this, never the whole App, so that what a page can change is written in its signature.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "snapshots/meta.hpp"
#include "settings/config.hpp"
#include "steam/game_files.hpp"
#include "steam/steam.hpp"
#include "ui/account_writes.hpp"
#include "watcher/watcher.hpp"
#include "ui/app.hpp"

namespace qm {

class PageContext {
public:
    explicit PageContext(App& app) : app_(app) {}

    // The live settings: a page edits them in place and the autosave writes them.
    Config& config() const;
    const std::vector<SteamAccount>& accounts() const;
    const std::optional<std::filesystem::path>& steam_dir() const;
    Instant now() const;
    const AppSeams& seams() const;
    const Repaint& repaint() const;
    // The screen height in pixels (at least 480) and the physical pixels per point this frame.
    float display_height() const;
    float content_scale() const;

    // Reports and confirmations, as toast_ok, toast_error, toast_result and ask_confirm do.
    void toast_ok(std::string text) const;
    void toast_error(std::string text) const;
    void toast_result(Result<std::string> result) const;
    void ask_confirm(std::string_view title, std::string message, std::string_view button,
                     std::function<void(App&)> action) const;

    // Writes to accounts, as start_account_write and account_write_running do.
    bool start_account_write(std::optional<uint32_t> account, std::string control,
                             std::function<WriteFinish()> work) const;
    bool account_write_running(std::string_view control) const;

    // --- Configs, Crosshair, Visuals and Misc pages ---
    // A finish or a confirmed action written against the context: it runs on the App that
    // made this context, as finishes and confirmations do.
    static std::function<void(App&)> later(std::function<void(const PageContext&)> action);
    // The snapshot list (newest first), read again on a job; the game snapshots are filed under.
    const std::vector<SnapshotEntry>& snapshots() const;
    void refresh_snapshots_later() const;
    GameDef cs2_game() const;
    // Finds Steam and its accounts again, as refresh_steam does (the binds are reloaded).
    void refresh_steam() const;
    // The account's label, as account_label does.
    std::string account_label(std::optional<uint32_t> account_id) const;
    // The Binds page holds the selected account's files: it reads them again after a write
    // into that account.
    void reload_binds() const;
    // The watcher's count of auto-restores it carried out.
    uint64_t auto_restores() const;
    // Whether the game was running at the last probe.
    bool cs2_running() const;
    // The selected account's cfg folder, as selected_account_cfg_dir gives it.
    std::optional<std::filesystem::path> selected_account_cfg_dir() const;
    // A write into the selected account's files, as account_write_seams makes it.
    AccountWriteSeams account_write_seams() const;
    // Reads what the watcher thread shares (its findings and the activity log) under its lock.
    void read_watcher(const std::function<void(const WatcherState&)>& read) const;
    // The game's cfg folder as the last Steam scan found it.
    const std::optional<std::filesystem::path>& game_cfg_dir() const;
    // The update check's card, which the Misc page shows; the update's state is the top bar's.
    void show_updates_card() const;

private:
    App& app_;
};

}  // namespace qm
