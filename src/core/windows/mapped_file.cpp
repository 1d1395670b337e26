#include <windows.h>

#include "core/mapped_file.hpp"

namespace qm {

Result<MappedFile> MappedFile::open(const std::filesystem::path& p) {
    HANDLE file = CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Error::last_os();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        Error e = Error::last_os();
        CloseHandle(file);
        return e;
    }
    MappedFile f;
    if (size.QuadPart > 0) {
        // The view keeps the mapping and the file open after their handles are closed.
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        const void* d = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
        if (!d) {
            Error e = Error::last_os();
            if (mapping) CloseHandle(mapping);
            CloseHandle(file);
            return e;
        }
        CloseHandle(mapping);
        f.data_ = d;
        f.size_ = static_cast<size_t>(size.QuadPart);
    }
    CloseHandle(file);
    return f;
}

void MappedFile::unmap() {
    if (data_) UnmapViewOfFile(data_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace qm
