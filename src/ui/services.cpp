#include "ui/services.hpp"

#include "snapshots/backup.hpp"

namespace qm {

void refresh_steam(App& app) {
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
    refresh_snapshots(app);
    reload_binds(app);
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

Status safety_backup(App& app, std::string_view reason) {
    if (!app.steam_dir) return Error("Steam not found");
    if (!app.config.ui.account) return Error("no account selected");
    const SteamAccount account = find_account(app.accounts, *app.config.ui.account);
    const GameDef game = cs2_game(app);
    Result<SnapshotEntry> r = create_snapshot(*app.steam_dir, game, account, reason, true);
    if (!r) return std::move(r.error()).context("safety backup failed; nothing was changed");
    return {};
}

GameDef cs2_game(const App& app) {
    if (const GameDef* g = find_game(app.config, kCs2GameId)) return *g;
    return default_games().front();
}

void refresh_snapshots(App& app) { app.snapshots = list_snapshots(kCs2GameId); }

AccountWriteSeams account_write_seams(App& app) {
    AccountWriteSeams s;
    s.check_game_closed = [&app] { return check_cs2_closed(app.seams.is_process_running); };
    s.safety_backup = [&app](std::string_view reason) { return safety_backup(app, reason); };
    s.refresh_snapshots = [&app] { refresh_snapshots(app); };
    return s;
}

std::optional<std::filesystem::path> selected_account_cfg_dir(const App& app) {
    if (!app.steam_dir || !app.config.ui.account) return std::nullopt;
    return account_cfg_dir(*app.steam_dir, *app.config.ui.account);
}

}  // namespace qm
