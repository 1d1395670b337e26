// The game files the program reads and writes: an account's convars and key-bindings
// files (every other entry of them kept), the program's own cfg files in the game's cfg
// folder with the "exec quellmark" line in autoexec.cfg, and the guard that refuses
// changes to an account's files while the game runs. Every file is written whole through
// the atomic writer.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.hpp"
#include "game_types.hpp"
#include "platform/system.hpp"

namespace qm {

inline constexpr std::string_view kCs2Process = "cs2.exe";
inline constexpr std::string_view kCs2RunningMessage =
    "CS2 is running - it rewrites its config files on exit. Close the game first.";
inline constexpr std::string_view kProgramCfgName = "quellmark.cfg";
inline constexpr std::string_view kCrosshairCfgName = "qm_crosshair.cfg";
inline constexpr std::string_view kAutoexecName = "autoexec.cfg";

// An account that never started the game has no config folder (nor files) yet: the window says
// so, and what to do, instead of the system's "not found".
inline constexpr std::string_view kNoAccountConfig = "This account has no CS2 config yet.";
inline constexpr std::string_view kNoAccountConfigHint = "Start CS2 once with this account to make one.";
// Both of the above, as one error.
Error no_account_config_error();
// An error of reading or writing one of the files in the account's config folder
// `account_cfg`, as the window shows it: the words above when that folder is missing, anything
// else (a file missing from a folder that is there, say) as it is.
Error account_files_error(const std::filesystem::path& account_cfg, Error e);

// The "config"/"convars" text entries of the account's convars file, names in Unicode
// lower case; a later entry wins.
Result<ConvarMap> read_convars(const std::filesystem::path& account_cfg);
// Sets each pair (first entry equal ignoring ASCII case keeps its key and place, else
// appended) and writes the file back. A file that is missing, unreadable or does not
// parse gives its error and is left alone.
Status set_convars(const std::filesystem::path& account_cfg, std::span<const ConvarPair> pairs);
// set_convars in two steps, so that a write can check everything before its safety snapshot:
// the file's new text (the same errors), then writing it.
Result<std::string> convars_text_with(const std::filesystem::path& account_cfg, std::span<const ConvarPair> pairs);
// Writes a game file whole; "writing {}" with its path on failure.
Status write_game_file(const std::filesystem::path& file, std::string_view text);

Result<KeyBindings> read_key_bindings(const std::filesystem::path& keys_file);
// Replaces "config"/"bindings" and keeps every other entry. Only a missing file counts as
// empty; one that cannot be read or parsed gives its error and is left alone.
// Both files are read and written in the game's own form (no escapes): a key or command
// holding a double quote, a line break or a NUL, or a key ending in a backslash, is refused,
// naming the key, and nothing is written; one the file held as it stands is written back so,
// and so is a command that is the file's own for its key but for blanks at its ends.
Status write_key_bindings(const KeyBindings& bindings, const std::filesystem::path& keys_file);
// The text write_key_bindings would write, with its errors.
Result<std::string> key_bindings_text(const KeyBindings& bindings, const std::filesystem::path& keys_file);

// Writes quellmark.cfg with the generated cfg text and hooks it into autoexec.cfg;
// the report text "Wrote <path>[ and added it to autoexec.cfg]", or the error of
// write_program_cfg. `cfg_written`, when given, says whether quellmark.cfg was written.
Result<std::string> install_program_cfg(const std::optional<std::filesystem::path>& steam_dir,
                                        std::string_view program_cfg_text, bool* cfg_written = nullptr);
// Whether autoexec.cfg text already runs the program's cfg (a line "exec quellmark", any case,
// blanks and trailing semicolons ignored).
bool has_exec_line(std::string_view autoexec_text);
// True when the exec line was added to autoexec.cfg, false when it was there already.
// The line goes after autoexec.cfg's bytes as they are, whatever their encoding; only a
// missing file counts as empty, and one that cannot be read gives "reading {}" and is left
// alone. A failure after quellmark.cfg was written says so first: "Wrote <path>, but could
// not add it to autoexec.cfg"; `cfg_written`, when given, says whether it was.
Result<bool> write_program_cfg(const std::filesystem::path& game_cfg, std::string_view text,
                               bool* cfg_written = nullptr);
// qm_crosshair.cfg, run by hand in the game console; `lines` has no final line feed.
Status write_crosshair_cfg(const std::filesystem::path& game_cfg, std::string_view lines);

// Refuses with kCs2RunningMessage while `is_running` finds the game.
Status check_cs2_closed(const ProcessProbe& is_running);

// What a write into an account's config files reaches outside its page; the App fills it,
// tests fake the parts they need.
struct AccountWriteSeams {
    std::function<Status()> check_game_closed;                     // none: every write refused
    std::function<Status(std::string_view reason)> safety_backup;  // none: no snapshots here
    std::function<void()> refresh_snapshots;

    // The game is closed, else why not.
    Status game_closed() const;
    // The safety snapshot before a write; a write goes ahead only on success.
    Status backup(std::string_view reason) const;
    void snapshots_changed() const;
};

}  // namespace qm
