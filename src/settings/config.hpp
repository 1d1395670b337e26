// Settings model, config.toml and the settings folder.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/error.hpp"
#include "core/record_fields.hpp"
#include "core/toml_doc.hpp"
#include "crosshair/crosshair.hpp"
#include "scripts/scripts.hpp"

namespace qm {

// Each record is followed by its field list: the stored names in declared order (the order of
// the keys in config.toml and of the array form). Reading, writing and comparing all come from
// these lists.

struct VibranceRule {
    std::string exe;       // a program's file name, such as "cs2.exe"
    uint8_t percent = 0;   // vibrance while that program has the foreground
    bool enabled = false;
};
template <>
struct Fields<VibranceRule> {
    static constexpr std::string_view name = "VibranceRule";
    static constexpr std::tuple list{
        required("exe", &VibranceRule::exe),
        required("percent", &VibranceRule::percent),
        required("enabled", &VibranceRule::enabled),
    };
};

struct VibranceSettings {
    bool enabled = true;
    uint8_t desktop_percent = 50;
    uint64_t poll_ms = 250;
    std::vector<VibranceRule> rules;  // default_vibrance_settings holds the "cs2.exe" rule
};
template <>
struct Fields<VibranceSettings> {
    static constexpr std::string_view name = "VibranceSettings";
    static constexpr std::tuple list{
        field("enabled", &VibranceSettings::enabled),
        field("desktop_percent", &VibranceSettings::desktop_percent),
        field("poll_ms", &VibranceSettings::poll_ms),
        field("rules", &VibranceSettings::rules),
    };
    static VibranceSettings defaults();  // default_vibrance_settings()
};

struct GameDef {
    std::string id;
    std::string name;
    uint32_t steam_app_id = 0;
    std::vector<std::string> paths;  // below userdata/<account>/<app id>, written with "/"
    std::string process;
};
template <>
struct Fields<GameDef> {
    static constexpr std::string_view name = "GameDef";
    static constexpr std::tuple list{
        required("id", &GameDef::id),
        required("name", &GameDef::name),
        required("steam_app_id", &GameDef::steam_app_id),
        required("paths", &GameDef::paths),
        required("process", &GameDef::process),
    };
};

struct AutoRestoreLink {
    std::string game_id;
    std::string snapshot;                // a snapshot's folder name
    std::optional<uint32_t> account_id;  // none: not tied to one account
};
template <>
struct Fields<AutoRestoreLink> {
    static constexpr std::string_view name = "AutoRestoreLink";
    static constexpr std::tuple list{
        required("game_id", &AutoRestoreLink::game_id),
        required("snapshot", &AutoRestoreLink::snapshot),
        field("account_id", &AutoRestoreLink::account_id),
    };
};

struct AutoRestoreSettings {
    bool enabled = false;
    std::vector<AutoRestoreLink> links;
};
template <>
struct Fields<AutoRestoreSettings> {
    static constexpr std::string_view name = "AutoRestoreSettings";
    static constexpr std::tuple list{
        field("enabled", &AutoRestoreSettings::enabled),
        field("links", &AutoRestoreSettings::links),
    };
};

using Rgb = std::array<uint8_t, 3>;

struct UiSettings {
    Rgb accent{149, 184, 6};
    std::optional<uint32_t> account;  // the selected Steam account id
};
template <>
struct Fields<UiSettings> {
    static constexpr std::string_view name = "UiSettings";
    static constexpr std::tuple list{
        field("accent", &UiSettings::accent),
        field("account", &UiSettings::account),
    };
};

struct SavedCrosshair {
    std::string name;
    std::string code;  // share code
};
template <>
struct Fields<SavedCrosshair> {
    static constexpr std::string_view name = "SavedCrosshair";
    static constexpr std::tuple list{
        required("name", &SavedCrosshair::name),
        required("code", &SavedCrosshair::code),
    };
};

struct ServerPickerSettings {
    bool enabled = false;
    std::vector<std::string> blocked;  // relay location codes
};
template <>
struct Fields<ServerPickerSettings> {
    static constexpr std::string_view name = "ServerPickerSettings";
    static constexpr std::tuple list{
        field("enabled", &ServerPickerSettings::enabled),
        field("blocked", &ServerPickerSettings::blocked),
    };
};

struct Cs2Settings {
    Crosshair crosshair;
    std::vector<SavedCrosshair> crosshair_library;
    bool crosshair_in_cfg = false;
    std::vector<Script> scripts;  // default_cs2_settings holds the templates
    std::string preview_background = "map:de_dust2";
    ServerPickerSettings server_picker;
};
template <>
struct Fields<Cs2Settings> {
    static constexpr std::string_view name = "Cs2Settings";
    static constexpr std::tuple list{
        field("crosshair", &Cs2Settings::crosshair),
        field("crosshair_library", &Cs2Settings::crosshair_library),
        field("crosshair_in_cfg", &Cs2Settings::crosshair_in_cfg),
        field("scripts", &Cs2Settings::scripts),
        field("preview_background", &Cs2Settings::preview_background),
        field("server_picker", &Cs2Settings::server_picker),
    };
    static Cs2Settings defaults();  // default_cs2_settings()
};

inline constexpr std::string_view kDefaultApiUrl = "https://quellmark.app/quellmark/api.php";
inline constexpr std::string_view kDefaultUpdateUrl = "https://quellmark.app/quellmark/updates/latest.json";

struct OnlineSettings {
    std::string api_url{kDefaultApiUrl};
    std::string update_url{kDefaultUpdateUrl};
    bool auto_check_updates = true;
};
template <>
struct Fields<OnlineSettings> {
    static constexpr std::string_view name = "OnlineSettings";
    static constexpr std::tuple list{
        field("api_url", &OnlineSettings::api_url),
        field("update_url", &OnlineSettings::update_url),
        field("auto_check_updates", &OnlineSettings::auto_check_updates),
    };
    static OnlineSettings defaults();  // default_online_settings()
};

// The settings root. A default-constructed Config has empty rules, games and scripts;
// default_config() is the one with every built-in default.
struct Config {
    VibranceSettings vibrance;
    std::vector<GameDef> games;
    AutoRestoreSettings auto_restore;
    UiSettings ui;
    Cs2Settings cs2;
    OnlineSettings online;
};
template <>
struct Fields<Config> {
    static constexpr std::string_view name = "Config";
    static constexpr std::tuple list{
        field("vibrance", &Config::vibrance),
        field("games", &Config::games),
        field("auto_restore", &Config::auto_restore),
        field("ui", &Config::ui),
        field("cs2", &Config::cs2),
        field("online", &Config::online),
    };
    static Config defaults();  // default_config()
};

// Default builders: a fresh value on every call.
Config default_config();
VibranceSettings default_vibrance_settings();
std::vector<GameDef> default_games();
Cs2Settings default_cs2_settings();
OnlineSettings default_online_settings();

// The first game whose id is byte-equal to `id`.
const GameDef* find_game(const Config& config, std::string_view id);
GameDef* find_game(Config& config, std::string_view id);
Config clone_config(const Config& config);

bool contains_auto_restore_link(const std::vector<AutoRestoreLink>& links, const AutoRestoreLink& link);

// The settings folder: APPDATA joined with "Quellmark" ("." when APPDATA is unset; on Linux
// $XDG_CONFIG_HOME or ~/.config when APPDATA is unset). Creates nothing.
std::filesystem::path settings_dir();
// settings_dir() joined with "config.toml".
std::filesystem::path config_path();

// Moves the former settings folder into place when only the former one exists; errors are ignored.
void migrate_legacy_settings_dir();

struct LoadedConfig {
    LoadedConfig() = default;
    LoadedConfig(Config c) : config(std::move(c)) {}  // a file that read well, or none

    Config config;
    std::string notice;  // for standard error, each line ended by a line feed; empty when all went well
    // Why a file that is there was not used, in one line for the window, which may have no
    // standard error to show (naming the copy kept as config.toml.bad), or what of it was
    // left out (a script's key that is no key name); none otherwise.
    std::optional<std::string> report;
};

// Reads config.toml; never fails. A missing file gives the defaults silently. A file that
// does not read as a Config gives the notice "ignoring invalid {}: {}", is kept as
// config.toml.bad and gives the defaults. An unreadable one gives the defaults, and saves
// leave it as it is. Both of these have a report. The "cs2.exe" vibrance rule is put first.
// Printing the notice and showing the report are the caller's part.
LoadedConfig load_config();
// Same, for a given file, with the notice added to `notice` and the report put in `report`.
Config load_config_from(const std::filesystem::path& path, std::string* notice,
                        std::optional<std::string>* report = nullptr);

// Writes the whole Config to config.toml through the atomic writer, creating the folder.
Status save_config(const Config& config);
Status save_config_to(const std::filesystem::path& path, const Config& config);

// The vibrance rule repair done after every load.
void repair_vibrance_rules(std::vector<VibranceRule>& rules);

struct ConfigParseResult {
    std::optional<Config> config;
    std::optional<TomlParseError> error;
};

// Parses config.toml's text and reads it as a Config (no repair).
ConfigParseResult parse_config(std::string_view text);
// The text save_config writes, or the writer's error.
Result<std::string> config_to_toml(const Config& config);

}  // namespace qm
