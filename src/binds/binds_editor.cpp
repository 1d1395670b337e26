#include "binds_editor.hpp"

#include <fmt/format.h>

#include <set>

#include "binds.hpp"
#include "core/fs.hpp"
#include "core/text.hpp"
#include "steam/game_files.hpp"
#include "steam/steam.hpp"

namespace qm {

void BindsEditor::load(const std::optional<std::filesystem::path>& steam_dir, std::optional<uint32_t> account) {
    if (!steam_dir || !account) {
        error_ = std::string(kNoAccountLoadError);
        return;
    }
    const std::filesystem::path keys = keys_vcfg_path(account_cfg_dir(*steam_dir, *account));
    Result<KeyBindings> r = read_key_bindings(keys);
    if (r) {
        saved_ = *r;
        current = std::move(*r);
        error_.reset();
        load_failed_ = false;
    } else {
        current = KeyBindings();
        saved_ = KeyBindings();
        // A missing file is an account without bindings yet; anything else hides real ones.
        load_failed_ = !r.error().is_not_found();
        error_ = account_files_error(keys.parent_path(), std::move(r).error()).display();
    }
    edit_key_.reset();
}

size_t count_binds_changes(const KeyBindings& current, const KeyBindings& saved) {
    std::set<std::string_view> keys;
    for (const auto& [k, v] : current) keys.insert(k);
    for (const auto& [k, v] : saved) keys.insert(k);
    size_t n = 0;
    for (std::string_view k : keys) {
        // Blanks at the ends change nothing the game runs (it ends some commands with a
        // carriage return); the field shows and stores commands trimmed.
        const auto a = get_bind(current, k), b = get_bind(saved, k);
        if (a.has_value() != b.has_value() || (a && trim(*a) != trim(*b))) ++n;
    }
    return n;
}

size_t BindsEditor::changes() const {
    const std::pair stamps{current.stamp(), saved_.stamp()};
    if (changes_stamps_ != stamps) {
        changes_ = count_binds_changes(current, saved_);
        changes_stamps_ = stamps;
    }
    return changes_;
}

const std::vector<std::string>& BindsEditor::bound_keys() const {
    if (bound_keys_stamp_ != current.stamp()) {
        bound_keys_.clear();
        for (const auto& [key, command] : current)
            if (command != kUnbound) bound_keys_.push_back(key);
        bound_keys_stamp_ = current.stamp();
    }
    return bound_keys_;
}

std::string binds_as_commands(const KeyBindings& bindings) {
    std::string text;
    for (const auto& [key, command] : bindings)
        if (command != kUnbound) text += format_bind_line(key, command);
    return text;
}

void BindsEditor::sync_edit_text() {
    if (!selected_key) return;
    const std::string& key = *selected_key;
    if (edit_key_ && *edit_key_ == key) return;
    // Trimmed: a carriage return the game put at the end would stand, unseen, before
    // whatever the user appends.
    edit_text = std::string(trim(get_bind(current, key).value_or("")));
    edit_key_ = key;
}

std::string insert_command_text(std::string_view edit_text, std::string_view command, bool append) {
    std::string_view text = trim(edit_text);
    if (!append || text.empty()) return std::string(command);
    while (!text.empty() && text.back() == ';') text.remove_suffix(1);
    return fmt::format("{}; {}", text, command);
}

std::string saved_command(const BindsEditor& editor, std::string_view key) {
    return std::string(trim(get_bind(editor.saved(), key).value_or("")));
}

bool uses_program_script(std::string_view command) {
    for (const std::string& piece : split_commands(command)) {
        std::string_view p = piece;
        while (!p.empty() && (p.front() == '+' || p.front() == '-')) p.remove_prefix(1);
        if (p.starts_with("qm_")) return true;
    }
    return false;
}

Result<std::string> save_binds_to_account(BindsEditor& editor, const std::optional<std::string>& program_cfg,
                                          const BindsSaveEnv& env) {
    QM_TRY_VOID(env.game_closed());
    if (!env.steam_dir || !env.account) return Error("no account selected");
    if (editor.load_failed()) return Error(std::string(kBindsNotLoadedMessage));
    const std::filesystem::path keys_file = keys_vcfg_path(account_cfg_dir(*env.steam_dir, *env.account));
    // Every check before the safety snapshot: a refused save leaves none behind. The game makes
    // the account's folder; the program writes into one that is there.
    if (!path_is_dir(keys_file.parent_path())) return no_account_config_error();
    const std::string text = QM_TRY(key_bindings_text(editor.current, keys_file));
    QM_TRY_VOID(env.backup(kBindsSaveReason));
    QM_TRY_VOID(write_game_file(keys_file, text));
    editor.mark_saved(editor.current);
    env.snapshots_changed();

    std::string report(kBindsSaved);
    if (program_cfg) {
        // The binds are written whatever happens to the cfg now: a failure says so first.
        bool cfg_written = false;
        auto wrote = install_program_cfg(env.steam_dir, *program_cfg, &cfg_written);
        if (!wrote) {
            if (cfg_written) return Error(fmt::format("{} {}", kBindsSaved, wrote.error().display()));
            return std::move(wrote).error().context(fmt::format("{} Writing {} failed", kBindsSaved, kProgramCfgName));
        }
        report += ' ';
        report += *wrote;
    }
    return report;
}

BindsSaveQuestion binds_save_question(size_t changes, std::string_view account_label) {
    return {"Save binds?",
            fmt::format("Write {} change(s) into {}'s key bindings?\n\nThe current config is backed up first "
                        "(Configs tab).",
                        changes, account_label),
            "Save"};
}

}  // namespace qm
