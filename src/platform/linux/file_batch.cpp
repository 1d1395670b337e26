#include "platform/file_batch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>

#include "core/fs.hpp"
#include "core/handle.hpp"

namespace qm {

namespace {

// In the kernel where it can (no copy through this process), else by reading and writing.
Status copy_bytes(int in, int out, off_t size) {
    off_t done = 0;
    while (done < size) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(size - done), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
            return Error::last_os();
        }
        if (n == 0) return {};  // the file got shorter meanwhile
        done += n;
    }
    // The rest the ordinary way: where the kernel can't copy, or what was added meanwhile.
    return copy_rest(in, out);
}

}  // namespace

struct FileBatch::Impl {
    // One written file's folder per file system: syncfs flushes a whole file system at once.
    std::map<dev_t, std::filesystem::path> filesystems;
};

FileBatch::FileBatch() : impl_(std::make_unique<Impl>()) {}
FileBatch::~FileBatch() = default;

Status FileBatch::copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return unreadable_file_error(from, Error::last_os());
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return Error::last_os();
    if (!S_ISREG(st.st_mode)) return unreadable_file_error(from, Error::os(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
    UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
    if (!out) return Error::last_os();
    Status s = copy_bytes(in.get(), out.get(), st.st_size);
    struct stat out_st {};
    if (s && ::fstat(out.get(), &out_st) != 0) s = Error::last_os();
    if (!out.close() && s) s = Error::last_os();
    in.reset();
    if (!s) {
        ::unlink(to.c_str());
        return s;
    }
    impl_->filesystems.try_emplace(out_st.st_dev, to.parent_path());
    return {};
}

Status FileBatch::flush() {
    for (const auto& [dev, dir] : impl_->filesystems) {
        UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd) return Error::last_os();
        // Reports a write-back error of any file written since the file system was opened.
        if (::syncfs(fd.get()) != 0) return Error::last_os();
    }
    impl_->filesystems.clear();
    return {};
}

}  // namespace qm
