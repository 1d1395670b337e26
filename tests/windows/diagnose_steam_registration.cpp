/*
 * Fakes Steam's per-user registry entries for a diagnose run and removes them afterwards. The
 * constructor first looks for a real Steam install and, if it finds one, only records a skip
 * reason. Otherwise it writes SteamPath and, optionally, ActiveUser. The destructor deletes the
 * tree only when this object created it.
 */
#include <windows.h>

#include "core/fs.hpp"
#include "diagnose_program.hpp"

namespace qm::test {

namespace {
bool key_exists(HKEY root, const wchar_t* subkey) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, subkey, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}
}  // namespace

SteamRegistration::SteamRegistration(const DiagnoseRun&, const std::optional<std::filesystem::path>& steam,
                                     std::optional<std::uint32_t> active) {
    // If any of these exist, the tree the destructor would delete is not this test's own.
    if (key_exists(HKEY_CURRENT_USER, L"Software\\Valve") || key_exists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Valve") ||
        path_exists(std::filesystem::path(L"C:\\Program Files (x86)\\Steam"))) {
        skip_ = "Steam is installed on this machine";
        return;
    }
    // Without a path created_ stays false, so the destructor leaves the registry alone.
    if (!steam) return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Valve\\Steam\\ActiveProcess", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        skip_ = "cannot create Steam's registry keys";
        return;
    }
    // This is set before the values are written, so a failed write below still gets cleaned up.
    created_ = true;
    if (active) {
        DWORD id = *active;
        RegSetValueExW(key, L"ActiveUser", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&id), sizeof id);
    }
    RegCloseKey(key);
    const std::wstring& path = steam->native();
    // The size counts the terminating null, for example 10 characters give 22 bytes.
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", L"SteamPath", REG_SZ, path.c_str(),
                    static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
}

SteamRegistration::~SteamRegistration() {
    // The whole Software\Valve tree goes, which the constructor found absent before creating it.
    if (created_) RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Valve");
}

}  // namespace qm::test
