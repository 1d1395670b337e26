// Process, window and monitor queries through Win32.
#include <windows.h>

#include <tlhelp32.h>

#include "core/text.hpp"
#include "win.hpp"

namespace qm {

namespace {

// A NUL-terminated (or full) UTF-16 buffer as UTF-8.
std::string wide_buffer_text(const wchar_t* buf, size_t cap) {
    // Counts up to the first NUL but never past cap, so a buffer filled to the end without a
    // terminator is read whole and not beyond its end.
    size_t n = 0;
    while (n < cap && buf[n] != L'\0') ++n;
    return wide_to_utf8(std::wstring_view(buf, n));
}

}  // namespace

std::optional<std::string> process_image_path(std::uint32_t pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return std::nullopt;
    wchar_t buf[1024] = {};
    DWORD size = 1024;
    // size goes in as the buffer's capacity in characters and comes back as the length written
    // without the terminator, so the view below takes exactly the path.
    BOOL ok = QueryFullProcessImageNameW(process, 0, buf, &size);
    // Closed before ok is checked, so the handle is released on both the success and the failure
    // path.
    CloseHandle(process);
    if (!ok) return std::nullopt;
    return wide_to_utf8(std::wstring_view(buf, size));
}

bool is_process_running(std::string_view exe_name) {
    // Both the wanted name and every snapshot entry are lowercased before comparing, so the match
    // ignores case.
    const std::string wanted = to_lower_unicode(exe_name);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry))
        found = to_lower_unicode(wide_buffer_text(entry.szExeFile, MAX_PATH)) == wanted;
    CloseHandle(snapshot);
    return found;
}

}  // namespace qm
