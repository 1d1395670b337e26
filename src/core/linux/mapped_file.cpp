#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/handle.hpp"
#include "core/mapped_file.hpp"

namespace qm {

Result<MappedFile> MappedFile::open(const std::filesystem::path& p) {
    UniqueFd file(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return Error::last_os();
    const int fd = file.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Error::last_os();
    MappedFile f;
    if (st.st_size > 0) {
        void* d = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (d == MAP_FAILED) return Error::last_os();
        f.data_ = d;
        f.size_ = static_cast<size_t>(st.st_size);
    }
    return f;
}

void MappedFile::unmap() {
    if (data_) ::munmap(const_cast<void*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace qm
