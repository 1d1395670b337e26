/*
 * Linux loops that write or copy whole buffers over a file descriptor, retrying after EINTR and
 * going on after short writes.
 */
#include "core/handle.hpp"

#include <cerrno>

namespace qm {

Status write_all(int fd, std::string_view bytes) {
    const char* d = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, d, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::last_os();
        }
        // A short write moves past what was written and loops for the rest: 100 bytes written of
        // 300 leave 200.
        d += n;
        left -= static_cast<size_t>(n);
    }
    return {};
}

Status copy_rest(int in, int out) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::last_os();
        }
        if (n == 0) return {};
        QM_TRY_VOID(write_all(out, std::string_view(buf, static_cast<size_t>(n))));
    }
}

}  // namespace qm
