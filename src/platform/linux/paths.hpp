// Where the Linux stand-ins keep their files, found from HOME and the XDG variables.
#pragma once

#include <filesystem>
#include <optional>

namespace qm {

// The user's data folder: $XDG_DATA_HOME, else ~/.local/share; none without a home folder.
std::optional<std::filesystem::path> xdg_data_home();
// The per-user key of the saved login's protection ($XDG_DATA_HOME/quellmark/login.key,
// else ~/.local/share/quellmark/login.key); none without a home folder.
std::optional<std::filesystem::path> protection_key_path();
// The XDG autostart folder ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart).
std::optional<std::filesystem::path> autostart_dir();

}  // namespace qm
