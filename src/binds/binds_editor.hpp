// The binds editor's state and everything it decides without a window: loading an
// account's bindings, edits of one key (commands, scripts bound to it), the change count,
// the console copy, and the save to the account with its guards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binds.hpp"
#include "core/error.hpp"
#include "steam/game_files.hpp"
#include "steam/game_types.hpp"

namespace qm {

struct BindsSaveEnv;

class BindsEditor {
public:
    // The bindings being edited, and the page's controls, edited in place by the window.
    Stamped<KeyBindings> current;
    std::optional<std::string> selected_key;
    std::string edit_text;                // the Key card's command text
    std::string search;
    bool detect_key = false;              // waiting for the next key, button or wheel step
    bool append = false;                  // inserted commands append to the text
    char32_t refused = 0;                 // the last character the Command field refused, for its key
    bool break_pasted = false;            // a line break pasted into the Command field became ";", for its key

    // The bindings as last loaded or saved.
    const Stamped<KeyBindings>& saved() const { return saved_; }
    // The last load's failure, shown above the picture.
    const std::optional<std::string>& error() const { return error_; }
    // The last load failed for another reason than a missing file: the maps are empty
    // stand-ins, and saving them would wipe the account's bindings.
    bool load_failed() const { return load_failed_; }
    // The key edit_text was last loaded for; none after a load or a revert.
    const std::optional<std::string>& edit_key() const { return edit_key_; }

    // Loads the account's key bindings. Without a Steam folder or account only the error
    // changes.
    void load(const std::optional<std::filesystem::path>& steam_dir, std::optional<uint32_t> account);
    // Loads the selected key's command, trimmed, into the edit text when the key changed since.
    void sync_edit_text();

    // The door the Scripts page has to `current`.
    KeyBinder key_binder() { return KeyBinder(current); }
    // Bindings from elsewhere (a cloud config) replace the ones being edited; the account's
    // file keeps its own until Save.
    void load_unsaved(KeyBindings bindings) { current = std::move(bindings); }
    // "Revert all": the saved bindings again, and the Key card's text with them.
    void revert_all() {
        current = saved_;
        edit_key_.reset();
    }
    // A save written elsewhere (on a job, from a copy of this editor): what it wrote is the
    // account's file now.
    void mark_saved(KeyBindings written) { saved_ = std::move(written); }

    // What the page shows every frame of the two maps, worked out again only after one of
    // them changed: count_binds_changes(current, saved), and the keys of `current` that run
    // a command (in key order).
    size_t changes() const;
    const std::vector<std::string>& bound_keys() const;

private:
    Stamped<KeyBindings> saved_;
    std::optional<std::string> edit_key_;
    std::optional<std::string> error_;
    bool load_failed_ = false;
    mutable std::optional<std::pair<uint64_t, uint64_t>> changes_stamps_;
    mutable size_t changes_ = 0;
    mutable std::optional<uint64_t> bound_keys_stamp_;
    mutable std::vector<std::string> bound_keys_;
};

inline constexpr std::string_view kNoAccountLoadError = "No Steam account selected.";
inline constexpr std::string_view kBindsSaveReason = "Before binds change";
inline constexpr std::string_view kBindsSaved = "Binds saved.";
inline constexpr std::string_view kBindsNotLoadedMessage =
    "The account's key bindings could not be loaded, so saving would replace them with an empty set. "
    "Reload them first.";

// Keys whose command differs between the two maps; absent and unbound count as equal, and so
// do commands that differ only in blanks at their ends.
size_t count_binds_changes(const KeyBindings& current, const KeyBindings& saved);

// One `bind` line per key in key order, skipping explicit unbinds.
std::string binds_as_commands(const KeyBindings& bindings);

// The text after choosing a catalogue command: appended to the current text with "; " when
// `append` is set and the text holds something, otherwise the command alone.
std::string insert_command_text(std::string_view edit_text, std::string_view command, bool append);

// The saved command of the key, trimmed, or empty.
std::string saved_command(const BindsEditor& editor, std::string_view key);

// Whether some command of the text runs one of the program's script aliases.
bool uses_program_script(std::string_view command);

// What a save reaches outside the editor.
struct BindsSaveEnv : AccountWriteSeams {
    std::optional<std::filesystem::path> steam_dir;
    std::optional<uint32_t> account;
};

// The confirmed save: refuses while the game runs, without an account, or while the
// editor holds a failed load; takes the safety snapshot, writes the bindings with every
// other entry of the file kept, refreshes the snapshot list and, given its text, rewrites the
// program's cfg (a script on a key needs it). The text to report, or the error; once the
// bindings are written, the error begins "Binds saved." and says which part failed.
Result<std::string> save_binds_to_account(BindsEditor& editor, const std::optional<std::string>& program_cfg,
                                          const BindsSaveEnv& env);

// The confirmation's texts.
struct BindsSaveQuestion {
    std::string title;
    std::string message;
    std::string button;
};
BindsSaveQuestion binds_save_question(size_t changes, std::string_view account_label);

}  // namespace qm
