// Process, window and monitor queries through Win32.
#include <windows.h>

#include <tlhelp32.h>

#include "core/text.hpp"
#include "core/handle.hpp"
#include "platform/system.hpp"

namespace qm {

namespace {

// A NUL-terminated (or full) UTF-16 buffer as UTF-8.
std::string wide_buffer_text(const wchar_t* buf, size_t cap) {
    // Stops at the first NUL or at cap, so a full buffer with no terminator is never read past its
    // end.
    size_t n = 0;
    while (n < cap && buf[n] != L'\0') ++n;
    return wide_to_utf8(std::wstring_view(buf, n));
}

}  // namespace

std::optional<std::string> process_image_path(std::uint32_t pid) {
    // Limited query rights are enough for the image name; a process that can't be opened gives
    // none.
    UniqueObject process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return std::nullopt;
    wchar_t buf[1024] = {};
    // Goes in as the buffer's capacity in characters and comes back as the name's length without
    // the NUL, which is why the view is built from it.
    DWORD size = 1024;
    BOOL ok = QueryFullProcessImageNameW(process.get(), 0, buf, &size);
    process.reset();
    if (!ok) return std::nullopt;
    return wide_to_utf8(std::wstring_view(buf, size));
}

bool is_process_running(std::string_view exe_name) {
    // Both sides are lower-cased, so the match ignores letter case; the loop ends at the first
    // match or the snapshot's last entry.
    const std::string wanted = to_lower_unicode(exe_name);
    const UniqueFile owned(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!owned) return false;
    const HANDLE snapshot = owned.get();
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry))
        found = to_lower_unicode(wide_buffer_text(entry.szExeFile, MAX_PATH)) == wanted;
    return found;
}

std::optional<Foreground> foreground_process() {
    HWND window = GetForegroundWindow();
    if (!window) return std::nullopt;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    auto image = process_image_path(pid);
    if (!image) return std::nullopt;
    std::string exe = file_name_text(*image);
    // NEAREST gives a monitor even for a window that is off every screen, so only a failed info
    // query ends here.
    HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    if (!monitor) return std::nullopt;
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) return std::nullopt;
    return Foreground{std::move(exe), wide_buffer_text(info.szDevice, CCHDEVICENAME)};
}

bool collect_visible_window(HWND window, RunningAppMap& map) {
    // Returning true keeps EnumWindows going: hidden, untitled and unreadable windows are skipped
    // without ending the walk.
    if (!IsWindowVisible(window)) return true;
    int n = GetWindowTextLengthW(window);
    if (n <= 0) return true;
    // Room for the title plus the NUL GetWindowTextW writes. The reported length can exceed the
    // text copied, and wide_buffer_text cuts at the NUL.
    std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(window, buf.data(), n + 1);
    std::string title = wide_buffer_text(buf.data(), buf.size());
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    auto image = process_image_path(pid);
    if (!image) return true;
    add_running_app(map, *image, std::move(title));
    return true;
}

std::vector<RunningApp> list_running_apps() {
    RunningAppMap map;
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            // The local map's address travels through LPARAM; it stays valid because EnumWindows
            // returns only after the last callback.
            return collect_visible_window(window, *reinterpret_cast<RunningAppMap*>(param)) ? TRUE : FALSE;
        },
        reinterpret_cast<LPARAM>(&map));
    return running_apps_in_order(map);
}

int primary_screen_height() { return GetSystemMetrics(SM_CYSCREEN); }

namespace {

// Windows 10 1607 and later; older systems and Wine builds without them name no threads.
template <class Fn>
Fn kernel32_function(const char* name) {
    // kernel32 is already loaded in every Win32 process, so it is only looked up; a missing export
    // gives null.
    HMODULE k = GetModuleHandleW(L"kernel32.dll");
    return k ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(k, name))) : nullptr;
}

}  // namespace

void set_current_thread_name(std::string_view name) {
    using SetFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    // Looked up once per process; without the export, naming does nothing.
    static const auto set = kernel32_function<SetFn>("SetThreadDescription");
    if (set) (void)set(GetCurrentThread(), utf8_to_wide(name).c_str());
}

std::string current_thread_name() {
    using GetFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    static const auto get = kernel32_function<GetFn>("GetThreadDescription");
    PWSTR text = nullptr;
    if (!get || FAILED(get(GetCurrentThread(), &text)) || !text) return {};
    // owned takes the system-allocated text so it is released when the function returns, after the
    // copy is made.
    const UniqueLocal<wchar_t> owned(text);
    return wide_to_utf8(text);
}

}  // namespace qm
