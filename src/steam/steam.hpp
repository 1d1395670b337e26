// Finding Steam, the game and the Steam accounts on this machine. Nothing here writes
// or reports errors: what cannot be read is simply absent from the result. Stateless, so
// the GUI and the watcher thread may call it at the same time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace qm {

struct SteamAccount {
    std::optional<std::string> account_name;  // sign-in name; absent when missing or empty
    std::optional<std::string> persona_name;  // display name; absent when missing or empty
    uint32_t account_id = 0;                  // low half of the SteamID64, the userdata folder name

    bool operator==(const SteamAccount&) const = default;
};

inline constexpr uint32_t kCs2AppId = 730;
inline constexpr std::string_view kCs2InstallFolder = "Counter-Strike Global Offensive";
inline constexpr std::string_view kKeysVcfgName = "cs2_user_keys_0_slot0.vcfg";
inline constexpr std::string_view kConvarsVcfgName = "cs2_user_convars_0_slot0.vcfg";

std::optional<std::filesystem::path> find_steam_dir();
// The first candidate that holds a "userdata" folder or Steam's program file, as given.
std::optional<std::filesystem::path> find_steam_dir_in(const std::vector<std::filesystem::path>& candidates);

// Library folders in the order they are searched for the app: the libraries listing it
// (the last listed first), then the others in file order, then the Steam folder.
std::vector<std::filesystem::path> library_search_order(const std::filesystem::path& steam, uint32_t app_id);
std::optional<std::filesystem::path> find_game_install(const std::filesystem::path& steam, uint32_t app_id,
                                                       std::string_view install_folder);
// The game's own cfg folder (game/csgo/cfg of the install), only when it exists.
std::optional<std::filesystem::path> find_game_cfg_dir(const std::filesystem::path& steam);

std::filesystem::path userdata_dir(const std::filesystem::path& steam);
std::filesystem::path app_userdata_dir(const std::filesystem::path& steam, uint32_t account_id, uint32_t app_id);
std::filesystem::path account_cfg_dir(const std::filesystem::path& steam, uint32_t account_id);
std::filesystem::path keys_vcfg_path(const std::filesystem::path& account_cfg);

// Accounts from config/loginusers.vdf and further numbered userdata folders, sorted by
// their label in Unicode lower case.
std::vector<SteamAccount> list_steam_accounts(const std::filesystem::path& steam);
std::string steam_account_label(const SteamAccount& account);
// The account Steam is signed in with now; none when unknown or 0.
std::optional<uint32_t> read_active_steam_user();

bool dir_has_entries(const std::filesystem::path& dir);

// A whole file as UTF-8 text; invalid UTF-8 is an error like an unreadable file.
Result<std::string> read_utf8_file(const std::filesystem::path& p);

// Appends one component, with the platform's separator unless the path ends with one.
std::filesystem::path join_path(const std::filesystem::path& base, std::string_view component);

}  // namespace qm
