#include "platform/file_batch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <vector>

#include "core/fs.hpp"
#include "core/handle.hpp"
#include "core/parallel.hpp"
#include "platform/staged_files.hpp"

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

// Fills the created file `to` from `in` and closes it. On failure the file goes again.
Status fill(int in, const struct stat& st, UniqueFd out, const fs::path& to) {
    Status s = copy_bytes(in, out.get(), st.st_size);
    if (!out.close() && s) s = Error::last_os();
    if (!s) ::unlink(to.c_str());
    return s;
}

// The folder a file was written into ("." for a bare name).
fs::path folder_of(const fs::path& file) {
    fs::path dir = file.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

// Notes the folder of a file written. Files of one folder come together: a folder that is the
// one before is not noted again.
void note_folder(std::vector<fs::path>& dirs, const fs::path& file) {
    fs::path dir = folder_of(file);
    if (dirs.empty() || dirs.back().native() != dir.native()) dirs.push_back(std::move(dir));
}

// syncfs flushes a whole file system at once and reports a write-back error of any file
// written since the file system was opened: once for each file system the folders lie on.
Status sync_filesystems(const std::vector<fs::path>& dirs) {
    std::set<dev_t> done;
    for (const fs::path& dir : dirs) {
        UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd) return Error::last_os();
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return Error::last_os();
        if (!done.insert(st.st_dev).second) continue;
        if (::syncfs(fd.get()) != 0) return Error::last_os();
    }
    return {};
}

// Stages one copy: a temporary file beside the final target of `to`, filled from `from`.
Result<Staged> stage_one(const FileCopy& c) {
    struct stat old {};
    bool replaces = ::lstat(c.to.c_str(), &old) == 0;
    fs::path target = c.to;
    if (replaces && S_ISLNK(old.st_mode)) {
        target = QM_TRY(write_target(c.to));
        replaces = ::lstat(target.c_str(), &old) == 0;
    }
    // A folder can't be replaced by a file: found now, before anything moved.
    if (replaces && S_ISDIR(old.st_mode)) return folder_not_file_error();
    struct stat st {};
    UniqueFd in = QM_TRY(open_source(c.from, st));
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
    QM_TRY_VOID(fill(in.get(), st, std::move(out), temp));
    return Staged{std::move(temp), std::move(target)};
}

}  // namespace

struct FileBatch::Impl {
    // The folders written into since the last flush, in the order written.
    std::vector<fs::path> dirty_dirs;
    std::vector<Staged> staged;
    size_t placed = 0;
    // The folders the staged files lie in, for the moves' flush.
    std::vector<fs::path> staged_dirs;

    ~Impl() {
        for (size_t i = placed; i < staged.size(); ++i) remove_staged(staged[i]);
    }
};

FileBatch::FileBatch() : impl_(std::make_unique<Impl>()) {}
FileBatch::~FileBatch() = default;

Status FileBatch::copy_files(const std::vector<FileCopy>& copies, size_t& failed) {
    Status s = for_each_index_until_failure(
        copies.size(), copy_threads(copies.size()),
        [&](size_t i) -> Status {
            struct stat st {};
            UniqueFd in = QM_TRY(open_source(copies[i].from, st));
            UniqueFd out(::open(copies[i].to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
            if (!out) return Error::last_os();
            return fill(in.get(), st, std::move(out), copies[i].to);
        },
        failed);
    // What was written before a failure is flushed too when the caller flushes.
    const size_t done = s ? copies.size() : failed;
    for (size_t i = 0; i < done; ++i) note_folder(impl_->dirty_dirs, copies[i].to);
    return s;
}

Status FileBatch::stage_copies(const std::vector<FileCopy>& copies, size_t& failed) {
    Impl& b = *impl_;
    const size_t first = b.staged.size();
    // Each copy has its place, so they are staged in list order whichever thread makes them.
    b.staged.resize(first + copies.size());
    Status s = for_each_index_until_failure(
        copies.size(), copy_threads(copies.size()),
        [&](size_t i) -> Status {
            b.staged[first + i] = QM_TRY(stage_one(copies[i]));
            return {};
        },
        failed);
    if (!s) {
        // None of this call's copies is kept: a later one may have been made before the failure was seen.
        for (size_t i = first; i < b.staged.size(); ++i) remove_staged(b.staged[i]);
        b.staged.resize(first);
        return s;
    }
    for (size_t i = first; i < b.staged.size(); ++i) {
        note_folder(b.dirty_dirs, b.staged[i].target);
        note_folder(b.staged_dirs, b.staged[i].target);
    }
    return {};
}

void FileBatch::stage_folder(const fs::path& temp, const fs::path& target) {
    impl_->staged.push_back({temp, target, true});
    note_folder(impl_->staged_dirs, target);
}

Status FileBatch::flush() {
    QM_TRY_VOID(sync_filesystems(impl_->dirty_dirs));
    impl_->dirty_dirs.clear();
    return {};
}

Status FileBatch::replace_staged(size_t& placed) {
    Impl& b = *impl_;
    for (; b.placed < b.staged.size(); ++b.placed) {
        placed = b.placed;
        const Staged& s = b.staged[b.placed];
        if (::rename(s.temp.c_str(), s.target.c_str()) != 0) return unwritable_file_error(s.target, Error::last_os());
    }
    placed = b.placed;
    return sync_filesystems(b.staged_dirs);
}

}  // namespace qm
