#include "support/temp_dir.hpp"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include "core/text.hpp"
#include "core/windows/links.hpp"
#endif

namespace qm::test {

static void set_env(const std::string& name, const std::optional<std::string>& v) {
#ifdef _WIN32
    std::wstring wn = utf8_to_wide(name);
    if (v)
        SetEnvironmentVariableW(wn.c_str(), utf8_to_wide(*v).c_str());
    else
        SetEnvironmentVariableW(wn.c_str(), nullptr);
    // Keep the C runtime's copy in step for code that reads getenv.
    std::wstring kv = wn + L"=" + (v ? utf8_to_wide(*v) : std::wstring());
    _wputenv(kv.c_str());
#else
    if (v)
        setenv(name.c_str(), v->c_str(), 1);
    else
        unsetenv(name.c_str());
#endif
}

// Removed by the program's own removal: the standard library's, under MinGW, spins on a path past
// 260 characters or on a name that reads as a drive's ("a:b.cfg"). Under Wine, what the host made
// under names Windows can't remove ("q?.cfg") goes by the host's own rm.
TempDir::~TempDir() {
    if (remove_dir_all(path_) || !path_exists(path_)) return;
#ifdef _WIN32
    const auto unix_path = wine_unix_path(path_);
    if (!unix_path) return;
    std::wstring cmd = L"Z:\\bin\\rm -rf \"" + path_from_utf8(*unix_path).native() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(L"Z:\\bin\\rm", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
    WaitForSingleObject(pi.hProcess, 20000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // Wine may report the host program done before it is.
    (void)wait_until([&] { return !path_exists(path_); });
#endif
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name), old_(env_var(name)) {
    set_env(name_, value);
}
ScopedEnv::~ScopedEnv() { set_env(name_, old_); }

}  // namespace qm::test
