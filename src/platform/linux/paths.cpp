#include "platform/linux/paths.hpp"

#include "core/error.hpp"
#include "core/fs.hpp"

namespace qm {

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the fallback
// under HOME (relative values are to be ignored).
std::optional<fs::path> xdg_dir(const char* var, std::string_view fallback_under_home) {
    if (auto v = env_var(var); v && !v->empty() && v->front() == '/') return path_from_utf8(*v);
    auto home = env_var("HOME");
    if (!home || home->empty()) return std::nullopt;
    return path_from_utf8(*home) / path_from_utf8(fallback_under_home);
}

}  // namespace

std::optional<fs::path> xdg_data_home() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::optional<fs::path> protection_key_path() {
    auto base = xdg_data_home();
    if (!base) return std::nullopt;
    return *base / "quellmark" / "login.key";
}

std::optional<fs::path> autostart_dir() {
    auto base = xdg_dir("XDG_CONFIG_HOME", ".config");
    if (!base) return std::nullopt;
    return *base / "autostart";
}

}  // namespace qm
