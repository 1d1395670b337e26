#include <windows.h>

#include <string>

#include "core/dir_list.hpp"

namespace qm::dirs {
namespace {

// Symbolic links, junctions and the like: reparse tags with the name-surrogate bit.
constexpr DWORD kNameSurrogate = 0x20000000;

EntryKind kind_of(DWORD attrs, DWORD reparse_tag) {
    if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) && (reparse_tag & kNameSurrogate)) return EntryKind::link;
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::dir;
    if (attrs & FILE_ATTRIBUTE_DEVICE) return EntryKind::other;
    return EntryKind::file;
}

}  // namespace

Result<std::vector<DirEntry>> list_dir(const fs::path& dir, bool) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileExW((dir / L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr,
                                FIND_FIRST_EX_LARGE_FETCH);
    std::vector<DirEntry> out;
    if (h == INVALID_HANDLE_VALUE) {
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
    FindClose(h);
    return out;
}

std::optional<EntryKind> entry_kind(const fs::path& p) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileExW(p.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) {
        // A root or other path that can't be searched: fall back to its attributes.
        DWORD a = GetFileAttributesW(p.c_str());
        if (a == INVALID_FILE_ATTRIBUTES) return std::nullopt;
        return (a & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::dir : EntryKind::file;
    }
    FindClose(h);
    return kind_of(fd.dwFileAttributes, fd.dwReserved0);
}

std::optional<fs::path> resolve(const fs::path& p) {
    HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::wstring buf(512, L'\0');
    for (;;) {
        DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
        if (n == 0) {
            CloseHandle(h);
            return std::nullopt;
        }
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(n + 1);
    }
    CloseHandle(h);
    return fs::path(buf);
}

bool is_regular_file(const fs::path& p) {
    DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

Status remove_link(const fs::path& p) {
    DWORD a = GetFileAttributesW(p.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return Error::last_os();
    BOOL ok = (a & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(p.c_str()) : DeleteFileW(p.c_str());
    if (!ok) return Error::last_os();
    return {};
}

}  // namespace qm::dirs
