#include "core/fs.hpp"
#include "platform/linux/spawn.hpp"
#include "platform/open.hpp"

namespace qm {

namespace {

void xdg_open(const std::string& target) {
    const std::optional<std::string> path = env_var("PATH");
    const std::optional<std::string> program = find_in_path("xdg-open", path.value_or("/usr/local/bin:/usr/bin:/bin"));
    if (!program) return;
    spawn_orphan(*program, {"xdg-open", target});
}

}  // namespace

void open_folder(const std::filesystem::path& folder) { xdg_open(folder.native()); }

void open_url(std::string_view url) { xdg_open(std::string(url)); }

}  // namespace qm
