#include <windows.h>

#include <optional>
#include <string>

#include "core/dir_list.hpp"
#include "core/handle.hpp"

namespace qm::dirs {
namespace {

// Symbolic links, junctions and the like: reparse tags with the name-surrogate bit.
constexpr DWORD kNameSurrogate = 0x20000000;

EntryKind kind_of(DWORD attrs, DWORD reparse_tag) {
    // No reparse point has the tag 0; Wine gives it to the host's links to folders.
    if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) && ((reparse_tag & kNameSurrogate) || reparse_tag == 0))
        return EntryKind::link;
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::dir;
    if (attrs & FILE_ATTRIBUTE_DEVICE) return EntryKind::other;
    return EntryKind::file;
}

// Where the system says the file or folder opened for `p` lies, or none.
std::optional<std::wstring> final_path(const fs::path& p) {
    const UniqueFile h(CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return std::nullopt;
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetFinalPathNameByHandleW(h.get(), buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
        if (n == 0) return std::nullopt;
        if (n < buf.size()) {
            buf.resize(n);
            return buf;
        }
        buf.resize(n + 1);
    }
}

bool running_under_wine() {
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

}  // namespace

Result<std::vector<DirEntry>> list_dir(const fs::path& dir, bool) {
    WIN32_FIND_DATAW fd;
    const UniqueFind find(FindFirstFileExW((dir / L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH));
    const HANDLE h = find.get();
    std::vector<DirEntry> out;
    if (!find) {
        DWORD code = GetLastError();
        // An existing folder always lists "." and ".."; no match at all means it is empty.
        if (code == ERROR_FILE_NOT_FOUND && GetFileAttributesW(dir.c_str()) != INVALID_FILE_ATTRIBUTES) return out;
        return Error::os(static_cast<int>(code));
    }
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        DirEntry e;
        e.name = fs::path(name);
        e.kind = kind_of(fd.dwFileAttributes, fd.dwReserved0);
        e.size = (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
        out.push_back(std::move(e));
    } while (FindNextFileW(h, &fd));
    DWORD code = GetLastError();
    if (code != ERROR_NO_MORE_FILES) out.push_back(DirEntry{{}, EntryKind::other, 0, Error::os(static_cast<int>(code))});
    return out;
}

void find_hidden_links(const fs::path& dir, std::vector<DirEntry>& entries) {
    if (!running_under_wine()) return;
    std::optional<std::wstring> folder;
    for (DirEntry& e : entries) {
        if (e.error || e.kind != EntryKind::file) continue;
        if (!folder && !(folder = final_path(dir))) return;
        const std::optional<std::wstring> at = final_path(dir / e.name);
        // One whose final path can't be had counts as a link: nothing removes it.
        if (!at || CompareStringOrdinal(at->c_str(), -1, (fs::path(*folder) / e.name).c_str(), -1, TRUE) != CSTR_EQUAL)
            e.kind = EntryKind::link;
    }
}

bool is_regular_file(const fs::path& p) {
    DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

}  // namespace qm::dirs
