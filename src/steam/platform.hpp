// Where each platform keeps what Steam discovery reads: the Steam folder candidates and
// the signed-in account (Windows: the registry; Linux: Steam's registry.vdf and its
// usual folders under HOME).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "steam/vdf.hpp"

namespace qm::steam_detail {

// Candidate Steam folders in order of preference.
std::vector<std::filesystem::path> steam_dir_candidates();
// The raw "ActiveUser" value, 0 included.
std::optional<uint32_t> read_active_user();
// The file that marks a Steam folder when it has no "userdata" folder yet.
extern const char* const kSteamProgramFile;

// The registry texts as Windows keeps them: "/" becomes "\", then the default folder.
std::vector<std::string> registry_steam_dir_candidates(const std::optional<std::string>& steam_path,
                                                       const std::optional<std::string>& install_path);

// A value of Steam's registry.vdf by its key path below "Registry" (ASCII case ignored).
const VdfValue* registry_vdf_value(const VdfObject& registry, const std::vector<std::string_view>& path);

// Decimal texts as Steam writes ids: optional "+", ASCII digits, no overflow.
std::optional<uint32_t> parse_u32(std::string_view s);

}  // namespace qm::steam_detail
