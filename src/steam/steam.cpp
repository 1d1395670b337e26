/*
 * Finds Steam, the game install and the Steam accounts by reading Steam's VDF files and listing
 * folders, building every path with join_path. The platform files supply the candidate Steam
 * folders and the active user, and find_steam_dir tests those candidates in order.
 * library_search_order and find_game_install walk the library folders for an app, and the userdata
 * helpers derive each account's folders from the Steam folder. A lookup whose file or folder
 * cannot be read contributes nothing, so the result is empty or absent.
 */
#include "steam.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "core/dir_list.hpp"
#include "core/fs.hpp"
#include "core/text.hpp"
#include "platform.hpp"
#include "vdf.hpp"

namespace qm {

namespace steam_detail {

// Each value that is present, even an empty one, comes first with "/" turned into "\", and the
// default folder is always last. For example, {"C:/Steam", none} gives "C:\Steam" and then
// "C:\Program Files (x86)\Steam".
std::vector<std::string> registry_steam_dir_candidates(const std::optional<std::string>& steam_path,
                                                       const std::optional<std::string>& install_path) {
    std::vector<std::string> out;
    for (const auto& v : {steam_path, install_path}) {
        if (!v) continue;
        std::string s = *v;
        std::replace(s.begin(), s.end(), '/', '\\');
        out.push_back(std::move(s));
    }
    out.emplace_back("C:\\Program Files (x86)\\Steam");
    return out;
}

// Every key but the last must name an object, and the last may name text or an object. An empty
// path, or a file without "Registry", gives nullptr.
const VdfValue* registry_vdf_value(const VdfObject& registry, const std::vector<std::string_view>& path) {
    const VdfObject* obj = get_object(registry, "Registry");
    for (size_t i = 0; obj && i < path.size(); ++i) {
        const VdfValue* v = get(*obj, path[i]);
        if (i + 1 == path.size()) return v;
        obj = v ? v->object() : nullptr;
    }
    return nullptr;
}

// Anything parse_u64 accepts above UINT32_MAX is refused, so "4294967296" gives none while
// "4294967295" passes.
std::optional<uint32_t> parse_u32(std::string_view s) {
    auto v = qm::parse_u64(s);
    if (!v || *v > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(*v);
}

}  // namespace steam_detail

namespace {

using steam_detail::parse_u32;

// The high 32 bits that a loginusers.vdf key must carry for its entry to count as an account.
constexpr uint32_t kIndividualAccountHigh = 0x01100001;

std::optional<VdfObject> read_vdf_file(const fs::path& p) {
    auto text = read_utf8_file(p);
    if (!text) return std::nullopt;
    return parse_vdf(std::move(*text));
}

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Empty text counts as absent, matching what SteamAccount's name fields promise.
std::optional<std::string> non_empty_str(const VdfObject& obj, std::string_view key) {
    const VdfText* s = get_str(obj, key);
    if (!s || s->empty()) return std::nullopt;
    return s->str();
}

}  // namespace

// Bytes that read fine but are not UTF-8 become an error rather than text.
Result<std::string> read_utf8_file(const fs::path& p) {
    auto bytes = read_file(p);
    if (!bytes) return std::move(bytes).error();
    if (!is_valid_utf8(*bytes)) return Error("stream did not contain valid UTF-8");
    return std::move(*bytes);
}

// The native strings are joined instead of using operator/, so an absolute or rooted component is
// appended rather than replacing base. An empty base gives just the component.
fs::path join_path(const fs::path& base, std::string_view component) {
    fs::path::string_type s = base.native();
    if (!s.empty() && s.back() != fs::path::preferred_separator) s += fs::path::preferred_separator;
    s += path_from_utf8(component).native();
    return fs::path(std::move(s));
}

std::optional<fs::path> find_steam_dir() { return find_steam_dir_in(steam_detail::steam_dir_candidates()); }

// An empty candidate is skipped. The program file check accepts a Steam folder that has no
// userdata yet.
std::optional<fs::path> find_steam_dir_in(const std::vector<fs::path>& candidates) {
    for (const fs::path& c : candidates) {
        if (c.empty()) continue;
        if (path_is_dir(join_path(c, "userdata")) || is_file(join_path(c, steam_detail::kSteamProgramFile)))
            return c;
    }
    return std::nullopt;
}

// Each library listing the app is inserted at the front. With libraries A, B and C, where A and C
// list the app, the order is C, A, B, then the Steam folder. Entries that are not objects or have
// no "path" are skipped.
std::vector<fs::path> library_search_order(const fs::path& steam, uint32_t app_id) {
    std::vector<fs::path> order;
    auto list = read_vdf_file(join_path(join_path(steam, "steamapps"), "libraryfolders.vdf"));
    const VdfObject* libraries = list ? get_object(*list, "libraryfolders") : nullptr;
    if (libraries) {
        const std::string app = std::to_string(app_id);
        for (const VdfEntry& e : libraries->entries) {
            const VdfObject* lib = e.value.object();
            if (!lib) continue;
            const VdfText* path = get_str(*lib, "path");
            if (!path) continue;
            const VdfObject* apps = get_object(*lib, "apps");
            if (apps && get(*apps, app))
                order.insert(order.begin(), path_from_utf8(*path));
            else
                order.push_back(path_from_utf8(*path));
        }
    }
    // Always appended, even when it is also a listed library, so it can appear twice.
    order.push_back(steam);
    return order;
}

// The first library, in search order, whose steamapps/common/<install_folder> exists.
std::optional<fs::path> find_game_install(const fs::path& steam, uint32_t app_id, std::string_view install_folder) {
    for (const fs::path& lib : library_search_order(steam, app_id)) {
        fs::path dir = join_path(join_path(join_path(lib, "steamapps"), "common"), install_folder);
        if (path_is_dir(dir)) return dir;
    }
    return std::nullopt;
}

std::optional<fs::path> find_game_cfg_dir(const fs::path& steam) {
    auto install = find_game_install(steam, kCs2AppId, kCs2InstallFolder);
    if (!install) return std::nullopt;
    fs::path cfg = join_path(join_path(join_path(*install, "game"), "csgo"), "cfg");
    if (!path_is_dir(cfg)) return std::nullopt;
    return cfg;
}

fs::path userdata_dir(const fs::path& steam) { return join_path(steam, "userdata"); }

fs::path app_userdata_dir(const fs::path& steam, uint32_t account_id, uint32_t app_id) {
    return join_path(join_path(userdata_dir(steam), std::to_string(account_id)), std::to_string(app_id));
}

fs::path account_cfg_dir(const fs::path& steam, uint32_t account_id) {
    return join_path(join_path(app_userdata_dir(steam, account_id, kCs2AppId), "local"), "cfg");
}

fs::path keys_vcfg_path(const fs::path& account_cfg) { return join_path(account_cfg, kKeysVcfgName); }

std::vector<SteamAccount> list_steam_accounts(const fs::path& steam) {
    std::vector<SteamAccount> accounts;
    auto users_file = read_vdf_file(join_path(join_path(steam, "config"), "loginusers.vdf"));
    if (const VdfObject* users = users_file ? get_object(*users_file, "users") : nullptr) {
        for (const VdfEntry& e : users->entries) {
            auto id64 = parse_u64(e.key);
            const VdfObject* user = e.value.object();
            if (!id64 || (*id64 >> 32) != kIndividualAccountHigh || !user) continue;
            accounts.push_back(SteamAccount{non_empty_str(*user, "accountname"), non_empty_str(*user, "personaname"),
                                            static_cast<uint32_t>(*id64 & 0xFFFFFFFFu)});
        }
    }

    // An entry that cannot be read is passed over; the rest still count.
    auto listing = dirs::list_dir(userdata_dir(steam));
    // A failed listing is read as an empty one, so only loginusers accounts remain.
    for (const auto& e : listing ? *listing : std::vector<dirs::DirEntry>{}) {
        if (e.error) continue;
        auto id = parse_u32(path_display(e.name));
        // Folder "0" and names that are not decimal ids are skipped. Ids already found in
        // loginusers are not added twice.
        if (!id || *id == 0) continue;
        bool known = std::any_of(accounts.begin(), accounts.end(),
                                 [&](const SteamAccount& a) { return a.account_id == *id; });
        if (!known) accounts.push_back(SteamAccount{std::nullopt, std::nullopt, *id});
    }

    // Each label is computed once, before its account is moved. The stable sort keeps equal labels
    // in loginusers-then-folder order.
    std::vector<std::pair<std::string, SteamAccount>> keyed;
    keyed.reserve(accounts.size());
    for (SteamAccount& a : accounts) keyed.emplace_back(to_lower_unicode(steam_account_label(a)), std::move(a));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    accounts.clear();
    for (auto& k : keyed) accounts.push_back(std::move(k.second));
    return accounts;
}

// Persona "Player" and account "login" give "Player (login)"; an account with neither name and id
// 42 gives "Account 42".
std::string steam_account_label(const SteamAccount& a) {
    if (a.persona_name && a.account_name) return fmt::format("{} ({})", *a.persona_name, *a.account_name);
    if (a.persona_name) return *a.persona_name;
    if (a.account_name) return *a.account_name;
    return fmt::format("Account {}", a.account_id);
}

std::optional<uint32_t> read_active_steam_user() {
    auto v = steam_detail::read_active_user();
    // A value of 0 is treated as nobody signed in.
    if (!v || *v == 0) return std::nullopt;
    return v;
}

// True only when the listing succeeds and at least one entry was read without error.
bool dir_has_entries(const fs::path& dir) {
    auto listing = dirs::list_dir(dir);
    return listing && std::any_of(listing->begin(), listing->end(), [](const auto& e) { return !e.error; });
}

}  // namespace qm
