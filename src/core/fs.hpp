// File helpers on top of the platform's own calls, so that the errors a user sees carry
// the system's message and code. Errors are returned without context: callers put
// "reading {}", "writing {}" and the like in front.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace qm {

namespace fs = std::filesystem;

Result<std::string> read_file(const fs::path& p);

// Writes the bytes to a temporary file in the same folder, flushes it and moves it over
// `p` in one step. On failure the old file stays as it was and the temporary file is removed.
Status write_file_atomic(const fs::path& p, std::string_view bytes);

Status create_dir_all(const fs::path& p);
// Creates one folder; Ok(false) when something of that name already exists.
Result<bool> create_dir_exclusive(const fs::path& p);
Status remove_file(const fs::path& p);
Status remove_dir_all(const fs::path& p);
// Renames, replacing an existing file of the target name.
Status rename_path(const fs::path& from, const fs::path& to);
Status copy_file_over(const fs::path& from, const fs::path& to);

bool path_exists(const fs::path& p);       // anything at all, links not followed
bool path_is_dir(const fs::path& p);       // a folder (links followed)

// The running executable's full path, or none when the system can't tell.
std::optional<fs::path> current_exe_path();

// Environment variables as UTF-8 (the wide environment on Windows).
std::optional<std::string> env_var(const char* name);

}  // namespace qm
