#include "platform/file_batch.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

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

// A file's with its size and the time of its last write (a write in place keeps the file); a
// folder's alone (what is put in it changes its time).
std::string identity(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return fmt::format("{}:{}", st.st_dev, st.st_ino);
    return fmt::format("{}:{}|{}|{}.{:09}", st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

// Fills the created file `to` from `in` and closes it; the file's identity. On failure the file
// goes again.
Result<std::string> fill(int in, const struct stat& st, UniqueFd out, const fs::path& to) {
    struct stat made {};
    Status s = copy_bytes(in, out.get(), st.st_size);
    if (s && ::fstat(out.get(), &made) != 0) s = Error::last_os();
    if (!out.close() && s) s = Error::last_os();
    if (!s) {
        ::unlink(to.c_str());
        return std::move(s).error();
    }
    return identity(made);
}

// Where a staged copy goes: the final target of its destination, and whether a file is there.
struct Target {
    fs::path path;
    bool exists = false;
    mode_t mode = 0;
};

Result<Target> resolve(const fs::path& to) {
    Target t{to};
    struct stat old {};
    t.exists = ::lstat(to.c_str(), &old) == 0;
    if (t.exists && S_ISLNK(old.st_mode)) {
        t.path = QM_TRY(write_target(to));
        t.exists = ::lstat(t.path.c_str(), &old) == 0;
    }
    // A folder can't be replaced by a file: found now, before anything moved.
    if (t.exists && S_ISDIR(old.st_mode)) return folder_not_file_error();
    t.mode = old.st_mode;
    return t;
}

std::atomic<uint64_t> g_batches{0};

}  // namespace

struct FileBatch::Impl {
    BatchLedger ledger;
    const uint64_t number = ++g_batches;
    std::mutex m;
    // The folders written in, and whether the record names them.
    std::map<fs::path, bool> dirs;
    // One folder of each file system written in, opened before the first write there: syncfs
    // reports a write-back error once, and only to a descriptor opened before it (another
    // program may have seen it already).
    std::map<dev_t, UniqueFd> filesystems;

    // Before the first write in `dir`; `record`: the batch stages files there, which the record
    // must name. Files of one folder come together: a thread asks again only for a new one.
    Status will_write_in(const fs::path& dir, bool record) {
        thread_local struct {
            uint64_t batch = 0;
            fs::path dir;
            bool recorded = false;
        } last;
        if (last.batch == number && last.dir == dir && (last.recorded || !record)) return {};
        std::lock_guard lock(m);
        auto [it, added] = dirs.emplace(dir, false);
        if (record && !it->second) {
            QM_TRY_VOID(ledger.note_dir(dir));
            it->second = true;
        }
        if (added) {
            struct stat st {};
            if (::stat(dir.c_str(), &st) != 0) return Error::last_os();
            if (!filesystems.contains(st.st_dev)) {
                UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                if (!fd) return Error::last_os();
                filesystems.emplace(st.st_dev, std::move(fd));
            }
        }
        last.batch = number;
        last.dir = dir;
        last.recorded = it->second;
        return {};
    }

    // syncfs flushes a whole file system at once and reports a write-back error of any file
    // written since the descriptor was opened.
    Status sync_filesystems() {
        for (const auto& [dev, fd] : filesystems)
            if (::syncfs(fd.get()) != 0) return Error::last_os();
        return {};
    }

    // Stages one copy to `t`: a file beside it, filled from `from`, and the original kept under
    // a second name (a hard link), so that it stays reachable once the copy is moved over it.
    Status stage_one(const fs::path& from, const Target& t, size_t index, BatchMove& move) {
        QM_TRY_VOID(will_write_in(folder_of(t.path), true));
        QM_TRY_VOID(ledger.make_files_folder(folder_of(t.path), index));
        struct stat st {};
        UniqueFd in = QM_TRY(open_source(from, st));
        const fs::path staged = staged_path(t.path, ledger.token(), index);
        UniqueFd out(::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
        if (!out) return Error::last_os();
        // The replaced file keeps its permissions.
        if (t.exists) ::fchmod(out.get(), t.mode & 07777);
        move.id = QM_TRY(fill(in.get(), st, std::move(out), staged));
        move.target = t.path;
        move.kind = t.exists ? BatchMove::Kind::replace_file : BatchMove::Kind::add_file;
        // Where the file system has no hard links (or the file takes none), the original is
        // renamed aside when its move comes.
        if (t.exists) move.set_aside = ::link(t.path.c_str(), aside_path(t.path, ledger.token(), index).c_str()) == 0;
        return {};
    }
};

FileBatch::FileBatch() : impl_(std::make_unique<Impl>()) {}
FileBatch::~FileBatch() = default;

Status FileBatch::keep_record(const fs::path& dir) { return impl_->ledger.keep_in(dir); }

Status FileBatch::copy_files(const std::vector<FileCopy>& copies, size_t& failed, std::vector<size_t>* gone) {
    std::mutex gone_mutex;
    Status s = for_each_index_until_failure(
        copies.size(), copy_threads(copies.size()),
        [&](size_t i) -> Status {
            QM_TRY_VOID(impl_->will_write_in(folder_of(copies[i].to), false));
            struct stat st {};
            run_batch_copy_hook(copies[i].from);
            Result<UniqueFd> opened = open_source(copies[i].from, st);
            if (!opened && gone && opened.error().is_not_found()) {
                std::lock_guard lock(gone_mutex);
                gone->push_back(i);
                return {};
            }
            UniqueFd in = QM_TRY(std::move(opened));
            UniqueFd out(::open(copies[i].to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
            if (!out) return Error::last_os();
            QM_TRY_VOID(fill(in.get(), st, std::move(out), copies[i].to));
            return {};
        },
        failed);
    if (gone) std::sort(gone->begin(), gone->end());
    return s;
}

Status FileBatch::stage_copies(const std::vector<FileCopy>& copies, size_t& failed) {
    Impl& b = *impl_;
    const auto plan = QM_TRY(plan_staging<Target>(b.ledger, copies, failed, resolve,
                                                  [](const fs::path& p) { return p.native(); }));
    std::vector<BatchMove>& moves = b.ledger.moves();
    return for_each_index_until_failure(
        copies.size(), copy_threads(copies.size()),
        [&](size_t i) -> Status {
            if (plan.superseded[i]) return {};
            return b.stage_one(copies[i].from, plan.targets[i], plan.first_move + i, moves[plan.first_move + i]);
        },
        failed);
}

Result<fs::path> FileBatch::stage_folder(const fs::path& target) {
    Impl& b = *impl_;
    QM_TRY_VOID(b.will_write_in(folder_of(target), true));
    const fs::path staged = staged_path(target, b.ledger.token(), b.ledger.moves().size(), false);
    if (::mkdir(staged.c_str(), 0777) != 0) return Error::last_os();
    struct stat st {};
    if (::lstat(staged.c_str(), &st) != 0) return Error::last_os();
    b.ledger.moves().push_back(BatchMove{target, identity(st), BatchMove::Kind::folder});
    return staged;
}

Status FileBatch::flush() {
    QM_TRY_VOID(impl_->sync_filesystems());
    return impl_->ledger.record_moves();
}

Status FileBatch::replace_staged(size_t& failed, std::vector<size_t>& not_undone) {
    Impl& b = *impl_;
    Status s = b.ledger.place(failed);
    if (s) s = b.sync_filesystems();
    if (s) s = b.ledger.commit();
    // Back to the account as it was, or forward: the originals set aside go.
    std::vector<size_t> undone_not = b.ledger.settle();
    if (!s) not_undone = std::move(undone_not);
    return s;
}

// The record's file, locked while a batch holds it: a lock goes with its process.
Result<RecordFile> RecordFile::create(const fs::path& p) {
    RecordFile f(p);
    f.file_.reset(::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!f.file_ || ::flock(f.file_.get(), LOCK_EX | LOCK_NB) != 0) return add_path_context(Status(Error::last_os()), "writing {}", p).error();
    // Another instance starting between the creation and the lock takes the file for an
    // abandoned record and removes it: a record nobody can find would undo nothing.
    struct stat held {}, named {};
    if (::fstat(f.file_.get(), &held) != 0 || ::stat(p.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino)
        return add_path_context(Status(Error::os(ENOENT)), "writing {}", p).error();
    return f;
}

std::optional<RecordFile> RecordFile::take_abandoned(const fs::path& p) {
    RecordFile f(p);
    f.file_.reset(::open(p.c_str(), O_RDWR | O_CLOEXEC));
    if (!f.file_ || ::flock(f.file_.get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
    return f;
}

Status RecordFile::append(const fs::path::string_type& bytes) { return write_all(file_.get(), bytes); }

Status RecordFile::sync() {
    if (::fsync(file_.get()) != 0) return Error::last_os();
    return {};
}

Result<fs::path::string_type> RecordFile::read_all() {
    if (::lseek(file_.get(), 0, SEEK_SET) != 0) return Error::last_os();
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(file_.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error::last_os();
        if (n == 0) return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

void RecordFile::remove() {
    ::unlink(path_.c_str());
    file_.reset();
}

bool is_name_the_system_cannot_open(std::string_view) { return false; }

std::optional<std::string> file_identity(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
    return identity(st);
}

Status move_entry(const fs::path& from, const fs::path& to, bool replace, bool) {
    // A folder never goes over one that is there (rename would take an empty one's place).
    if (!replace) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
        if (errno != EINVAL && errno != ENOSYS) return Error::last_os();
    }
    if (::rename(from.c_str(), to.c_str()) != 0) return Error::last_os();
    return {};
}

Status sync_dirs(const std::vector<fs::path>& dirs) {
    std::map<dev_t, UniqueFd> filesystems;
    for (const fs::path& dir : dirs) {
        UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        if (!fd || ::fstat(fd.get(), &st) != 0) continue;  // gone: nothing of it to make durable
        if (!filesystems.contains(st.st_dev)) filesystems.emplace(st.st_dev, std::move(fd));
    }
    for (const auto& [dev, fd] : filesystems)
        if (::syncfs(fd.get()) != 0) return Error::last_os();
    return {};
}

}  // namespace qm
