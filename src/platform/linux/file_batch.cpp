#include "platform/file_batch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <vector>

#include "core/fs.hpp"
#include "core/handle.hpp"

namespace qm {

namespace fs = std::filesystem;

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

// Opens a regular file to copy from (links followed).
Result<UniqueFd> open_source(const fs::path& from, struct stat& st) {
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return unreadable_file_error(from, Error::last_os());
    if (::fstat(in.get(), &st) != 0) return Error::last_os();
    if (!S_ISREG(st.st_mode)) return unreadable_file_error(from, Error::os(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
    return in;
}

// Fills the created file `to` from `in` and closes it; its file system goes into `filesystems`.
// On failure the file goes again.
Status fill(int in, const struct stat& st, UniqueFd out, const fs::path& to, std::set<dev_t>& filesystems) {
    Status s = copy_bytes(in, out.get(), st.st_size);
    struct stat out_st {};
    if (s && ::fstat(out.get(), &out_st) != 0) s = Error::last_os();
    if (!out.close() && s) s = Error::last_os();
    if (!s) {
        ::unlink(to.c_str());
        return s;
    }
    filesystems.insert(out_st.st_dev);
    return {};
}

// One folder per file system: syncfs flushes a whole file system at once and reports a write-back error of any file
// written since the file system was opened.
Status sync_filesystems(const std::vector<fs::path>& dirs) {
    for (const fs::path& dir : dirs) {
        UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd) return Error::last_os();
        if (::syncfs(fd.get()) != 0) return Error::last_os();
    }
    return {};
}

struct Staged {
    fs::path temp;
    fs::path target;  // the final file, links resolved
};

}  // namespace

struct FileBatch::Impl {
    // A written file's folder per file system, for the next flush.
    std::set<dev_t> dirty;
    std::vector<fs::path> dirty_dirs;
    std::vector<Staged> staged;
    size_t placed = 0;
    // The file systems the staged files' folders lie on, for the moves' flush.
    std::set<dev_t> staged_devs;
    std::vector<fs::path> staged_dirs;

    void note(dev_t dev, const fs::path& dir, std::set<dev_t>& devs, std::vector<fs::path>& dirs) {
        if (devs.insert(dev).second) dirs.push_back(dir);
    }

    ~Impl() {
        for (size_t i = placed; i < staged.size(); ++i) ::unlink(staged[i].temp.c_str());
    }
};

FileBatch::FileBatch() : impl_(std::make_unique<Impl>()) {}
FileBatch::~FileBatch() = default;

Status FileBatch::copy_file(const fs::path& from, const fs::path& to) {
    struct stat st {};
    UniqueFd in = QM_TRY(open_source(from, st));
    UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
    if (!out) return Error::last_os();
    std::set<dev_t> devs;
    QM_TRY_VOID(fill(in.get(), st, std::move(out), to, devs));
    for (dev_t d : devs) impl_->note(d, to.parent_path(), impl_->dirty, impl_->dirty_dirs);
    return {};
}

Status FileBatch::stage_copy(const fs::path& from, const fs::path& to) {
    const fs::path target = QM_TRY(write_target(to));
    struct stat old {};
    const bool replaces = ::lstat(target.c_str(), &old) == 0;
    // A folder can't be replaced by a file: found now, before anything moved.
    if (replaces && S_ISDIR(old.st_mode)) return Error::os(EISDIR);
    struct stat st {};
    UniqueFd in = QM_TRY(open_source(from, st));
    fs::path temp;
    UniqueFd out;
    for (int attempt = 0; attempt < 16 && !out; ++attempt) {
        temp = atomic_temp_path(target);
        out.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
        if (!out && errno != EEXIST) return Error::last_os();
    }
    if (!out) return Error::os(EEXIST);
    // The replaced file keeps its permissions.
    if (replaces) ::fchmod(out.get(), old.st_mode & 07777);
    std::set<dev_t> devs;
    QM_TRY_VOID(fill(in.get(), st, std::move(out), temp, devs));
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    for (dev_t d : devs) {
        impl_->note(d, dir, impl_->dirty, impl_->dirty_dirs);
        impl_->note(d, dir, impl_->staged_devs, impl_->staged_dirs);
    }
    impl_->staged.push_back({std::move(temp), target});
    return {};
}

Status FileBatch::flush() {
    QM_TRY_VOID(sync_filesystems(impl_->dirty_dirs));
    impl_->dirty.clear();
    impl_->dirty_dirs.clear();
    return {};
}

Status FileBatch::replace_staged(size_t& placed) {
    Impl& b = *impl_;
    for (; b.placed < b.staged.size(); ++b.placed) {
        placed = b.placed;
        if (::rename(b.staged[b.placed].temp.c_str(), b.staged[b.placed].target.c_str()) != 0) return Error::last_os();
    }
    placed = b.placed;
    return sync_filesystems(b.staged_dirs);
}

}  // namespace qm
