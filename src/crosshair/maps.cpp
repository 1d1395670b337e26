/*
 * Finds the map screenshot textures in the game's VPK directory file, reads one texture (its
 * preload bytes followed by its archive range) and cuts out the embedded PNG, lists the user's own
 * screenshot files, and turns map and file names into display labels. The directory tree is three
 * nested levels of NUL-terminated strings (extension, path, name), each level closed by an empty
 * string. Only `_png` names under the 1080p screenshot path of the compiled texture extension are
 * kept. read_vpk_png then uses an entry's archive index, offset and length to fetch its bytes.
 */
#include "crosshair/maps.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>

#include "core/dir_list.hpp"
#include "core/fs.hpp"
#include "core/text.hpp"
#include "crosshair/image_decode.hpp"

namespace qm {

namespace {

constexpr uint32_t kVpkSignature = 0x55aa1234;
constexpr std::string_view kScreenshotExt = "vtex_c";
constexpr std::string_view kScreenshotPath = "panorama/images/map_icons/screenshots/1080p";

// Little-endian: the byte at p+3 ends up highest, so the bytes 34 12 aa 55 give 0x55aa1234. There
// is no bounds check: callers make sure four bytes are there.
uint32_t u32_at(std::string_view d, size_t p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(d[p + static_cast<size_t>(i)]);
    return v;
}
// Little-endian 16-bit value from two bytes; as with u32_at, the caller checks the bounds.
uint16_t u16_at(std::string_view d, size_t p) {
    return static_cast<uint16_t>(static_cast<uint8_t>(d[p]) | (static_cast<uint8_t>(d[p + 1]) << 8));
}

Error corrupt() { return Error("corrupt VPK directory"); }

// Puts "de_" maps before all others and orders each group by the names' bytes; with stable_sort,
// equal names keep their directory order.
bool map_screenshot_before(const VpkEntry& a, const VpkEntry& b) {
    const bool da = is_de_map(a.name), db = is_de_map(b.name);
    if (da != db) return da;
    return a.name < b.name;
}

}  // namespace

// A string with no NUL before the end of the data is corrupt. On success `pos` lands just past the
// NUL, so successive calls walk the tree.
Result<std::string> read_vpk_string(std::string_view data, size_t& pos) {
    if (pos > data.size()) return corrupt();
    const size_t nul = data.find('\0', pos);
    if (nul == std::string_view::npos) return corrupt();
    std::string text = to_valid_utf8(data.substr(pos, nul - pos));
    pos = nul + 1;
    return text;
}

Result<std::vector<VpkEntry>> parse_vpk_map_screenshots(std::string_view d) {
    if (d.size() < 12 || u32_at(d, 0) != kVpkSignature) return Error("not a VPK file");
    const uint32_t version = u32_at(d, 4);
    // The tree starts right after the header, whose size depends on the version: 12 bytes for
    // version 1, 28 for version 2.
    size_t header = 0;
    if (version == 1)
        header = 12;
    else if (version == 2)
        header = 28;
    else
        return Error(fmt::format("unsupported VPK version {}", version));
    const uint32_t tree_size = u32_at(d, 8);
    std::vector<VpkEntry> out;
    if (tree_size == 0) return out;
    // The sum is taken in 64 bits so that a huge claimed tree size cannot wrap.
    const uint64_t tree_end = static_cast<uint64_t>(header) + tree_size;

    size_t pos = header;
    for (;;) {
        const std::string ext = QM_TRY(read_vpk_string(d, pos));
        if (ext.empty()) break;
        for (;;) {
            const std::string path = QM_TRY(read_vpk_string(d, pos));
            if (path.empty()) break;
            const bool wanted_dir = ext == kScreenshotExt && path == kScreenshotPath;
            for (;;) {
                const std::string name = QM_TRY(read_vpk_string(d, pos));
                if (name.empty()) break;
                // Each name is followed by an 18-byte record (preload count at +4, archive index
                // at +6, offset at +8, length at +12) and then the preload bytes. Both must lie
                // within the data.
                if (d.size() - pos < 18) return corrupt();
                const uint16_t preload = u16_at(d, pos + 4);
                const uint16_t archive = u16_at(d, pos + 6);
                const uint32_t offset = u32_at(d, pos + 8);
                const uint32_t length = u32_at(d, pos + 12);
                pos += 18;
                if (d.size() - pos < preload) return corrupt();
                // The name must be longer than its suffix, so "de_dust2_1_png" becomes
                // "de_dust2_1".
                if (wanted_dir && name.size() >= 4 && name.ends_with("_png")) {
                    VpkEntry e;
                    e.name = name.substr(0, name.size() - 4);
                    e.preload = std::string(d.substr(pos, preload));
                    // For data inside the directory file, the stored offset counts from the end of
                    // the tree, so the header and tree sizes are added: a version 2 header (28), a
                    // tree of 1000 and an offset of 50 give 1078.
                    e.offset = archive == kVpkDirArchive ? static_cast<uint32_t>(offset + header + tree_size) : offset;
                    e.length = length;
                    e.archive_index = archive;
                    out.push_back(std::move(e));
                }
                pos += preload;
            }
        }
        // Besides the empty extension that closes the tree, reaching the size the header gives for
        // the tree also ends the walk.
        if (pos >= tree_end) break;
    }
    std::stable_sort(out.begin(), out.end(), map_screenshot_before);
    return out;
}

Result<std::vector<VpkEntry>> list_map_screenshots(const std::filesystem::path& game_dir) {
    // Reading is capped at kMaxVpkDirectorySize, and an error is given the file's name as context.
    Result<std::string> data = read_file(game_dir / "pak01_dir.vpk", kMaxVpkDirectorySize);
    if (!data) return std::move(data).error().context("reading pak01_dir.vpk");
    return parse_vpk_map_screenshots(*data);
}

// Archive index 7 gives "pak01_007.vpk"; kVpkDirArchive names the directory file itself.
std::string vpk_archive_name(uint16_t archive_index) {
    if (archive_index == kVpkDirArchive) return "pak01_dir.vpk";
    return fmt::format("pak01_{:03}.vpk", archive_index);
}

// The texture is taken by value and trimmed in place, so the result starts at the signature and
// keeps whatever follows the PNG.
Result<std::string> png_from_texture(std::string texture) {
    const size_t at = texture.find(kPngSignature);
    if (at == std::string::npos) return Error("texture is not PNG-backed");
    texture.erase(0, at);
    return texture;
}

Result<std::string> read_vpk_png(const std::filesystem::path& game_dir, const VpkEntry& entry) {
    const std::filesystem::path file = game_dir / path_from_utf8(vpk_archive_name(entry.archive_index));
    // A screenshot is a picture like any other: one claiming more is refused before it is read.
    if (entry.length > kMaxImageFileSize - entry.preload.size()) return file_too_large(kMaxImageFileSize);
    std::string body = QM_TRY(read_file_range(file, entry.offset, entry.length));
    // The preload bytes come first in the texture, so the PNG signature may lie in either part.
    return png_from_texture(entry.preload + body);
}

bool is_screenshot_name(std::string_view name) {
    // "shot.PNG" and "a.Jpg" qualify; "a.jpeg" and ".png" do not.
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view ext = name.substr(dot + 1);
    return ascii_iequals(ext, "png") || ascii_iequals(ext, "jpg");
}

std::vector<std::filesystem::path> list_user_screenshots(const std::filesystem::path& account_dir) {
    const std::filesystem::path dir = account_dir / "760" / "remote" / "730" / "screenshots";
    std::vector<std::pair<std::string, std::filesystem::path>> found;
    auto listing = dirs::list_dir(dir);
    // A missing or unreadable folder yields an empty list rather than an error.
    if (!listing) return {};
    // An entry that cannot be read is passed over; the others are still offered.
    for (const auto& e : *listing) {
        if (e.error) continue;
        // The display form of the name is both what is tested and the sort key.
        std::string name = path_display(e.name);
        if (is_screenshot_name(name)) found.emplace_back(std::move(name), dir / e.name);
    }
    // Same folder: the path order is the order of the names' bytes. Greatest first.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::filesystem::path> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

bool is_de_map(std::string_view name) { return name.size() >= 3 && name.starts_with("de_"); }

std::string pretty_map_name(std::string_view name) {
    // Each prefix is stripped as often as it repeats, in the order listed: "de_de_x" becomes "x",
    // but "cs_de_x" becomes "de_x", because "de_" was tried before "cs_" was removed.
    for (std::string_view prefix : {"de_", "cs_", "ar_"})
        while (name.starts_with(prefix)) name.remove_prefix(prefix.size());
    if (name == "dust2") return "Dust II";
    if (name == "pool_day") return "Pool Day";
    if (name == "shoots_night") return "Shoots (night)";
    if (name == "ancient_night") return "Ancient (night)";
    // Each underscore-separated part gets its first character uppercased and underscores become
    // spaces, so "de_train_night" becomes "Train Night". A doubled underscore leaves two spaces.
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t us = name.find('_', start);
        std::string_view part = name.substr(start, us == std::string_view::npos ? std::string_view::npos : us - start);
        if (!part.empty()) {
            size_t i = 0;
            // Only the first code point is re-encoded and uppercased; `i` now points past it, so
            // the rest of the part is appended unchanged.
            const char32_t first = next_code_point(part, i);
            std::string head;
            append_utf8(head, first);
            out += to_upper_unicode(head);
            out.append(part.substr(i));
        }
        if (us == std::string_view::npos) break;
        out += ' ';
        start = us + 1;
    }
    return out;
}

// A trailing numeric suffix is shown one-based: "de_dust2_1" gives "Dust II #2".
std::string screenshot_label(std::string_view name) {
    const size_t us = name.rfind('_');
    if (us == std::string_view::npos) return pretty_map_name(name);
    const std::string_view base = name.substr(0, us), suffix = name.substr(us + 1);
    if (suffix.empty()) return pretty_map_name(base);
    // A suffix of digits too large for uint32 fails from_chars and only drops the number; the cast
    // to 64 bits lets 4294967295 show as #4294967296.
    if (std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        uint32_t n = 0;
        auto [end, ec] = std::from_chars(suffix.data(), suffix.data() + suffix.size(), n);
        if (ec == std::errc() && end == suffix.data() + suffix.size())
            return fmt::format("{} #{}", pretty_map_name(base), static_cast<uint64_t>(n) + 1);
        return pretty_map_name(base);
    }
    // A non-numeric suffix stays part of the name, so "de_ancient_night" matches the special
    // "Ancient (night)" label.
    return pretty_map_name(name);
}

std::filesystem::path game_dir_from_cfg_dir(const std::filesystem::path& cfg_dir) {
    // A path with no relative part, such as "/", has no folder above it to return;
    // ".../game/csgo/cfg" gives ".../game/csgo".
    if (!cfg_dir.has_relative_path() || cfg_dir.parent_path() == cfg_dir) return {};
    return cfg_dir.parent_path();
}

}  // namespace qm
