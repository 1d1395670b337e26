#include "game_files.hpp"

#include <fmt/format.h>

#include "steam/key_names.hpp"
#include "core/fs.hpp"
#include "core/text.hpp"
#include "steam.hpp"
#include "vdf.hpp"
#include "platform/system.hpp"

namespace qm {
namespace {

constexpr std::string_view kExecLine = "exec quellmark";

// The account's .vcfg files are the game's: no escapes either way.
Result<VdfObject> read_vdf(const fs::path& p, std::string_view parse_error) {
    auto text = add_path_context(read_utf8_file(p), "reading {}", p);
    if (!text) return std::move(text).error();
    std::string refusal;
    auto tree = parse_vdf(std::move(*text), VdfForm::Game, &refusal);
    // A refusal names the line: the file's path goes with it, so that the user can open it.
    if (!tree)
        return refusal.empty() ? Error(std::string(parse_error))
                               : Error(fmt::format("{}, {}", path_display(p), refusal)).context(std::string(parse_error));
    return std::move(*tree);
}

Status write_whole(const fs::path& p, std::string_view text) {
    return add_path_context(write_file_atomic(p, text), "writing {}", p);
}

// The file's text in the game's form: a text that form cannot hold fails, naming the file,
// before anything is written, unless the file held it already (`read`): the game's own bytes
// go back as they were.
Result<std::string> game_text(const fs::path& p, const VdfObject& root, const VdfReadTexts& read) {
    return add_path_context(vdf_to_game_string(root, read), "writing {}", p);
}

KeyBindings bindings_in(const VdfObject& root) {
    KeyBindings bindings;
    const VdfObject* config = get_object(root, "config");
    const VdfObject* entries = config ? get_object(*config, "bindings") : nullptr;
    if (!entries) return bindings;
    for (const VdfEntry& e : entries->entries)
        if (auto b = binding_from_vdf_entry(e)) bindings.insert_or_assign(std::move(b->first), std::move(b->second));
    return bindings;
}

// A command that is the file's own but for blanks at its ends goes back as the file holds it:
// the game ends some with a carriage return, which an editor that trims commands drops.
VdfObject bindings_object(const KeyBindings& bindings, const KeyBindings& in_file) {
    VdfObject section;
    section.entries.reserve(bindings.size());
    for (const auto& [key, command] : bindings) {
        auto was = in_file.find(key);
        const bool same = was != in_file.end() && trim(was->second) == trim(command);
        section.entries.push_back(VdfEntry{key, VdfValue(same ? was->second : command)});
    }
    return section;
}

}  // namespace

Error no_account_config_error() { return Error(fmt::format("{} {}", kNoAccountConfig, kNoAccountConfigHint)); }

Error account_files_error(const fs::path& account_cfg, Error e) {
    return e.is_not_found() && !path_is_dir(account_cfg) ? no_account_config_error() : std::move(e);
}

// A line counts when, trimmed and without its trailing semicolons, it reads
// "exec quellmark" in any ASCII case.
bool has_exec_line(std::string_view text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trim(text.substr(start, end - start));
        while (!line.empty() && line.back() == ';') line.remove_suffix(1);
        if (ascii_iequals(line, kExecLine)) return true;
        start = end + 1;
    }
    return false;
}

Result<ConvarMap> read_convars(const fs::path& account_cfg) {
    VdfObject root = QM_TRY(read_vdf(join_path(account_cfg, kConvarsVcfgName), "could not parse convars file"));
    ConvarMap map;
    const VdfObject* config = get_object(root, "config");
    const VdfObject* convars = config ? get_object(*config, "convars") : nullptr;
    if (!convars) return map;
    for (const VdfEntry& e : convars->entries)
        if (const VdfText* v = e.value.str()) map.insert_or_assign(to_lower_unicode(e.key), v->str());
    return map;
}

Result<std::string> convars_text_with(const fs::path& account_cfg, std::span<const ConvarPair> pairs) {
    VdfObject root = QM_TRY(read_vdf(join_path(account_cfg, kConvarsVcfgName), "could not parse convars file"));
    const VdfReadTexts read = game_texts_as_read(root);
    VdfObject& convars = get_or_create_object(get_or_create_object(root, "config"), "convars");
    for (const ConvarPair& p : pairs) set_str(convars, p.first, p.second);
    return game_text(join_path(account_cfg, kConvarsVcfgName), root, read);
}

Status set_convars(const fs::path& account_cfg, std::span<const ConvarPair> pairs) {
    const std::string text = QM_TRY(convars_text_with(account_cfg, pairs));
    return write_whole(join_path(account_cfg, kConvarsVcfgName), text);
}

Status write_game_file(const fs::path& file, std::string_view text) { return write_whole(file, text); }

Result<KeyBindings> read_key_bindings(const fs::path& keys_file) {
    const VdfObject root = QM_TRY(read_vdf(keys_file, "could not parse key bindings file"));
    return bindings_in(root);
}

Result<std::string> key_bindings_text(const KeyBindings& bindings, const fs::path& keys_file) {
    VdfObject root;
    VdfReadTexts read;
    auto existing = read_vdf(keys_file, "could not parse key bindings file");
    if (existing) {
        root = std::move(*existing);
        read = game_texts_as_read(root);
    } else {
        // Rewriting a file we could not read would drop every entry the game keeps in it.
        if (!existing.error().is_not_found()) return std::move(existing).error();
    }
    const KeyBindings in_file = bindings_in(root);
    get_or_create_object(get_or_create_object(root, "config"), "bindings") = bindings_object(bindings, in_file);
    return game_text(keys_file, root, read);
}

Status write_key_bindings(const KeyBindings& bindings, const fs::path& keys_file) {
    const std::string text = QM_TRY(key_bindings_text(bindings, keys_file));
    return write_whole(keys_file, text);
}

Result<bool> write_program_cfg(const fs::path& game_cfg, std::string_view text, bool* cfg_written) {
    if (cfg_written) *cfg_written = false;
    const fs::path program_cfg = join_path(game_cfg, kProgramCfgName);
    QM_TRY_VOID(write_whole(program_cfg, text));
    if (cfg_written) *cfg_written = true;

    auto hook = [&]() -> Result<bool> {
        const fs::path autoexec = join_path(game_cfg, kAutoexecName);
        // The user's bytes as they are, whatever their encoding (a Latin-1 comment): the line
        // goes after them and nothing else changes.
        std::string old;
        auto read = read_file(autoexec);
        if (read) {
            old = std::move(*read);
        } else if (!read.error().is_not_found()) {
            return add_path_context(std::move(read), "reading {}", autoexec).error();
        }
        if (has_exec_line(old)) return false;
        if (!old.empty() && old.back() != '\n') old += '\n';
        old += kExecLine;
        old += '\n';
        QM_TRY_VOID(write_whole(autoexec, old));
        return true;
    };
    // quellmark.cfg is written: a failure from here on says so along with its cause.
    return add_context(hook(), fmt::format("Wrote {}, but could not add it to {}", path_display(program_cfg), kAutoexecName));
}

Result<std::string> install_program_cfg(const std::optional<fs::path>& steam_dir, std::string_view program_cfg_text,
                                        bool* cfg_written) {
    if (cfg_written) *cfg_written = false;
    if (!steam_dir) return Error("Steam not found");
    auto cfg_dir = find_game_cfg_dir(*steam_dir);
    if (!cfg_dir) return Error("CS2 install folder not found");
    bool added = QM_TRY(write_program_cfg(*cfg_dir, program_cfg_text, cfg_written));
    return fmt::format("Wrote {}{}", path_display(join_path(*cfg_dir, kProgramCfgName)),
                       added ? " and added it to autoexec.cfg" : "");
}

Status write_crosshair_cfg(const fs::path& game_cfg, std::string_view lines) {
    std::string text = "// Generated by Quellmark\n";
    text += lines;
    text += "\necho \"[Quellmark] crosshair applied\"\n";
    return write_whole(join_path(game_cfg, kCrosshairCfgName), text);
}

// Without a way to ask, the game might be running: nothing is written.
constexpr std::string_view kNoGameCheck = "can't tell whether CS2 is running; nothing was changed";

// Probes the process list now: the game rewrites these files when it exits.
Status check_cs2_closed(const ProcessProbe& is_running) {
    if (!is_running) return Error(std::string(kNoGameCheck));
    if (is_running(kCs2Process)) return Error(std::string(kCs2RunningMessage));
    return {};
}

Status AccountWriteSeams::game_closed() const {
    if (!check_game_closed) return Error(std::string(kNoGameCheck));
    return check_game_closed();
}

Status AccountWriteSeams::backup(std::string_view reason) const {
    if (!safety_backup)
        return Error("snapshots are not available in this build").context("safety backup failed; nothing was changed");
    return safety_backup(reason);
}

void AccountWriteSeams::snapshots_changed() const {
    if (refresh_snapshots) refresh_snapshots();
}

}  // namespace qm
