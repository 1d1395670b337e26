/*
 * Names the file an update leaves the previous executable under and deletes it, retrying while
 * removal fails, on a detached thread so the caller does not wait.
 */
#include "update.hpp"

#include <chrono>
#include <thread>

#include "core/fs.hpp"
#include "core/job.hpp"

namespace qm {

std::filesystem::path old_exe_path(const std::filesystem::path& exe) {
    std::filesystem::path p = exe;
    p.replace_extension("exe.old");
    return p;
}

void remove_old_exe(const std::filesystem::path& old, int attempts, int pause_ms) {
    for (int i = 0; i < attempts; ++i) {
        // A file already gone ends the loop at once, whatever attempts are left.
        if (!path_exists(old)) return;
        if (remove_file(old).ok()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
}

void spawn_old_exe_cleanup() {
    auto exe = current_exe_path();
    if (!exe) return;
    spawn_detached([old = old_exe_path(*exe)] { remove_old_exe(old); });
}

}  // namespace qm
