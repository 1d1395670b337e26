#include <windows.h>
#include <shellapi.h>

#include "core/text.hpp"
#include "platform/open.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/launch.hpp"
#include "platform/windows/open_command.hpp"

namespace qm {

std::wstring explorer_path() {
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

void open_folder(const std::filesystem::path& folder) {
    // By full path: a program called "explorer" in the working folder is never started.
    const std::wstring exe = explorer_path();
    if (exe.empty()) return;
    LaunchOptions options;
    options.application = std::filesystem::path(exe);
    options.command_line = explorer_command_line(exe, folder.native());
    (void)launch(options);
}

void open_url(std::string_view url) {
    const std::wstring w = utf8_to_wide(url);
    ShellExecuteW(nullptr, L"open", w.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace qm
