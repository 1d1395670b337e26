#include "ui/services.hpp"

#include "snapshots/backup.hpp"
#include "ui/account_writes.hpp"
#include "ui/app.hpp"

namespace qm {

void refresh_steam(App& app) {
    find_steam(app);
    // On a job: a write in flight holds the store, and the window must not wait for it.
    refresh_snapshots_later(app);
    reload_binds(app);
}

void find_steam(App& app) {
    app.steam_dir = app.seams.find_steam_dir();
    app.accounts = app.steam_dir ? list_steam_accounts(*app.steam_dir) : std::vector<SteamAccount>{};
    app.game_cfg_dir = app.steam_dir ? find_game_cfg_dir(*app.steam_dir) : std::nullopt;

    std::optional<uint32_t>& selected = app.config.ui.account;
    bool still_listed = false;
    if (selected)
        for (const SteamAccount& a : app.accounts)
            if (a.account_id == *selected) still_listed = true;
    if (!still_listed) {
        // Steam's active account is taken even when it is not among the listed ones.
        if (std::optional<uint32_t> active = app.seams.read_active_steam_user())
            selected = active;
        else if (!app.accounts.empty())
            selected = app.accounts.front().account_id;
        else
            selected.reset();
    }
}

SteamAccount find_account(const std::vector<SteamAccount>& accounts, uint32_t account_id) {
    for (const SteamAccount& a : accounts)
        if (a.account_id == account_id) return a;
    SteamAccount bare;
    bare.account_id = account_id;
    return bare;
}

std::string account_label(const App& app, std::optional<uint32_t> account_id) {
    if (!account_id) return "\xE2\x80\x94";  // U+2014
    return steam_account_label(find_account(app.accounts, *account_id));
}

std::optional<SteamAccount> selected_account(const App& app) {
    if (!app.config.ui.account) return std::nullopt;
    return find_account(app.accounts, *app.config.ui.account);
}

Status safety_backup(const std::optional<std::filesystem::path>& steam_dir, const std::optional<SteamAccount>& account,
                     const GameDef& game, std::string_view reason) {
    if (!steam_dir) return Error("Steam not found");
    if (!account) return Error("no account selected");
    Result<SnapshotEntry> r = create_snapshot(*steam_dir, game, *account, reason, true);
    if (!r) return std::move(r.error()).context("safety backup failed; nothing was changed");
    return {};
}

GameDef cs2_game(const App& app) {
    if (const GameDef* g = find_game(app.config, kCs2GameId)) return *g;
    return default_games().front();
}

void refresh_snapshots(App& app) { take_snapshot_listing(app, read_snapshot_listing()); }

AccountWriteSeams account_write_seams(App& app) {
    // Copies only: the write runs on a job thread while the window goes on.
    AccountWriteSeams s;
    s.check_game_closed = [probe = app.seams.is_process_running] { return check_cs2_closed(probe); };
    s.safety_backup = [steam = app.steam_dir, account = selected_account(app), game = cs2_game(app)](
                          std::string_view reason) { return safety_backup(steam, account, game, reason); };
    // The write's job reads the snapshot list when it ends.
    s.refresh_snapshots = [] {};
    return s;
}

void reload_binds(App& app) { app.binds_page.load(app.steam_dir, app.config.ui.account); }

}  // namespace qm
