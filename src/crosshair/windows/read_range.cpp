/*
 * Reads exactly length bytes from offset of a file on Windows, or fails. A range reaching past the
 * file's end is refused before any read, with the same message as a read that comes up short.
 */
#include <windows.h>

#include <algorithm>

#include "core/handle.hpp"
#include "crosshair/maps.hpp"

namespace qm {

Result<std::string> read_file_range(const std::filesystem::path& file, uint64_t offset, uint64_t length) {
    // The share flags let others keep reading, writing or deleting the file while it is open here.
    const UniqueFile owned(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!owned) return add_path_context<std::string>(Error::last_os(), "opening {}", file);
    const HANDLE h = owned.get();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) return Error::last_os();
    const uint64_t total = static_cast<uint64_t>(size.QuadPart);
    // Compared as length against total minus offset, so the sum offset + length can never
    // overflow.
    if (offset > total || length > total - offset) return Error("failed to fill whole buffer");
    LARGE_INTEGER pos{};
    pos.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(h, pos, nullptr, FILE_BEGIN)) return Error::last_os();
    std::string out(static_cast<size_t>(length), '\0');
    size_t done = 0;
    while (done < out.size()) {
        // ReadFile takes a DWORD count, so reads go in chunks of at most 2^30 bytes.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(out.size() - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(h, out.data() + done, want, &got, nullptr)) return Error::last_os();
        // A read that returns no bytes before the buffer is full ends in an error instead of
        // looping forever.
        if (got == 0) return Error("failed to fill whole buffer");
        done += got;
    }
    return out;
}

}  // namespace qm
