// Autostart as a value in the current user's Run key.
#include <windows.h>

#include "core/fs.hpp"
#include "core/handle.hpp"
#include "platform/system.hpp"

namespace qm {

namespace {

// Values in this key under HKEY_CURRENT_USER are commands started at the user's logon; kValueName
// is the one this program owns.
constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kValueName = L"Quellmark";
// The value the program wrote under its former name.
constexpr const wchar_t* kFormerValueName = L"Fernhollow";

// Only a string-typed value counts: a value of this name holding a number or binary data reads as
// absent. The null buffers make the query ask for the type alone.
bool has_text_value(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) return false;
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

Status write_autostart_value(HKEY key) {
    // Cleared first so that a failing current_exe_path that sets no code is reported as an unknown
    // path, not as error 0.
    SetLastError(ERROR_SUCCESS);
    auto exe = current_exe_path();
    if (!exe) {
        DWORD code = GetLastError();
        return code != ERROR_SUCCESS ? Error::os(static_cast<int>(code)) : Error("the program's own path is unknown");
    }
    std::wstring command = autostart_command(exe->native());
    // The size is in bytes and counts the terminating null that REG_SZ data carries: a
    // 20-character command gives 42 bytes.
    LSTATUS s = RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                               static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    if (s != ERROR_SUCCESS) return Error::os(static_cast<int>(s));
    return {};
}

}  // namespace

bool autostart_enabled() {
    HKEY raw = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ, &raw) != ERROR_SUCCESS) return false;
    const UniqueRegKey key(raw);
    return has_text_value(key.get(), kValueName);
}

Status set_autostart(bool enabled) {
    HKEY raw = nullptr;
    LSTATUS s = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &raw);
    if (s != ERROR_SUCCESS) return Error::os(static_cast<int>(s));
    const UniqueRegKey owned(raw);
    const HKEY key = owned.get();
    Status result;
    if (enabled) {
        // The new value first: a failed write must not cost the user the autostart they had.
        result = write_autostart_value(key);
        // A failure to delete the former value is ignored; the new value is already in place.
        if (result) RegDeleteValueW(key, kFormerValueName);
    } else {
        // Disabling drops the former value unconditionally, and the current one only when it holds
        // text; a value of another type stays and the call still succeeds.
        RegDeleteValueW(key, kFormerValueName);
        if (has_text_value(key, kValueName)) {
            s = RegDeleteValueW(key, kValueName);
            if (s != ERROR_SUCCESS) result = Error::os(static_cast<int>(s));
        }
    }
    return result;
}

void rewrite_legacy_autostart() {
    HKEY raw = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ, &raw) != ERROR_SUCCESS) return;
    // The temporary key is closed at the end of this statement, before set_autostart opens the key
    // again with write rights.
    bool former = has_text_value(UniqueRegKey(raw).get(), kFormerValueName);
    // Writes the current value, then drops the former one; on failure the former value simply
    // stays for the next start.
    if (former) (void)set_autostart(true);
}

}  // namespace qm
