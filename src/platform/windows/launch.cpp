#include "platform/windows/launch.hpp"

#include <shellapi.h>

namespace qm {

Result<UniqueObject> launch(const LaunchOptions& o) {
    if (o.elevated) {
        const std::wstring file = o.application ? o.application->wstring() : std::wstring();
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        // No system message box (a missing program, no rights): the caller says what failed,
        // and nothing waits for a click meanwhile.
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
        info.hwnd = nullptr;
        info.lpVerb = L"runas";
        info.lpFile = file.c_str();
        info.lpParameters = o.command_line.c_str();
        info.lpDirectory = nullptr;
        info.nShow = SW_HIDE;
        if (!ShellExecuteExW(&info)) return Error::last_os();
        return UniqueObject(info.hProcess);
    }
    std::wstring cmd = o.command_line;  // CreateProcessW may write into it
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (o.std_in || o.std_out || o.std_err) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = o.std_in;
        si.hStdOutput = o.std_out;
        si.hStdError = o.std_err;
    }
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(o.application ? o.application->c_str() : nullptr, cmd.data(), nullptr, nullptr,
                        o.inherit_handles ? TRUE : FALSE, o.no_window ? CREATE_NO_WINDOW : 0, nullptr, nullptr, &si,
                        &pi))
        return Error::last_os();
    UniqueObject thread(pi.hThread);
    return UniqueObject(pi.hProcess);
}

}  // namespace qm
