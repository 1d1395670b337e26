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

#include "binds/binds.hpp"
#include "core/error.hpp"
#include "online/login_page.hpp"
#include "online/online.hpp"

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

    // Writes to accounts, as start_account_write and account_write_running do.
    bool account_write_running(std::string_view control) const;

    // What a confirmed action or a finished write does on the window's thread. It sees the
    // context again, never the App; the page it changes is the caller's to capture (pages
    // live as long as the App, which runs these).
    using PageAction = std::function<void(PageContext&)>;
    void ask_confirm(std::string_view title, std::string message, std::string_view button,
                     PageAction action) const;
    bool start_account_write(std::optional<uint32_t> account, std::string control,
                             std::function<PageAction()> work) const;

    bool cs2_running() const;
    // The account's label; "—" (U+2014) without an id.
    std::string account_label(std::optional<uint32_t> account) const;
    AccountWriteSeams account_write_seams() const;
    GameDef cs2_game() const;
    // The snapshot list read again on a job (a full config from the cloud became one).
    void refresh_snapshots_later() const;

    // Who is signed in; the sign-in page changes it.
    LoginState& login_state() const;
    OnlineLink online_link() const;
    // As end_session and sign_out: the sign-in page shows, and the Cloud page starts afresh.
    void end_session(std::optional<std::string> notice) const;
    void sign_out() const;

    // Of the Scripts page: its alias map and alias names (the Binds page's picture and
    // categories go by them), built once per change of the scripts.
    const AliasMap& script_alias_map() const;
    const std::vector<std::string>& script_alias_names() const;
    // Of the Binds page: the bindings being edited. The Scripts page keeps its scripts' keys
    // bound through the binder; the Cloud page uploads them, and a fetched set replaces them
    // (unsaved) once the user agrees.
    KeyBinder binds_key_binder() const;
    const KeyBindings& edited_binds() const;
    void load_unsaved_binds(KeyBindings bindings) const;


    // The snapshot list (newest first).
    const std::vector<SnapshotEntry>& snapshots() const;
    // Finds Steam and its accounts again, as refresh_steam does (the binds are reloaded).
    void refresh_steam() const;
    // The Binds page holds the selected account's files: it reads them again after a write
    // into that account.
    void reload_binds() const;
    // The watcher's count of auto-restores it carried out.
    uint64_t auto_restores() const;
    // The selected account's cfg folder, as selected_account_cfg_dir gives it.
    std::optional<std::filesystem::path> selected_account_cfg_dir() const;
    // Reads what the watcher thread shares (its findings and the activity log) under its lock.
    void read_watcher(const std::function<void(const WatcherState&)>& read) const;
    // The game's cfg folder as the last Steam scan found it.
    const std::optional<std::filesystem::path>& game_cfg_dir() const;
    // The update check and install, which the top bar and the Misc page's card both show.
    UpdatePage& updates() const;

private:
    App& app_;
};

}  // namespace qm
