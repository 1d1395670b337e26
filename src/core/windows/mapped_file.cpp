#include <windows.h>

#include "core/fs.hpp"
#include "core/handle.hpp"
#include "core/mapped_file.hpp"

namespace qm {

Result<MappedFile> MappedFile::open(const std::filesystem::path& p) {
    const UniqueFile file(CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return Error::last_os();
    // A device's name or a pipe opens too; only a file on a disk maps.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return not_a_file_error("a device or pipe");
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return Error::last_os();
    MappedFile f;
    if (size.QuadPart > 0) {
        // The view keeps the mapping and the file open after their handles are closed.
        const UniqueObject mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
        const void* d = mapping ? MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0) : nullptr;
        if (!d) return Error::last_os();
        f.data_ = d;
        f.size_ = static_cast<size_t>(size.QuadPart);
    }
    return f;
}

void MappedFile::unmap() {
    if (data_) UnmapViewOfFile(data_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace qm
