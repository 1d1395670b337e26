#include "servers/platform.hpp"

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include <fmt/format.h>

#include <cstring>

#include "core/text.hpp"
#include "core/handle.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/launch.hpp"

namespace qm::picker_platform {

namespace {

// IcmpCreateFile's handle: null or INVALID_HANDLE_VALUE on failure.
struct IcmpTraits {
    using type = HANDLE;
    static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool valid(type h) noexcept { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    static bool close(type h) noexcept { return IcmpCloseHandle(h) != 0; }
};
using UniqueIcmp = UniqueHandle<IcmpTraits>;

}  // namespace

std::optional<uint32_t> icmp_echo(const Ipv4& address) {
    UniqueIcmp h(IcmpCreateFile());
    if (!h) return std::nullopt;
    unsigned char data[32];
    std::memset(data, 0x42, sizeof data);
    unsigned char reply[80] = {};
    IPAddr dest;
    std::memcpy(&dest, address.data(), 4);  // network order
    const DWORD n = IcmpSendEcho(h.get(), dest, data, sizeof data, nullptr, reply, sizeof reply, 900);
    h.reset();
    if (n == 0) return std::nullopt;
    ICMP_ECHO_REPLY first;
    std::memcpy(&first, reply, sizeof first);
    if (first.Status != IP_SUCCESS) return std::nullopt;
    return uint32_t(first.RoundTripTime);
}

Result<std::string> run_capture(const std::filesystem::path& program, const std::vector<std::string>& args) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &sa, 0)) return Error::last_os();
    const UniqueObject rd(read_end);
    UniqueObject wr(write_end);
    SetHandleInformation(rd.get(), HANDLE_FLAG_INHERIT, 0);
    const UniqueFile nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                     OPEN_EXISTING, 0, nullptr));
    LaunchOptions options;
    options.command_line = command_line(program, args);
    options.inherit_handles = true;
    options.no_window = true;
    options.std_in = nul.get();  // closed input: reads see end of file
    options.std_out = wr.get();
    options.std_err = nul.get();
    Result<UniqueObject> proc = launch(options);
    if (!proc) return std::move(proc).error();
    wr.reset();
    std::string text;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(rd.get(), buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
    WaitForSingleObject(proc->get(), INFINITE);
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
    LaunchOptions options;
    options.application = interpreter;
    options.command_line = std::move(params);
    options.elevated = true;
    Result<UniqueObject> process = launch(options);
    // Only a declined consent prompt is a refusal; anything else (a missing program) is told
    // as it is.
    if (!process && process.error().os_code() == static_cast<int>(ERROR_CANCELLED))
        return Error("administrator permission was not granted");
    if (!process)
        return std::move(process).error().context(fmt::format("could not start {} as administrator", path_display(interpreter)));
    if (!*process) return Error("could not start the elevated process");
    const DWORD wait = WaitForSingleObject(process->get(), DWORD(timeout.count()));
    DWORD code = 1;
    GetExitCodeProcess(process->get(), &code);
    process->reset();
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
