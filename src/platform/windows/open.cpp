/*
 * Opens a folder in Explorer and a web link in the default browser. The folder goes through launch
 * with Explorer's full path, taken from the system's Windows folder, and a command line of that
 * path and the folder, each quoted. The link goes straight to the shell's "open" verb. Both report
 * failure as an error with context rather than a system message box.
 */
#include <windows.h>
#include <shellapi.h>

#include <fmt/format.h>

#include "core/text.hpp"
#include "platform/open.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/launch.hpp"
#include "platform/windows/open_command.hpp"

namespace qm {

std::wstring explorer_path() {
    // Asked with no buffer, GetWindowsDirectoryW returns the size needed including the NUL. The
    // second call returns the length without it, so a result at or above the buffer size means the
    // buffer was too small, and that counts as not found.
    UINT n = GetWindowsDirectoryW(nullptr, 0);
    if (n == 0) return {};
    std::wstring dir(n, L'\0');
    n = GetWindowsDirectoryW(dir.data(), n);
    if (n == 0 || n >= dir.size()) return {};
    dir.resize(n);
    if (dir.back() != L'\\') dir += L'\\';
    return dir + L"explorer.exe";
}

std::wstring explorer_command_line(std::wstring_view explorer, std::wstring_view folder) {
    return quote_argument(explorer) + L" " + quote_argument(folder);
}

Status open_folder(const std::filesystem::path& folder) {
    // By full path: a program called "explorer" in the working folder is never started.
    const std::wstring exe = explorer_path();
    if (exe.empty()) return Error("the Windows folder was not found, so Explorer can't be started");
    LaunchOptions options;
    options.application = std::filesystem::path(exe);
    options.command_line = explorer_command_line(exe, folder.native());
    if (auto started = launch(options); !started)
        return std::move(started).error().context(fmt::format("couldn't start {}", wide_to_utf8(exe)));
    return {};
}

Status open_url(std::string_view url) {
    const std::wstring w = utf8_to_wide(url);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The program's own words only: no system message box waiting for a click.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = w.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return Error::last_os().context("couldn't open the link in a browser");
    return {};
}

}  // namespace qm
