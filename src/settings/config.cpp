/*
 * Loads, parses, repairs and saves the settings record, and works out where the settings folder
 * lives. Reading and writing go through each record's field list: parse_config reads the TOML text
 * into a Config, and config_to_toml writes one back out. load_config_from never fails. When a file
 * can't be used, it falls back to the defaults and records why. It keeps a copy of bad text beside
 * the file and remembers files that could not be read. save_config_to checks that memory before it
 * writes, so a file that was unreadable at load is never overwritten with defaults.
 */
#include "config.hpp"

#include <map>
#include <mutex>

#include <algorithm>

#include <fmt/format.h>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "core/toml_record.hpp"
#include "scripts/script_keys.hpp"
#include "scripts/scripts_toml.hpp"

namespace qm {

// Each part comes from its own builder. A plain Config would leave the vibrance rules, games and
// scripts empty.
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

// A linear scan that returns the first match, or nullptr when none matches. The pointer points
// into config.games, so any change to that vector can leave it dangling.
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

bool contains_auto_restore_link(const std::vector<AutoRestoreLink>& links, const AutoRestoreLink& link) {
    return std::find(links.begin(), links.end(), link) != links.end();
}

// A set but empty APPDATA gives an empty base, so the result is the bare relative folder name.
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
    // A path without a final name has no sibling to migrate from.
    if (!dir.has_filename()) return;
    // A bare relative "Quellmark" (APPDATA empty) lies in the current folder, as does its former name.
    std::filesystem::path legacy = dir.parent_path() / "Fernhollow";
    // The move happens only when the new folder is absent and the old one is a folder, so existing
    // settings are never replaced.
    if (path_exists(dir)) return;
    if (!path_is_dir(legacy)) return;
    (void)rename_path(legacy, dir);
}

void repair_vibrance_rules(std::vector<VibranceRule>& rules) {
    // The length test is a cheap filter before the case-insensitive comparison, so "CS2.EXE" also
    // matches.
    auto is_cs2 = [](const VibranceRule& r) { return r.exe.size() == 7 && ascii_iequals(r.exe, "cs2.exe"); };
    auto it = std::find_if(rules.begin(), rules.end(), is_cs2);
    if (it == rules.end()) {
        rules.insert(rules.begin(), VibranceRule{"cs2.exe", 80, true});
        return;
    }
    // Rotating only that one element keeps the others in order: [a, CS2.EXE, b] becomes [CS2.EXE,
    // a, b]. When no such rule exists, a default one is inserted first, at 80 percent and enabled.
    if (it != rules.begin()) std::rotate(rules.begin(), it, it + 1);
}

// ---- reading and writing, by the field lists ----

VibranceSettings Fields<VibranceSettings>::defaults() { return default_vibrance_settings(); }
Cs2Settings Fields<Cs2Settings>::defaults() { return default_cs2_settings(); }
OnlineSettings Fields<OnlineSettings>::defaults() { return default_online_settings(); }
Config Fields<Config>::defaults() { return default_config(); }

// A syntax error is returned as it is. A field-level error gets a position from the text through
// make_parse_error. result.config is set only when both steps succeed.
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
    if (!reader.element(root, read_fields(reader, root, config))) {
        result.error = make_parse_error(text, std::move(reader.error));
        return result;
    }
    result.config = std::move(config);
    return result;
}

Result<std::string> config_to_toml(const Config& c) {
    TomlWriter w;
    // An empty prefix writes the fields at the document's root.
    write_fields(w, c, "");
    if (w.error()) return Error(*w.error());
    return w.take();
}

// ---- load and save ----

namespace {

// A file that was not used is kept beside it, so the next save can't destroy the only copy.
// The end of the report: where the copy is, or why there is none.
std::string keep_bad_copy(const std::filesystem::path& path, std::string_view bytes, std::string* notice) {
    // The suffix is added to the whole name, so config.toml becomes config.toml.bad. A failed
    // write is reported both in the notice and in the returned text.
    std::filesystem::path bad = path;
    bad += ".bad";
    Status s = write_file_atomic(bad, bytes);
    if (!s) {
        std::string failed = fmt::format("keeping a copy as {} failed: {}", path_display(bad), s.error().display());
        if (notice) *notice += failed + "\n";
        return failed;
    }
    return fmt::format("the file is kept as {}", path_display(bad));
}

// The reader's error on one line: where, then what, in a user's words where the reader has
// them (the standard error's notice keeps the reader's own).
std::string one_line(const TomlParseError& e) {
    // The position comes first when known, otherwise the key path: keys {"cs2","scripts"} give
    // "`cs2.scripts`: ". After that comes the plain wording when there is one, else the reader's
    // message.
    std::string where;
    if (e.placed()) {
        where = fmt::format("line {}, column {}: ", e.line, e.column);
    } else if (!e.keys.empty()) {
        for (const std::string& k : e.keys) where += (where.empty() ? "" : ".") + k;
        where = "`" + where + "`: ";
    }
    return where + (e.plain.empty() ? e.message : e.plain);
}

std::string refused_report(const std::filesystem::path& path, std::string_view reason, std::string_view copy) {
    return fmt::format("ignoring invalid {}: {} - started with the default settings; {}", path_display(path), reason,
                       copy);
}

// Settings files that exist but could not be read at load (locked, access denied), with
// the reason. Saving defaults over them would destroy the user's settings, so saves to
// them are refused.
std::mutex unreadable_mutex;
// Keyed by the exact path given to load_config_from and save_config_to. It is shared across
// threads, so every access holds unreadable_mutex.
std::map<std::filesystem::path, std::string> unreadable_at_load;

std::optional<std::string> unreadable_reason(const std::filesystem::path& path) {
    std::lock_guard lk(unreadable_mutex);
    auto it = unreadable_at_load.find(path);
    if (it == unreadable_at_load.end()) return std::nullopt;
    return it->second;
}

}  // namespace

Config load_config_from(const std::filesystem::path& path, std::string* notice, std::optional<std::string>* report) {
    Config config;
    std::optional<std::string> said;
    Result<std::string> bytes = read_file(path);
    // Four outcomes: unreadable, not UTF-8, unparsable, or parsed. Each failure falls back to the
    // defaults. A missing file with nothing in the way leaves `said` empty, so there is no report.
    if (!bytes) {
        if (std::optional<std::filesystem::path> file = file_in_the_way(path); file && bytes.error().is_not_found()) {
            // Nothing to keep: the first save says the same, until the file is moved.
            said = fmt::format("couldn't read {}: {} - started with the default settings", path_display(path),
                               in_the_way_error(*file).display());
        } else if (!bytes.error().is_not_found()) {
            std::string reason = bytes.error().display();
            said = fmt::format("couldn't read {}: {} - started with the default settings, which are not saved over it",
                               path_display(path), reason);
            std::lock_guard lk(unreadable_mutex);
            // Recording the reason is what makes later saves to this path refuse.
            unreadable_at_load.insert_or_assign(path, std::move(reason));
        }
        config = default_config();
    } else if (!is_valid_utf8(*bytes)) {
        said = refused_report(path, "it is not UTF-8 text", keep_bad_copy(path, *bytes, notice));
        config = default_config();
    } else {
        ConfigParseResult parsed = parse_config(*bytes);
        if (parsed.config) {
            config = std::move(*parsed.config);
            std::string dropped;
            // Each dropped key is added to the notice on its own line and joined with "; " for the
            // one-line report.
            for (const std::string& name : drop_unknown_script_keys(config.cs2.scripts)) {
                std::string line = fmt::format("ignoring the key of script \"{}\" in {}: it is not a key name", name,
                                               path_display(path));
                if (notice) *notice += line + "\n";
                dropped += (dropped.empty() ? "" : "; ") + line;
            }
            if (!dropped.empty()) said = std::move(dropped);
        } else {
            if (notice) *notice += fmt::format("ignoring invalid {}: {}\n", path_display(path), parsed.error->display());
            said = refused_report(path, one_line(*parsed.error), keep_bad_copy(path, *bytes, notice));
            config = default_config();
        }
    }
    if (report) *report = std::move(said);
    // This runs on every branch. The defaults already put the rule first, so for them it changes
    // nothing.
    repair_vibrance_rules(config.vibrance.rules);
    return config;
}

LoadedConfig load_config() {
    LoadedConfig loaded;
    loaded.config = load_config_from(config_path(), &loaded.notice, &loaded.report);
    return loaded;
}

Status save_config_to(const std::filesystem::path& path, const Config& config) {
    // The refusal comes before any folder is created or any text is written.
    if (std::optional<std::string> reason = unreadable_reason(path))
        return add_path_context(
            Status(Error(fmt::format("the file could not be read at start ({}), so it is left as it was", *reason))),
            "writing {}", path);
    QM_TRY_VOID(add_path_context(create_dir_all(path.parent_path()), "writing {}", path));
    std::string text = QM_TRY(config_to_toml(config));
    return add_path_context(write_file_atomic(path, text), "writing {}", path);
}

Status save_config(const Config& config) { return save_config_to(config_path(), config); }

}  // namespace qm
