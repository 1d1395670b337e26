#include "support/temp_dir.hpp"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include "core/text.hpp"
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

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name), old_(env_var(name)) {
    set_env(name_, value);
}
ScopedEnv::~ScopedEnv() { set_env(name_, old_); }

}  // namespace qm::test
