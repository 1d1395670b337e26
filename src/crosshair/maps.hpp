// The game's map screenshots, read straight from its VPK archive, the user's own CS2
// screenshots, and the display names of maps and screenshots. Read-only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace qm {

inline constexpr uint16_t kVpkDirArchive = 0x7fff;  // data lies in pak01_dir.vpk itself
// The largest archive directory read: many times the game's own, far below what would strain memory.
inline constexpr uint64_t kMaxVpkDirectorySize = 256ull << 20;

// One map screenshot inside the archive.
struct VpkEntry {
    std::string name;  // file name without "_png", e.g. de_dust2_1
    std::string preload;
    uint32_t offset = 0;  // from the start of its archive file
    uint32_t length = 0;  // bytes in the archive after the preload bytes
    uint16_t archive_index = 0;
    bool operator==(const VpkEntry&) const = default;
};

// The map screenshots listed in the directory file's bytes ("de_" maps first, then by name).
Result<std::vector<VpkEntry>> parse_vpk_map_screenshots(std::string_view dir);
// The same for pak01_dir.vpk of the game folder (game/csgo).
Result<std::vector<VpkEntry>> list_map_screenshots(const std::filesystem::path& game_dir);
// One NUL-terminated text from `pos` (moved behind the NUL); invalid UTF-8 becomes U+FFFD.
Result<std::string> read_vpk_string(std::string_view data, size_t& pos);
// The archive file that holds an entry: pak01_dir.vpk or pak01_NNN.vpk.
std::string vpk_archive_name(uint16_t archive_index);
// The PNG file embedded in the entry's compiled texture.
Result<std::string> read_vpk_png(const std::filesystem::path& game_dir, const VpkEntry& entry);
// The bytes from the first PNG signature on; "texture is not PNG-backed" without one.
Result<std::string> png_from_texture(std::string texture);

// The account's CS2 screenshots (png and jpg), greatest name first; empty when none.
std::vector<std::filesystem::path> list_user_screenshots(const std::filesystem::path& account_userdata_dir);
// A png or jpg name (ASCII case ignored; a name whose only '.' leads has no extension).
bool is_screenshot_name(std::string_view file_name);

std::string pretty_map_name(std::string_view name);
std::string screenshot_label(std::string_view name);
bool is_de_map(std::string_view name);
// The parent of a cfg folder, or an empty path.
std::filesystem::path game_dir_from_cfg_dir(const std::filesystem::path& cfg_dir);

// Reads `length` bytes at `offset` of a file. The length is checked against the file's size
// before anything is allocated. Errors: "opening {}" with the system's cause, or the
// system's read error, or "failed to fill whole buffer" when the file is too short.
Result<std::string> read_file_range(const std::filesystem::path& file, uint64_t offset, uint64_t length);

}  // namespace qm
