/*
 * Builds the default settings, finds games by id, compares parts of the settings by value, and
 * locates the settings folder. It also repairs the vibrance rules. migrate_legacy_settings_dir
 * moves a sibling folder with an older name into the settings folder's place.
 */
#include "config.hpp"

#include <algorithm>

#include "core/fs.hpp"
#include "core/text.hpp"

namespace qm {

Config default_config() {
    Config c;
    c.vibrance = default_vibrance_settings();
    c.games = default_games();
    c.cs2 = default_cs2_settings();
    c.online = default_online_settings();
    return c;
}

VibranceSettings default_vibrance_settings() {
    VibranceSettings v;
    v.rules.push_back({"cs2.exe", 80, true});
    return v;
}

std::vector<GameDef> default_games() { return {GameDef{"cs2", "Counter-Strike 2", 730, {"local/cfg"}, "cs2.exe"}}; }

Cs2Settings default_cs2_settings() {
    Cs2Settings s;
    s.scripts = build_script_templates();
    return s;
}

OnlineSettings default_online_settings() { return OnlineSettings{}; }

// Returns the first game with the id, so a later game with the same id is never found.
const GameDef* find_game(const Config& config, std::string_view id) {
    for (const GameDef& g : config.games)
        if (g.id == id) return &g;
    return nullptr;
}

GameDef* find_game(Config& config, std::string_view id) {
    for (GameDef& g : config.games)
        if (g.id == id) return &g;
    return nullptr;
}

Config clone_config(const Config& config) { return config; }

bool eq_online_settings(const OnlineSettings& a, const OnlineSettings& b) { return a == b; }
bool eq_cs2_settings(const Cs2Settings& a, const Cs2Settings& b) { return a == b; }
bool eq_vibrance_rules(const std::vector<VibranceRule>& a, const std::vector<VibranceRule>& b) { return a == b; }
bool eq_saved_crosshairs(const std::vector<SavedCrosshair>& a, const std::vector<SavedCrosshair>& b) {
    return a == b;
}
bool eq_auto_restore_links(const std::vector<AutoRestoreLink>& a, const std::vector<AutoRestoreLink>& b) {
    return a == b;
}
bool eq_game_defs(const std::vector<GameDef>& a, const std::vector<GameDef>& b) { return a == b; }

bool contains_auto_restore_link(const std::vector<AutoRestoreLink>& links, const AutoRestoreLink& link) {
    return std::find(links.begin(), links.end(), link) != links.end();
}

// APPDATA is used whenever it is set, even when empty. Without it, Windows falls back to the
// current folder, and other systems try XDG_CONFIG_HOME, then HOME/.config, then the current
// folder.
std::filesystem::path settings_dir() {
    std::filesystem::path base;
    if (std::optional<std::string> appdata = env_var("APPDATA")) {
        base = path_from_utf8(*appdata);
    } else {
#ifdef _WIN32
        base = ".";
#else
        // A Linux desktop keeps settings under the XDG config folder.
        std::optional<std::string> xdg = env_var("XDG_CONFIG_HOME");
        std::optional<std::string> home = env_var("HOME");
        if (xdg && !xdg->empty())
            base = path_from_utf8(*xdg);
        else if (home && !home->empty())
            base = path_from_utf8(*home) / ".config";
        else
            base = ".";
#endif
    }
    return base / "Quellmark";
}

std::filesystem::path config_path() { return settings_dir() / "config.toml"; }

void migrate_legacy_settings_dir() {
    std::filesystem::path dir = settings_dir();
    // A path without a parent has no sibling to migrate from.
    if (!dir.has_parent_path()) return;
    std::filesystem::path legacy = dir.parent_path() / "Fernhollow";
    // The move happens only when the new folder is absent and the old one is a folder; the
    // rename's result is ignored.
    if (path_exists(dir)) return;
    if (!path_is_dir(legacy)) return;
    (void)rename_path(legacy, dir);
}

// Puts a cs2.exe rule first. If one is already first, nothing changes; if none exists, the same
// rule default_vibrance_settings adds goes in front. Otherwise rotate moves the first match to the
// front and keeps the others' order, so [a, cs2.exe, b] becomes [cs2.exe, a, b].
void repair_vibrance_rules(std::vector<VibranceRule>& rules) {
    // The size test rejects other names before the case-insensitive compare, so "CS2.EXE" still
    // matches.
    auto is_cs2 = [](const VibranceRule& r) { return r.exe.size() == 7 && ascii_iequals(r.exe, "cs2.exe"); };
    auto it = std::find_if(rules.begin(), rules.end(), is_cs2);
    if (it == rules.begin()) return;
    if (it == rules.end()) {
        rules.insert(rules.begin(), VibranceRule{"cs2.exe", 80, true});
        return;
    }
    std::rotate(rules.begin(), it, it + 1);
}

}  // namespace qm
