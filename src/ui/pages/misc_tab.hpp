// The Misc page: accent colour, updates, start with Windows, folder shortcuts and the
// Steam rescan, About, and the activity log.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "settings/config.hpp"
#include "settings/misc_page.hpp"
#include "steam/steam.hpp"
#include "ui/page_context.hpp"
#include "ui/pages/update_ui.hpp"
#include "watcher/watcher.hpp"

namespace qm {

struct AccentSwatch {
    std::string_view name;
    Rgb color;
};
inline constexpr std::array<AccentSwatch, 6> kAccentPalette = {{
    {"Lime", {149, 184, 6}},
    {"Cyan", {55, 177, 218}},
    {"Magenta", {204, 70, 205}},
    {"Red", {220, 60, 60}},
    {"Orange", {235, 140, 30}},
    {"Purple", {140, 100, 240}},
}};

inline constexpr std::string_view kMakerName = "Harrowfen";
inline constexpr std::string_view kMakerSite = "https://quellmark.app";
inline constexpr std::string_view kMakerHost = "quellmark.app";

// What the page reaches besides its own state: the accent it sets, the update check and
// install (the top bar shows them too), the system's autostart, file manager and browser,
// Steam's accounts and the game's cfg folder (read only) with the rescan that finds them
// again, and what the watcher thread shares (its activity log, read under its lock).
struct MiscNeeds {
    Rgb& accent;
    UpdatePage& update;
    UpdateNeeds update_needs;
    const std::function<Status(bool enabled)>& set_autostart;
    const std::function<bool()>& autostart_enabled;
    const std::function<Status(const std::filesystem::path&)>& open_folder;
    const std::function<Status(std::string_view url)>& open_url;
    const std::vector<SteamAccount>& accounts;
    const std::optional<std::filesystem::path>& game_cfg_dir;
    std::function<void()> refresh_steam;
    WatcherShared& watcher;
};

// The page: the cards beside the activity log.
void show_misc_tab(MiscPage& page, const MiscNeeds& needs, PageContext& ctx);

// The cards, top to bottom.
void show_menu_card(Rgb& accent);
void show_startup_card(MiscPage& page, const MiscNeeds& needs, PageContext& ctx);
void show_files_card(const MiscNeeds& needs, PageContext& ctx);
void show_about_card(const std::function<Status(std::string_view url)>& open_url, PageContext& ctx);
void show_activity_card(WatcherShared& watcher);

}  // namespace qm
