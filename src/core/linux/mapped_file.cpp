/*
 * Maps a regular file read-only into memory on Linux, refusing folders, FIFOs, sockets and devices
 * in the program's own words. unmap releases the mapping and leaves the object empty.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/fs.hpp"
#include "core/handle.hpp"
#include "core/mapped_file.hpp"

namespace qm {

Result<MappedFile> MappedFile::open(const std::filesystem::path& p) {
    // Without waiting on a FIFO for a writer; only a file maps.
    UniqueFd file(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file) return Error::last_os();
    const int fd = file.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Error::last_os();
    if (S_ISDIR(st.st_mode)) return folder_not_file_error();
    if (!S_ISREG(st.st_mode)) return not_a_file_error(S_ISFIFO(st.st_mode)   ? "a named pipe (FIFO)"
                                                      : S_ISSOCK(st.st_mode) ? "a socket"
                                                                             : "a device");
    MappedFile f;
    // An empty file is not mapped, since mmap refuses length zero: the result keeps null data and
    // size 0.
    if (st.st_size > 0) {
        void* d = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (d == MAP_FAILED) return Error::last_os();
        f.data_ = d;
        f.size_ = static_cast<size_t>(st.st_size);
    }
    return f;
}

void MappedFile::unmap() {
    // Clearing both afterwards makes a second unmap do nothing.
    if (data_) ::munmap(const_cast<void*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace qm
