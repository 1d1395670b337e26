#include "servers/platform.hpp"

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
#include <shellapi.h>
// clang-format on

#include <fmt/format.h>

#include <cstring>

#include "core/text.hpp"
#include "platform/windows/command_line.hpp"

namespace qm::picker_platform {

std::optional<uint32_t> icmp_echo(const Ipv4& address) {
    HANDLE h = IcmpCreateFile();
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return std::nullopt;
    unsigned char data[32];
    std::memset(data, 0x42, sizeof data);
    unsigned char reply[80] = {};
    IPAddr dest;
    std::memcpy(&dest, address.data(), 4);  // network order
    const DWORD n = IcmpSendEcho(h, dest, data, sizeof data, nullptr, reply, sizeof reply, 900);
    IcmpCloseHandle(h);
    if (n == 0) return std::nullopt;
    ICMP_ECHO_REPLY first;
    std::memcpy(&first, reply, sizeof first);
    if (first.Status != IP_SUCCESS) return std::nullopt;
    return uint32_t(first.RoundTripTime);
}

namespace {

struct Handle {
    HANDLE h = nullptr;
    ~Handle() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

}  // namespace

Result<std::string> run_capture(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::wstring cmd = command_line(program, args);

    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    Handle rd, wr, nul;
    if (!CreatePipe(&rd.h, &wr.h, &sa, 0)) return Error::last_os();
    SetHandleInformation(rd.h, HANDLE_FLAG_INHERIT, 0);
    nul.h = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                        nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul.h;  // closed input: reads see end of file
    si.hStdOutput = wr.h;
    si.hStdError = nul.h;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return Error::last_os();
    CloseHandle(pi.hThread);
    Handle proc{pi.hProcess};
    CloseHandle(wr.h);
    wr.h = nullptr;
    std::string text;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(rd.h, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
    WaitForSingleObject(proc.h, INFINITE);
    return text;
}

Result<uint32_t> run_elevated(const std::filesystem::path& interpreter, const std::vector<std::string>& args,
                              std::chrono::milliseconds timeout) {
    std::wstring params;
    for (const std::string& a : args) {
        if (!params.empty()) params += L' ';
        // Plain switches and Base64 stay bare; anything with a blank or quote is quoted.
        const bool bare = !a.empty() && a.find_first_of(" \t\"") == std::string::npos;
        params += bare ? utf8_to_wide(a) : quote_argument(utf8_to_wide(a));
    }
    const std::wstring file = interpreter.wstring();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = nullptr;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = params.c_str();
    info.lpDirectory = nullptr;
    info.nShow = SW_HIDE;
    if (!ShellExecuteExW(&info)) return Error("administrator permission was not granted");
    if (!info.hProcess) return Error("could not start the elevated process");
    const DWORD wait = WaitForSingleObject(info.hProcess, DWORD(timeout.count()));
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    if (wait != WAIT_OBJECT_0) return Error("timed out waiting for the firewall update");
    return uint32_t(code);
}

std::filesystem::path default_interpreter() {
    // The system's own copy: a bare name is looked for in the program's folder and the
    // current folder first, where a planted "powershell.exe" would run, elevated for the apply.
    wchar_t dir[MAX_PATH];
    const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    return std::filesystem::path(std::wstring(dir, n)) / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe";
}

}  // namespace qm::picker_platform
