/*
 * Reads Steam's folder and active account from the Windows registry. open_key opens a key for
 * reading, and the two readers query one value through it and convert it, giving none on any
 * failure or unexpected type. steam_dir_candidates passes the per-user SteamPath and the
 * machine-wide InstallPath to registry_steam_dir_candidates and turns its texts into paths.
 * read_active_user reads ActiveProcess\ActiveUser as a DWORD.
 */
#include <vector>

#include "core/error.hpp"
#include "core/handle.hpp"
#include "core/text.hpp"
#include "steam/platform.hpp"
#include "steam/windows/registry.hpp"

namespace qm::steam_detail {

const char* const kSteamProgramFile = "steam.exe";

namespace {

// The key opened for reading; none when it can't be.
UniqueRegKey open_key(HKEY root, const wchar_t* subkey) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, subkey, 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
    return UniqueRegKey(h);
}

}  // namespace

std::optional<std::string> read_registry_text(HKEY root, const wchar_t* subkey, const wchar_t* value) {
    const UniqueRegKey key = open_key(root, subkey);
    if (!key) return std::nullopt;
    std::vector<BYTE> buf(256);
    DWORD type = 0;
    // The value can grow between queries, so the query is repeated with the size it reported, at
    // most 8 times; after that the result is none.
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD size = static_cast<DWORD>(buf.size());
        LSTATUS st = RegQueryValueExW(key.get(), value, nullptr, &type, buf.data(), &size);
        if (st == ERROR_MORE_DATA) {
            buf.resize(static_cast<size_t>(size) + 2);
            continue;
        }
        if (st != ERROR_SUCCESS) return std::nullopt;
        if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return std::nullopt;
        // size counts bytes, so an odd last byte is dropped; 14 bytes give 7 wide characters. Only
        // trailing NULs are stripped, so the NULs between REG_MULTI_SZ items stay.
        std::wstring w(reinterpret_cast<const wchar_t*>(buf.data()), size / sizeof(wchar_t));
        while (!w.empty() && w.back() == L'\0') w.pop_back();
        return wide_to_utf8(w);
    }
    return std::nullopt;
}

std::optional<uint32_t> read_registry_dword(HKEY root, const wchar_t* subkey, const wchar_t* value) {
    const UniqueRegKey key = open_key(root, subkey);
    if (!key) return std::nullopt;
    BYTE b[4] = {};
    DWORD size = sizeof b;
    DWORD type = 0;
    // A larger value fails the query, and a smaller one fails the size check.
    if (RegQueryValueExW(key.get(), value, nullptr, &type, b, &size) != ERROR_SUCCESS || size != 4)
        return std::nullopt;
    // The bytes 01 00 00 00 give 1 here, and 16777216 in the big-endian branch.
    if (type == REG_DWORD)
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    if (type == REG_DWORD_BIG_ENDIAN)
        return uint32_t(b[3]) | uint32_t(b[2]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[0]) << 24;
    return std::nullopt;
}

std::vector<std::filesystem::path> steam_dir_candidates() {
    auto texts = registry_steam_dir_candidates(
        read_registry_text(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", L"SteamPath"),
        read_registry_text(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Valve\\Steam", L"InstallPath"));
    std::vector<std::filesystem::path> out;
    for (const std::string& t : texts) out.push_back(path_from_utf8(t));
    return out;
}

std::optional<uint32_t> read_active_user() {
    return read_registry_dword(HKEY_CURRENT_USER, L"Software\\Valve\\Steam\\ActiveProcess", L"ActiveUser");
}

}  // namespace qm::steam_detail
