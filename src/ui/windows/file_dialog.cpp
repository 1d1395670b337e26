/*
 * Shows the system Open dialog filtered to PNG and JPEG images and returns the chosen path, or
 * none when the user cancels or the dialog fails.
 */
#include <windows.h>
#include <commdlg.h>

#include <string>

#include "ui/file_dialog.hpp"

namespace qm::ui {

std::optional<std::filesystem::path> pick_image_file() {
    std::wstring file(32768, L'\0');
    static const wchar_t kFilter[] = L"Images\0*.png;*.jpg;*.jpeg\0";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetActiveWindow();
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
    if (!GetOpenFileNameW(&ofn)) return std::nullopt;
    // Cuts the buffer at its first null, so the path holds the chosen name alone.
    file.resize(wcsnlen(file.c_str(), file.size()));
    if (file.empty()) return std::nullopt;
    return std::filesystem::path(file);
}

}  // namespace qm::ui
