/*
 * Shows the system's open-file dialog filtered to the given extensions and returns the chosen
 * path, an empty optional when cancelled, or an error when the dialog itself fails.
 */
#include <windows.h>
#include <commdlg.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/text.hpp"
#include "platform/file_dialog.hpp"

namespace qm {

PickedFile open_file_dialog(std::string_view filter_name, std::string_view extensions) {
    // "<name>\0*.<ext>;*.<ext>\0\0"
    std::wstring filter = utf8_to_wide(filter_name);
    filter.push_back(L'\0');
    std::wstring patterns;
    // Patterns are joined with ';', so patterns p1 and p2 become "p1;p2".
    for (const std::string& p : file_dialog_patterns(extensions)) patterns += (patterns.empty() ? L"" : L";") + utf8_to_wide(p);
    filter += patterns;
    filter.push_back(L'\0');
    filter.push_back(L'\0');

    // The dialog writes the selected path here, null-terminated, within nMaxFile characters.
    std::vector<wchar_t> file(32768, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetActiveWindow();
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    // OFN_NOCHANGEDIR keeps browsing from changing the process's current directory.
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
    if (!GetOpenFileNameW(&ofn)) {
        // Zero is a cancel; anything else is the dialog failing.
        if (DWORD code = CommDlgExtendedError())
            return Error(fmt::format("the file dialog failed (error 0x{:x})", static_cast<unsigned>(code)));
        return std::optional<std::filesystem::path>();
    }
    // Without a multi-select flag the buffer holds one path, read up to its first null.
    return std::optional<std::filesystem::path>(std::wstring(file.data()));
}

}  // namespace qm
