#include "core/fs.hpp"

#include <algorithm>
#include <random>

#include <map>
#include <set>

#include <fmt/format.h>

#include "core/dir_list.hpp"

namespace qm {

Error file_too_large(uint64_t max_size) {
    if (max_size >= (1u << 20) && max_size % (1u << 20) == 0)
        return Error(fmt::format("file too large (over {} MB)", max_size >> 20));
    return Error(fmt::format("file too large (over {} bytes)", max_size));
}

Error folder_not_file_error() { return Error("it is a folder, not a file"); }
Error not_a_file_error(std::string_view what) { return Error(fmt::format("it is {}, not a file", what)); }
Error disk_full_error() { return Error("the disk is full - free some space and try again"); }
Error read_only_folder_error(const fs::path& dir) {
    return Error(fmt::format("the folder {} is read-only", path_display(dir)));
}
Error no_permission_error(const fs::path& dir) {
    return Error(fmt::format("no permission to write in the folder {}", path_display(dir)));
}
Error in_the_way_error(const fs::path& file) {
    return Error(fmt::format("a file named {} is in the way of the folder {}", path_display(file.filename()),
                             path_display(file)));
}

std::optional<fs::path> file_in_the_way(const fs::path& p) {
    for (fs::path at = p.parent_path(); !at.empty(); at = at.parent_path()) {
        if (path_is_dir(at)) return std::nullopt;
        if (path_exists(at)) return at;
        if (at == at.parent_path()) break;
    }
    return std::nullopt;
}

Error link_target_error(const fs::path& target, Error cause) {
    Error e(fmt::format("it is a link to {}, which can't be written", path_display(target)));
    // The bare system text would name the link's target as if it were the file written.
    if (cause.os_code()) return e;
    return std::move(cause).context(e.outer());
}
namespace {

constexpr std::string_view kTempTail = ".tmp";
// The random part: 16 hex digits (64 bits), longer than the 8 other programs' temporary files
// often carry, so that theirs are not taken for this program's.
constexpr size_t kTempHex = 16;

}  // namespace

bool is_atomic_temp_name(std::string_view name) {
    // "." + at least one character + "." + 16 hex digits + ".tmp"
    if (name.size() < 1 + 1 + 1 + kTempHex + kTempTail.size() || name.front() != '.' || !name.ends_with(kTempTail))
        return false;
    std::string_view hex = name.substr(name.size() - kTempTail.size() - kTempHex, kTempHex);
    if (name[name.size() - kTempTail.size() - kTempHex - 1] != '.') return false;
    return std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The name is ".<file>.<16 hex>.tmp": the file's part is all but the first and the last 22 characters.
std::string_view atomic_temp_target_name(std::string_view temp_name) {
    return temp_name.substr(1, temp_name.size() - 2 - kTempHex - kTempTail.size());
}


namespace {

fs::path atomic_temp_stem(const fs::path& file_name) {
    // A name is at most 255 units long on both systems (bytes here, UTF-16 units on Windows):
    // the temporary file of a name too long for the 22 more keeps its start and a hash of all
    // of it in their place.
    constexpr size_t kMostUnits = 255, kAdded = 1 + 1 + kTempHex + kTempTail.size(), kHashed = 1 + 8;
    const fs::path::string_type& whole = file_name.native();
    if (whole.size() + kAdded <= kMostUnits) return file_name;
    size_t keep = kMostUnits - kAdded - kHashed;
    // Cut before a character, never inside one.
#ifdef _WIN32
    if (keep > 0 && whole[keep] >= 0xdc00 && whole[keep] <= 0xdfff) --keep;
#else
    while (keep > 0 && (static_cast<unsigned char>(whole[keep]) & 0xc0) == 0x80) --keep;
#endif
    uint32_t hash = 2166136261u;  // FNV-1a over the name's units
    for (auto unit : whole) hash = (hash ^ static_cast<uint32_t>(unit)) * 16777619u;
    fs::path stem(whole.substr(0, keep));
    stem += fmt::format("~{:08x}", hash);
    return stem;
}

}  // namespace

fs::path atomic_temp_path(const fs::path& target) {
    thread_local std::mt19937_64 rng{(static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}()};
    // Built from the file's own name as the system has it, so any name round-trips.
    fs::path name(".");
    name += atomic_temp_stem(target.filename());
    name += fmt::format(".{:016x}.tmp", rng());
    return target.parent_path() / name;
}

namespace {

// Removes `p`, a temporary file, when nothing changed it for `min_age`: another instance may be
// writing it now.
void remove_if_stale(const fs::path& p, std::chrono::seconds min_age) {
    std::error_code ec;
    const auto changed = fs::last_write_time(p, ec);
    if (!ec && fs::file_time_type::clock::now() - changed >= min_age) (void)remove_file(p);
}

// The entries of `dir` that `keep` takes, their kinds as the listing gives them, the host's
// links Wine shows as files found among them.
template <class Keep>
std::vector<dirs::DirEntry> list_entries(const fs::path& dir, Keep keep) {
    auto entries = dirs::list_dir(dir);
    if (!entries) return {};
    std::erase_if(*entries, [&](const dirs::DirEntry& e) { return e.error || !keep(e); });
    dirs::find_hidden_links(dir, *entries);
    return std::move(*entries);
}

bool is_file_or_link(const dirs::DirEntry& e) { return e.kind == dirs::EntryKind::file || e.kind == dirs::EntryKind::link; }

}  // namespace

void remove_stale_temp_files(const fs::path& dir, std::chrono::seconds min_age) {
    // The writers put their temporary file beside a link's final target. Grouped by folder:
    // many links into one dotfiles folder list it once.
    std::map<fs::path, std::set<std::string>> beside_targets;
    for (const auto& e : list_entries(dir, is_file_or_link)) {
        const fs::path p = dir / e.name;
        if (e.kind == dirs::EntryKind::link) {
            if (auto target = write_target(p); target && dirs::is_regular_file(*target)) {
                fs::path folder = target->parent_path();
                if (folder.empty()) folder = ".";
                beside_targets[folder].insert(path_display(atomic_temp_stem(target->filename())));
            }
        } else if (is_atomic_temp_name(path_display(e.name))) {
            remove_if_stale(p, min_age);
        }
    }
    // There only the temporary files of those very files: the folder is the user's.
    for (const auto& [folder, targets] : beside_targets) {
        // A structured binding can't be captured by clang 14.
        const auto& names = targets;
        auto ours = [&](const dirs::DirEntry& e) {
            const std::string name = path_display(e.name);
            return e.kind == dirs::EntryKind::file && is_atomic_temp_name(name) &&
                   names.contains(std::string(atomic_temp_target_name(name)));
        };
        for (const auto& e : list_entries(folder, ours))
            if (e.kind == dirs::EntryKind::file) remove_if_stale(folder / e.name, min_age);
    }
}

}  // namespace qm
