#include "core/fs.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace qm {

Error file_too_large(uint64_t max_size) {
    if (max_size >= (1u << 20) && max_size % (1u << 20) == 0)
        return Error(fmt::format("file too large (over {} MB)", max_size >> 20));
    return Error(fmt::format("file too large (over {} bytes)", max_size));
}

bool is_atomic_temp_name(std::string_view name) {
    constexpr std::string_view kTail = ".tmp";
    constexpr size_t kHex = 8;
    // "." + at least one character + "." + 8 hex digits + ".tmp"
    if (name.size() < 1 + 1 + 1 + kHex + kTail.size() || name.front() != '.' || !name.ends_with(kTail)) return false;
    std::string_view hex = name.substr(name.size() - kTail.size() - kHex, kHex);
    if (name[name.size() - kTail.size() - kHex - 1] != '.') return false;
    return std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void remove_stale_temp_files(const fs::path& dir, std::chrono::seconds min_age) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    const auto now = fs::file_time_type::clock::now();
    // An entry that cannot be read is passed over; the iteration itself ending is the end.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec) || !is_atomic_temp_name(path_display(it->path().filename()))) continue;
        auto changed = it->last_write_time(entry_ec);
        if (entry_ec || now - changed < min_age) continue;
        (void)remove_file(it->path());
    }
}

}  // namespace qm
