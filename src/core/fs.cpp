#include "core/fs.hpp"

#include <algorithm>
#include <random>

#include <map>
#include <set>

#include <fmt/format.h>

namespace qm {

Error file_too_large(uint64_t max_size) {
    if (max_size >= (1u << 20) && max_size % (1u << 20) == 0)
        return Error(fmt::format("file too large (over {} MB)", max_size >> 20));
    return Error(fmt::format("file too large (over {} bytes)", max_size));
}

Error folder_not_file_error() { return Error("it is a folder, not a file"); }

bool is_atomic_temp_name(std::string_view name) {
    constexpr std::string_view kTail = ".tmp";
    constexpr size_t kHex = 8;
    // "." + at least one character + "." + 8 hex digits + ".tmp"
    if (name.size() < 1 + 1 + 1 + kHex + kTail.size() || name.front() != '.' || !name.ends_with(kTail)) return false;
    std::string_view hex = name.substr(name.size() - kTail.size() - kHex, kHex);
    if (name[name.size() - kTail.size() - kHex - 1] != '.') return false;
    return std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The name is ".<file>.<8 hex>.tmp": the file's part is all but the first and the last 13 characters.
std::string_view atomic_temp_target_name(std::string_view temp_name) { return temp_name.substr(1, temp_name.size() - 14); }

fs::path atomic_temp_path(const fs::path& target) {
    thread_local std::mt19937 rng{std::random_device{}()};
    // Built from the file's own name as the system has it, so any name round-trips.
    fs::path name(".");
    name += target.filename();
    name += fmt::format(".{:08x}.tmp", static_cast<uint32_t>(rng()));
    return target.parent_path() / name;
}

namespace {

// Removes the stale temporary files directly in `dir`; with `of` set, only those of the files
// of these names.
void remove_stale_temps_in(const fs::path& dir, std::chrono::seconds min_age, const std::set<std::string>* of,
                           std::map<fs::path, std::set<std::string>>* link_targets) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    const auto now = fs::file_time_type::clock::now();
    // An entry that cannot be read is passed over; the iteration itself ending is the end.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code entry_ec;
        const std::string name = path_display(it->path().filename());
        if (link_targets && it->is_symlink(entry_ec)) {
            // The writers put their temporary file beside the link's final target.
            if (auto target = write_target(it->path()); target && fs::is_regular_file(*target, entry_ec)) {
                fs::path beside = target->parent_path();
                if (beside.empty()) beside = ".";
                (*link_targets)[beside].insert(path_display(target->filename()));
            }
            continue;
        }
        if (!it->is_regular_file(entry_ec) || !is_atomic_temp_name(name)) continue;
        if (of && !of->contains(std::string(atomic_temp_target_name(name)))) continue;
        auto changed = it->last_write_time(entry_ec);
        if (entry_ec || now - changed < min_age) continue;
        (void)remove_file(it->path());
    }
}

}  // namespace

void remove_stale_temp_files(const fs::path& dir, std::chrono::seconds min_age) {
    // Grouped by folder: many links into one dotfiles folder list it once.
    std::map<fs::path, std::set<std::string>> targets;
    remove_stale_temps_in(dir, min_age, nullptr, &targets);
    for (const auto& [beside, names] : targets) remove_stale_temps_in(beside, min_age, &names, nullptr);
}

}  // namespace qm
