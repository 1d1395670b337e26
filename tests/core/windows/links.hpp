// Symbolic links for the tests: the system's own where it makes them; under Wine, whose
// CreateSymbolicLinkW makes nothing, one of the host made by its own ln.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/fs.hpp"

namespace qm::test {

// The host path Wine gives a Windows path; none outside Wine.
inline std::optional<std::string> wine_unix_path(const std::filesystem::path& p) {
    using Fn = char*(CDECL*)(LPCWSTR);
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn) return std::nullopt;
    char* unix_path = fn(p.c_str());
    if (!unix_path) return std::nullopt;
    std::string out(unix_path);
    HeapFree(GetProcessHeap(), 0, unix_path);
    return out;
}

enum class LinkMade { None, Windows, Host };

// A link at `link` to `target`, which need not exist for a link of the system's own.
inline LinkMade make_link(const std::filesystem::path& link, const std::filesystem::path& target) {
    const DWORD dir = path_is_dir(target) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), dir | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        path_exists(link))
        return LinkMade::Windows;
    // Wine shows a host's link only as what it leads to: one that leads nowhere is not there.
    if (!path_exists(target)) return LinkMade::None;
    auto from = wine_unix_path(target), at = wine_unix_path(link);
    if (!from || !at) return LinkMade::None;
    std::wstring cmd = L"Z:\\bin\\ln -s " + path_from_utf8(*from).native() + L" " + path_from_utf8(*at).native();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(L"Z:\\bin\\ln", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return LinkMade::None;
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // Wine may report the host program done before it is: wait for the link to show.
    for (int i = 0; i < 500; ++i) {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW(link.c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            FindClose(h);
            return LinkMade::Host;
        }
        Sleep(10);
    }
    return LinkMade::None;
}

}  // namespace qm::test
