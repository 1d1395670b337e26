// File helpers on top of the platform's own calls, so that the errors a user sees carry
// the system's message and code. Errors are returned without context: callers put
// "reading {}", "writing {}" and the like in front.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace qm {

namespace fs = std::filesystem;

// The most read_file takes of a text file from outside (settings, Steam's and the game's
// files, records): far above any real one, far below what would strain memory.
inline constexpr uint64_t kMaxTextFileSize = 64ull << 20;

// Reads a whole file of at most `max_size` bytes. A larger one is refused by its size before
// anything is allocated, and a file that grows past the limit while read is refused too.
// Anything but a file (a folder, a FIFO, a device) is refused with words that say what it is.
Result<std::string> read_file(const fs::path& p, uint64_t max_size = kMaxTextFileSize);
// The error of a file over its kind's limit.
Error file_too_large(uint64_t max_size);

// Why `p` could not be opened or read as a file. A link that leads nowhere, loops or leads to
// a folder, or a folder itself, is named as such (the bare system error names only the path
// given); any other `cause` is returned as it is.
Error unreadable_file_error(const fs::path& p, Error cause);
// Why a file or folder could not be put at `p` (a file: the final one, links resolved), in the
// words a user knows, naming the folder where that is where the fault lies: a folder in a
// file's place, a file in the way of a folder on the way there, a full disk, a read-only
// folder or drive, no permission to write in the folder, and on Windows a read-only file or one
// another program holds open (which the system calls access denied, as it does a real lack of
// rights). Any other `cause` is returned as it is.
Error unwritable_file_error(const fs::path& p, Error cause);
// "it is a folder, not a file": reading and writing say it alike.
Error folder_not_file_error();
// "it is {what}, not a file": a FIFO, socket or device where a file is read. Such a thing is
// refused, never waited on.
Error not_a_file_error(std::string_view what);
// The words unwritable_file_error gives, shared by both systems.
Error disk_full_error();
Error read_only_folder_error(const fs::path& dir);
Error no_permission_error(const fs::path& dir);
// "a file named X is in the way of the folder .../X": `file` stands where a folder must be.
Error in_the_way_error(const fs::path& file);
// The nearest of `p`'s folders (itself excluded) that exists but is no folder, none when the
// nearest existing one is a folder.
std::optional<fs::path> file_in_the_way(const fs::path& p);
// A write through the link `link` failed at its final target `target`: the link's target can't
// be written, with `cause` after it when it is in the program's words (not the bare system text).
Error link_target_error(const fs::path& target, Error cause);

// Writes the bytes to a temporary file in the same folder, flushes it and moves it over
// `p` in one step. On failure the old file stays as it was and the temporary file is removed.
// A link at `p` is written through (see write_target), so it stays a link.
Status write_file_atomic(const fs::path& p, std::string_view bytes);

// The file a whole-file write to `p` replaces: `p` itself, or, when `p` is a link, the final
// target of its chain of links, so that users' links (dotfiles) keep working. A link that
// leads nowhere or to a folder, or a chain that loops, is an error: nothing may be written.
Result<fs::path> write_target(const fs::path& p);

// Whether a file name is one of write_file_atomic's temporary files: ".<name>.<16 hex>.tmp".
bool is_atomic_temp_name(std::string_view name);
// The part of such a temporary file's name that stands for the file it was to replace (the
// name must be one): the file's name, or for a name too long to take the rest, its start and
// a hash of all of it.
std::string_view atomic_temp_target_name(std::string_view temp_name);
// A fresh temporary file name of that form beside `target`.
fs::path atomic_temp_path(const fs::path& target);
// Removes the temporary files write_file_atomic left directly in `dir` when the process was
// killed mid-write. Only those unchanged for `min_age`: another instance may be writing one now.
// A link in `dir` to a file was written through, so its target's folder is looked at too, for
// the temporary files of that one file only (the folder is the user's, say their dotfiles).
// Nothing is removed through a link, and no folder is entered.
void remove_stale_temp_files(const fs::path& dir, std::chrono::seconds min_age = std::chrono::minutes(1));

Status create_dir_all(const fs::path& p);
// Creates one folder; Ok(false) when something of that name already exists.
Result<bool> create_dir_exclusive(const fs::path& p);
Status remove_file(const fs::path& p);
Status remove_dir_all(const fs::path& p);
// Renames, replacing an existing file of the target name.
Status rename_path(const fs::path& from, const fs::path& to);
// Copies a file's bytes the way write_file_atomic writes: `to` ends whole old or whole new,
// and a link at `to` is written through.
Status copy_file_atomic(const fs::path& from, const fs::path& to);

bool path_exists(const fs::path& p);       // anything at all, links not followed
bool path_is_dir(const fs::path& p);       // a folder (links followed)

// The running executable's full path, or none when the system can't tell.
std::optional<fs::path> current_exe_path();

// Environment variables as UTF-8 (the wide environment on Windows).
std::optional<std::string> env_var(const char* name);

}  // namespace qm
