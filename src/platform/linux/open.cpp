/*
 * Opens folders and web links with the desktop's default program by starting xdg-open, found on
 * PATH or in the usual bin folders, without waiting for it. Only a missing xdg-open or a failed
 * start is an error.
 */
#include <fmt/format.h>

#include "core/fs.hpp"
#include "platform/linux/spawn.hpp"
#include "platform/open.hpp"

namespace qm {

namespace {

Status xdg_open(const std::string& target, std::string_view what) {
    const std::optional<std::string> path = env_var("PATH");
    const std::optional<std::string> program = find_in_path("xdg-open", path.value_or("/usr/local/bin:/usr/bin:/bin"));
    if (!program) return Error(fmt::format("no program to open {} with found - install xdg-utils (xdg-open)", what));
    if (!spawn_orphan(*program, {"xdg-open", target}))
        return Error(fmt::format("couldn't start {} to open {}", *program, what));
    return {};
}

}  // namespace

Status open_folder(const std::filesystem::path& folder) { return xdg_open(folder.native(), "folders"); }

Status open_url(std::string_view url) { return xdg_open(std::string(url), "web links"); }

}  // namespace qm
