#include <windows.h>

#include <string>

#include "core/dir_list.hpp"
#include "core/handle.hpp"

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

bool is_regular_file(const fs::path& p) {
    DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

}  // namespace qm::dirs
