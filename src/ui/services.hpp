// The App queries and services the pages share: Steam and its accounts, the safety
// snapshot before a write to an account's settings files, the game definition and the
// snapshot list. All run on the GUI thread and start no thread (the writes' jobs are
// ui/account_writes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/config.hpp"
#include "core/error.hpp"
#include "steam/game_files.hpp"
#include "steam/steam.hpp"
#include "ui/account_writes.hpp"

namespace qm {

// Declared only: a page's file that needs no more than find_account compiles without every
// page's header.
class App;

// The game id snapshots are filed under.
inline constexpr std::string_view kCs2GameId = "cs2";

// Finds Steam and its accounts again and settles the selected account: kept while still
// listed, else Steam's active account, else the first listed, else none. Then refreshes
// the snapshot list and reloads the binds editor.
void refresh_steam(App& app);
// The first part of it alone: Steam, its accounts and the selected account.
void find_steam(App& app);

// A copy of the listed account with this id, or a record holding only the id.
SteamAccount find_account(const std::vector<SteamAccount>& accounts, uint32_t account_id);
// The account's label; "—" (U+2014) when no id is given.
std::string account_label(const App& app, std::optional<uint32_t> account_id);
// The selected account (found as by find_account), or none when none is selected.
std::optional<SteamAccount> selected_account(const App& app);

// An automatic snapshot of the account named `reason`, taken before a write to its settings
// files; it runs on a job thread, from copies of what it needs. Errors: "Steam not found",
// "no account selected", or the snapshot's failure under "safety backup failed; nothing was
// changed". Callers write nothing on error.
Status safety_backup(const std::optional<std::filesystem::path>& steam_dir, const std::optional<SteamAccount>& account,
                     const GameDef& game, std::string_view reason);

// The "cs2" entry of the settings' games, else the built-in definition.
GameDef cs2_game(const App& app);

// Replaces the App's snapshot list with the store's list for "cs2".
void refresh_snapshots(App& app);

// A write into the selected account's files as the App does it, made of copies so that it can
// run on a job: the game probed through the App's process probe (which tests replace), then
// safety_backup; the snapshot list is read again by the job that runs the write.
AccountWriteSeams account_write_seams(App& app);

// Loads the selected account's key bindings into the binds editor. Belongs to the Binds
// tab; refresh_steam and the account picker call it.
void reload_binds(App& app);

}  // namespace qm
