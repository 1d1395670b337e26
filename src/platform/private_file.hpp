// Files only the user may read, such as the release signing key.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.hpp"

namespace qm {

// The user's data folder outside the settings: %APPDATA% on Windows; $XDG_DATA_HOME, else
// ~/.local/share, on Linux. None when the system names none.
std::optional<std::filesystem::path> user_data_dir();

// Writes `bytes` as a file only the user can read, in a folder only the user can open (made
// with its parents as needed), flushed before it appears under its name. With `replace` it
// goes over an existing file; without, an existing file is kept and the result is false.
Result<bool> create_private_file(const std::filesystem::path& p, std::string_view bytes, bool replace);

}  // namespace qm
