// Steam on Linux keeps its "registry" in ~/.steam/registry.vdf and lives in ~/.steam/steam
// (usually a link) or the XDG data folder. Everything is found from HOME and XDG_DATA_HOME.
#include "core/fs.hpp"
#include "steam/steam.hpp"
#include "steam/platform.hpp"

namespace qm::steam_detail {

const char* const kSteamProgramFile = "steam.sh";

namespace {

std::optional<fs::path> home_dir() {
    auto home = env_var("HOME");
    if (!home || home->empty()) return std::nullopt;
    return path_from_utf8(*home);
}

std::optional<VdfObject> read_registry_vdf() {
    auto home = home_dir();
    if (!home) return std::nullopt;
    auto text = read_utf8_file(*home / ".steam" / "registry.vdf");
    if (!text) return std::nullopt;
    return parse_vdf(std::move(*text));
}

}  // namespace

std::vector<fs::path> steam_dir_candidates() {
    std::vector<fs::path> out;
    auto home = home_dir();
    if (auto reg = read_registry_vdf()) {
        const VdfValue* v = registry_vdf_value(*reg, {"HKCU", "Software", "Valve", "Steam", "SteamPath"});
        if (v && v->str() && !v->str()->empty()) out.push_back(path_from_utf8(*v->str()));
    }
    if (home) out.push_back(*home / ".steam" / "steam");
    // XDG: a relative XDG_DATA_HOME is invalid and ignored.
    auto xdg = env_var("XDG_DATA_HOME");
    if (xdg && !xdg->empty() && path_from_utf8(*xdg).is_absolute())
        out.push_back(path_from_utf8(*xdg) / "Steam");
    else if (home)
        out.push_back(*home / ".local" / "share" / "Steam");
    return out;
}

std::optional<uint32_t> read_active_user() {
    auto reg = read_registry_vdf();
    if (!reg) return std::nullopt;
    const VdfValue* v = registry_vdf_value(*reg, {"HKCU", "Software", "Valve", "Steam", "ActiveProcess", "ActiveUser"});
    if (!v || !v->str()) return std::nullopt;
    return parse_u32(*v->str());
}

}  // namespace qm::steam_detail
