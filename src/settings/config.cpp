#include "config.hpp"

#include <mutex>
#include <set>

#include <algorithm>

#include <fmt/format.h>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "core/toml_writer.hpp"
#include "crosshair/crosshair_toml.hpp"
#include "scripts/scripts_toml.hpp"
#include "platform/console.hpp"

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
    if (!dir.has_filename()) return;
    // A bare relative "Quellmark" (APPDATA empty) lies in the current folder, as does its former name.
    std::filesystem::path legacy = dir.parent_path() / "Fernhollow";
    if (path_exists(dir)) return;
    if (!path_is_dir(legacy)) return;
    (void)rename_path(legacy, dir);
}

void repair_vibrance_rules(std::vector<VibranceRule>& rules) {
    auto is_cs2 = [](const VibranceRule& r) { return r.exe.size() == 7 && ascii_iequals(r.exe, "cs2.exe"); };
    auto it = std::find_if(rules.begin(), rules.end(), is_cs2);
    if (it == rules.end()) {
        rules.insert(rules.begin(), VibranceRule{"cs2.exe", 80, true});
        return;
    }
    if (it != rules.begin()) std::rotate(rules.begin(), it, it + 1);
}

// ---- reading ----

namespace {

constexpr FieldSpec kConfigFields[] = {{"vibrance"}, {"games"}, {"auto_restore"}, {"ui"}, {"cs2"}, {"online"}};
constexpr RecordSpec kConfigSpec{"struct Config", "", kConfigFields};

constexpr FieldSpec kVibranceFields[] = {{"enabled"}, {"desktop_percent"}, {"poll_ms"}, {"rules"}};
constexpr RecordSpec kVibranceSpec{"struct VibranceSettings", "", kVibranceFields};

constexpr FieldSpec kRuleFields[] = {{"exe", true}, {"percent", true}, {"enabled", true}};
constexpr RecordSpec kRuleSpec{"struct VibranceRule", "struct VibranceRule with 3 elements", kRuleFields};

constexpr FieldSpec kGameFields[] = {
    {"id", true}, {"name", true}, {"steam_app_id", true}, {"paths", true}, {"process", true}};
constexpr RecordSpec kGameSpec{"struct GameDef", "struct GameDef with 5 elements", kGameFields};

constexpr FieldSpec kAutoRestoreFields[] = {{"enabled"}, {"links"}};
constexpr RecordSpec kAutoRestoreSpec{"struct AutoRestoreSettings", "", kAutoRestoreFields};

constexpr FieldSpec kLinkFields[] = {{"game_id", true}, {"snapshot", true}, {"account_id", false}};
constexpr RecordSpec kLinkSpec{"struct AutoRestoreLink", "struct AutoRestoreLink with 3 elements", kLinkFields};

constexpr FieldSpec kUiFields[] = {{"accent"}, {"account"}};
constexpr RecordSpec kUiSpec{"struct UiSettings", "", kUiFields};

constexpr FieldSpec kCs2Fields[] = {{"crosshair"}, {"crosshair_library"}, {"crosshair_in_cfg"},
                                    {"scripts"},   {"preview_background"}, {"server_picker"}};
constexpr RecordSpec kCs2Spec{"struct Cs2Settings", "", kCs2Fields};

constexpr FieldSpec kPickerFields[] = {{"enabled"}, {"blocked"}};
constexpr RecordSpec kPickerSpec{"struct ServerPickerSettings", "", kPickerFields};

constexpr FieldSpec kOnlineFields[] = {{"api_url"}, {"update_url"}, {"auto_check_updates"}};
constexpr RecordSpec kOnlineSpec{"struct OnlineSettings", "", kOnlineFields};

constexpr FieldSpec kSavedFields[] = {{"name", true}, {"code", true}};
constexpr RecordSpec kSavedSpec{"struct SavedCrosshair", "struct SavedCrosshair with 2 elements", kSavedFields};

bool read_optional_u32(DocReader& r, const DocValue& v, std::optional<uint32_t>& out) {
    uint32_t x = 0;
    if (!r.read_u32(v, x)) return false;
    out = x;
    return true;
}

bool read_rule(DocReader& r, const DocValue& v, VibranceRule& out) {
    return r.read_record(v, kRuleSpec, [&](size_t i, const DocValue& f) {
        switch (i) {
        case 0: return r.read_string(f, out.exe);
        case 1: return r.read_u8(f, out.percent);
        default: return r.read_bool(f, out.enabled);
        }
    });
}

bool read_vibrance(DocReader& r, const DocValue& v, VibranceSettings& out) {
    out = default_vibrance_settings();
    return r.read_record(v, kVibranceSpec, [&](size_t i, const DocValue& f) {
        switch (i) {
        case 0: return r.read_bool(f, out.enabled);
        case 1: return r.read_u8(f, out.desktop_percent);
        case 2: return r.read_u64(f, out.poll_ms);
        default:
            return r.read_list(f, out.rules, [&](const DocValue& e, VibranceRule& rule) { return read_rule(r, e, rule); });
        }
    });
}

bool read_game(DocReader& r, const DocValue& v, GameDef& out) {
    return r.read_record(v, kGameSpec, [&](size_t i, const DocValue& f) {
        switch (i) {
        case 0: return r.read_string(f, out.id);
        case 1: return r.read_string(f, out.name);
        case 2: return r.read_u32(f, out.steam_app_id);
        case 3: return r.read_string_list(f, out.paths);
        default: return r.read_string(f, out.process);
        }
    });
}

bool read_link(DocReader& r, const DocValue& v, AutoRestoreLink& out) {
    return r.read_record(v, kLinkSpec, [&](size_t i, const DocValue& f) {
        switch (i) {
        case 0: return r.read_string(f, out.game_id);
        case 1: return r.read_string(f, out.snapshot);
        default: return read_optional_u32(r, f, out.account_id);
        }
    });
}

bool read_auto_restore(DocReader& r, const DocValue& v, AutoRestoreSettings& out) {
    out = AutoRestoreSettings{};
    return r.read_record(v, kAutoRestoreSpec, [&](size_t i, const DocValue& f) {
        if (i == 0) return r.read_bool(f, out.enabled);
        return r.read_list(f, out.links, [&](const DocValue& e, AutoRestoreLink& l) { return read_link(r, e, l); });
    });
}

bool read_ui(DocReader& r, const DocValue& v, UiSettings& out) {
    out = UiSettings{};
    return r.read_record(v, kUiSpec, [&](size_t i, const DocValue& f) {
        if (i == 0) return r.read_bytes(f, out.accent);
        return read_optional_u32(r, f, out.account);
    });
}

bool read_saved(DocReader& r, const DocValue& v, SavedCrosshair& out) {
    return r.read_record(v, kSavedSpec, [&](size_t i, const DocValue& f) {
        return r.read_string(f, i == 0 ? out.name : out.code);
    });
}

bool read_picker(DocReader& r, const DocValue& v, ServerPickerSettings& out) {
    out = ServerPickerSettings{};
    return r.read_record(v, kPickerSpec, [&](size_t i, const DocValue& f) {
        if (i == 0) return r.read_bool(f, out.enabled);
        return r.read_string_list(f, out.blocked);
    });
}

bool read_cs2(DocReader& r, const DocValue& v, Cs2Settings& out) {
    out = default_cs2_settings();
    return r.read_record(v, kCs2Spec, [&](size_t i, const DocValue& f) {
        switch (i) {
        case 0: return deserialize_crosshair_from_toml(r, f, out.crosshair);
        case 1:
            return r.read_list(f, out.crosshair_library,
                               [&](const DocValue& e, SavedCrosshair& s) { return read_saved(r, e, s); });
        case 2: return r.read_bool(f, out.crosshair_in_cfg);
        case 3:
            return r.read_list(f, out.scripts,
                               [&](const DocValue& e, Script& s) { return deserialize_script_from_toml(r, e, s); });
        case 4: return r.read_string(f, out.preview_background);
        default: return read_picker(r, f, out.server_picker);
        }
    });
}

bool read_online(DocReader& r, const DocValue& v, OnlineSettings& out) {
    out = default_online_settings();
    return r.read_record(v, kOnlineSpec, [&](size_t i, const DocValue& f) {
        switch (i) {
        case 0: return r.read_string(f, out.api_url);
        case 1: return r.read_string(f, out.update_url);
        default: return r.read_bool(f, out.auto_check_updates);
        }
    });
}

bool read_config(DocReader& r, const DocValue& v, Config& out) {
    out = default_config();
    return r.read_record(v, kConfigSpec, [&](size_t i, const DocValue& f) {
        switch (i) {
        case 0: return read_vibrance(r, f, out.vibrance);
        case 1: return r.read_list(f, out.games, [&](const DocValue& e, GameDef& g) { return read_game(r, e, g); });
        case 2: return read_auto_restore(r, f, out.auto_restore);
        case 3: return read_ui(r, f, out.ui);
        case 4: return read_cs2(r, f, out.cs2);
        default: return read_online(r, f, out.online);
        }
    });
}

}  // namespace

ConfigParseResult parse_config(std::string_view text) {
    ConfigParseResult result;
    DocValue root;
    TomlParseError syntax;
    if (!parse_toml_document(text, root, syntax)) {
        result.error = std::move(syntax);
        return result;
    }
    DocReader reader;
    Config config;
    if (!reader.element(root, read_config(reader, root, config))) {
        result.error = make_parse_error(text, std::move(reader.error));
        return result;
    }
    result.config = std::move(config);
    return result;
}

// ---- writing ----

Result<std::string> config_to_toml(const Config& c) {
    TomlWriter w;
    if (c.games.empty()) w.key("games", "[]");

    w.header("[vibrance]");
    w.key_bool("enabled", c.vibrance.enabled);
    w.key_int("desktop_percent", c.vibrance.desktop_percent);
    w.key_uint("poll_ms", c.vibrance.poll_ms);
    if (c.vibrance.rules.empty()) w.key("rules", "[]");
    for (const VibranceRule& rule : c.vibrance.rules) {
        w.header("[[vibrance.rules]]");
        w.key_str("exe", rule.exe);
        w.key_int("percent", rule.percent);
        w.key_bool("enabled", rule.enabled);
    }

    for (const GameDef& g : c.games) {
        w.header("[[games]]");
        w.key_str("id", g.id);
        w.key_str("name", g.name);
        w.key_int("steam_app_id", g.steam_app_id);
        w.key_str_list("paths", g.paths);
        w.key_str("process", g.process);
    }

    w.header("[auto_restore]");
    w.key_bool("enabled", c.auto_restore.enabled);
    if (c.auto_restore.links.empty()) w.key("links", "[]");
    for (const AutoRestoreLink& l : c.auto_restore.links) {
        w.header("[[auto_restore.links]]");
        w.key_str("game_id", l.game_id);
        w.key_str("snapshot", l.snapshot);
        if (l.account_id) w.key_int("account_id", *l.account_id);
    }

    w.header("[ui]");
    w.key_bytes("accent", c.ui.accent);
    if (c.ui.account) w.key_int("account", *c.ui.account);

    const Cs2Settings& cs2 = c.cs2;
    w.header("[cs2]");
    if (cs2.crosshair_library.empty()) w.key("crosshair_library", "[]");
    w.key_bool("crosshair_in_cfg", cs2.crosshair_in_cfg);
    if (cs2.scripts.empty()) w.key("scripts", "[]");
    w.key_str("preview_background", cs2.preview_background);

    w.header("[cs2.crosshair]");
    write_crosshair_toml(w, cs2.crosshair);

    for (const SavedCrosshair& s : cs2.crosshair_library) {
        w.header("[[cs2.crosshair_library]]");
        w.key_str("name", s.name);
        w.key_str("code", s.code);
    }
    for (const Script& s : cs2.scripts) write_script_toml(w, s, "cs2.scripts");

    w.header("[cs2.server_picker]");
    w.key_bool("enabled", cs2.server_picker.enabled);
    w.key_str_list("blocked", cs2.server_picker.blocked);

    w.header("[online]");
    w.key_str("api_url", c.online.api_url);
    w.key_str("update_url", c.online.update_url);
    w.key_bool("auto_check_updates", c.online.auto_check_updates);

    if (w.error()) return Error(*w.error());
    return w.take();
}

// ---- load and save ----

namespace {

// A file that was not used is kept beside it, so the next save can't destroy the only copy.
void keep_bad_copy(const std::filesystem::path& path, std::string_view bytes, std::string* notice) {
    std::filesystem::path bad = path;
    bad += ".bad";
    Status s = write_file_atomic(bad, bytes);
    if (!s && notice)
        *notice += fmt::format("keeping a copy as {} failed: {}\n", path_display(bad), s.error().display());
}

}  // namespace

namespace {

// Settings files that exist but could not be read at load (locked, access denied). Saving
// defaults over them would destroy the user's settings, so saves to them are refused.
std::mutex unreadable_mutex;
std::set<std::filesystem::path> unreadable_at_load;

bool was_unreadable_at_load(const std::filesystem::path& path) {
    std::lock_guard lk(unreadable_mutex);
    return unreadable_at_load.count(path) > 0;
}

}  // namespace

Config load_config_from(const std::filesystem::path& path, std::string* notice) {
    Config config;
    Result<std::string> bytes = read_file(path);
    if (!bytes) {
        if (!bytes.error().is_not_found()) {
            std::lock_guard lk(unreadable_mutex);
            unreadable_at_load.insert(path);
        }
        config = default_config();
    } else if (!is_valid_utf8(*bytes)) {
        keep_bad_copy(path, *bytes, notice);
        config = default_config();
    } else {
        ConfigParseResult parsed = parse_config(*bytes);
        if (parsed.config) {
            config = std::move(*parsed.config);
        } else {
            if (notice) *notice += fmt::format("ignoring invalid {}: {}\n", path_display(path), parsed.error->display());
            keep_bad_copy(path, *bytes, notice);
            config = default_config();
        }
    }
    repair_vibrance_rules(config.vibrance.rules);
    return config;
}

Config load_config() {
    std::string notice;
    Config config = load_config_from(config_path(), &notice);
    if (!notice.empty()) write_stderr(notice);
    return config;
}

Status save_config_to(const std::filesystem::path& path, const Config& config) {
    if (was_unreadable_at_load(path))
        return add_path_context(Status(Error("the file could not be read at start, so it is left as it was")),
                                "writing {}", path);
    QM_TRY_VOID(create_dir_all(path.parent_path()));
    std::string text = QM_TRY(config_to_toml(config));
    return add_path_context(write_file_atomic(path, text), "writing {}", path);
}

Status save_config(const Config& config) { return save_config_to(config_path(), config); }

}  // namespace qm
