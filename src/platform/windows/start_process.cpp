#include "platform/start_process.hpp"

#include <windows.h>

#include "platform/windows/command_line.hpp"

namespace qm {

Status start_process(const std::filesystem::path& exe, const std::vector<std::string>& args) {
    std::wstring cmd = command_line(exe, args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return Error::last_os();
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return {};
}

}  // namespace qm
