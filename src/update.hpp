// Self-update: check, download, install, and the clean-up after an update.
#pragma once

#include <filesystem>

namespace qm {

// "<dir>\app.exe" gives "<dir>\app.exe.old" (the extension replaced by "exe.old").
std::filesystem::path old_exe_path(const std::filesystem::path& exe);

// Deletes the file at `old`: up to `attempts` tries, `pause_ms` apart; stops when it is gone.
void remove_old_exe(const std::filesystem::path& old, int attempts = 20, int pause_ms = 500);

// Starts a detached thread that removes the executable left behind by an update.
void spawn_old_exe_cleanup();

}  // namespace qm
