/*
 * Reads a byte range of a file with pread, after fstat shows that the range lies inside the file,
 * so the buffer is never larger than the file can fill.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/handle.hpp"
#include "crosshair/maps.hpp"

namespace qm {

Result<std::string> read_file_range(const std::filesystem::path& file, uint64_t offset, uint64_t length) {
    const UniqueFd owned(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!owned) return add_path_context<std::string>(Error::last_os(), "opening {}", file);
    const int fd = owned.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Error::last_os();
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // The offset is checked first so that `size - offset` cannot wrap: an offset of 10 with a
    // length of UINT64_MAX on a 100-byte file is refused here.
    if (offset > size || length > size - offset) return Error("failed to fill whole buffer");
    std::string out(static_cast<size_t>(length), '\0');
    size_t done = 0;
    while (done < out.size()) {
        // pread takes the position with each call and leaves the descriptor's own position alone,
        // so a short read simply continues from `offset + done`.
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::last_os();
        }
        // Zero means the file ended early, for example because it shrank after fstat; looping
        // again would never end.
        if (n == 0) return Error("failed to fill whole buffer");
        done += static_cast<size_t>(n);
    }
    return out;
}

}  // namespace qm
