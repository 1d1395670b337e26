// Linux side of the error and file helpers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "core/error.hpp"
#include "core/fs.hpp"
#include "core/handle.hpp"
#include "core/text.hpp"

namespace qm {

Error Error::os(int code) {
    char buf[256];
    const char* msg = strerror_r(code, buf, sizeof buf);
    Error e(fmt::format("{} (os error {})", msg, code));
    e.os_code_ = code;
    return e;
}

Error Error::last_os() { return os(errno); }

// ENOTDIR: a file stands where a folder on the way should be, so nothing is there either (as
// Windows says ERROR_PATH_NOT_FOUND).
bool Error::is_not_found() const { return os_code_ && (*os_code_ == ENOENT || *os_code_ == ENOTDIR); }

std::string path_display(const std::filesystem::path& p) { return to_valid_utf8(p.native()); }

std::filesystem::path path_from_utf8(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

Error unreadable_file_error(const fs::path& p, Error cause) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return cause;
    if (S_ISLNK(st.st_mode)) {
        // The writer follows the same chain and says where it ends.
        Result<fs::path> target = write_target(p);
        return target ? std::move(cause) : std::move(target).error();
    }
    if (S_ISDIR(st.st_mode)) return folder_not_file_error();
    // Opening a socket fails with "No such device or address", which names nothing the user knows.
    if (S_ISSOCK(st.st_mode)) return not_a_file_error("a socket");
    return cause;
}

Error unwritable_file_error(const fs::path& p, Error cause) {
    if (path_is_dir(p)) return folder_not_file_error();
    const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    switch (cause.os_code().value_or(0)) {
    case ENOSPC:
    case EDQUOT: return disk_full_error();
    case EROFS: return read_only_folder_error(dir);
    // EPERM is not this: the folder may be written, but the file is held (immutable, a sticky
    // folder's file of another user), which the system's words say best.
    case EACCES: return no_permission_error(dir);
    case EEXIST:
    case ENOTDIR:
        if (std::optional<fs::path> file = cause.os_code() == EEXIST ? std::optional(p) : file_in_the_way(p))
            return in_the_way_error(*file);
        return cause;
    default: return cause;
    }
}

namespace {

Result<UniqueFd> open_file_to_read(const fs::path& p) {
    // Without waiting: opening a FIFO to read waits for a writer, for good when none comes.
    // A regular file reads the same either way.
    UniqueFd file(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file) return unreadable_file_error(p, Error::last_os());
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return Error::last_os();
    if (S_ISDIR(st.st_mode)) return unreadable_file_error(p, Error::os(EISDIR));
    if (!S_ISREG(st.st_mode)) return not_a_file_error(S_ISFIFO(st.st_mode)   ? "a named pipe (FIFO)"
                                                      : S_ISSOCK(st.st_mode) ? "a socket"
                                                                             : "a device");
    return file;
}

}  // namespace

Result<std::string> read_file(const fs::path& p, uint64_t max_size) {
    const UniqueFd file = QM_TRY(open_file_to_read(p));
    const int fd = file.get();
    std::string out;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Error::last_os();
    if (st.st_size > 0) {
        if (static_cast<uint64_t>(st.st_size) > max_size) return file_too_large(max_size);
        out.reserve(static_cast<size_t>(st.st_size));
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::last_os();
        }
        if (n == 0) break;
        if (static_cast<uint64_t>(n) > max_size - out.size()) return file_too_large(max_size);
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

namespace {

// As the system's own limit on a chain of links.
constexpr int kMaxLinkHops = 40;

// Creates a temporary file beside `p` (beside its final target when `p` is a link), has
// `fill` write it, flushes it and renames it over that file. On failure the old file stays
// as it was and the temporary file goes.
template <class Fill>
Status replace_file(const fs::path& link, mode_t new_mode, Fill fill) {
    const fs::path p = QM_TRY(write_target(link));
    // In the user's words, and saying so when a link leads where nothing can be written.
    auto failed = [&](Error cause) {
        Error e = unwritable_file_error(p, std::move(cause));
        return p == link ? e : link_target_error(p, std::move(e));
    };
    fs::path tmp;
    UniqueFd file;
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        tmp = atomic_temp_path(p);
        file.reset(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_mode));
        if (!file && errno != EEXIST) return failed(Error::last_os());
    }
    if (!file) return Error::os(EEXIST);
    const int fd = file.get();
    // Keep the permissions of the file being replaced.
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    Status s = fill(fd);
    if (s && ::fsync(fd) != 0) s = Error::last_os();
    if (!file.close() && s) s = Error::last_os();
    if (s && ::rename(tmp.c_str(), p.c_str()) != 0) s = Error::last_os();
    if (!s) {
        ::unlink(tmp.c_str());
        return failed(std::move(s).error());
    }
    return s;
}

}  // namespace

Result<fs::path> write_target(const fs::path& p) {
    fs::path at = p;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            // Nothing there yet, or unreadable: the write itself reports that.
            if (hop == 0) return at;
            if (errno == ENOENT || errno == ENOTDIR)
                return Error(fmt::format("it is a link to {}, which does not exist", path_display(at)));
            return Error::last_os();
        }
        if (!S_ISLNK(st.st_mode)) {
            if (hop > 0 && S_ISDIR(st.st_mode))
                return Error(fmt::format("it is a link to the folder {}", path_display(at)));
            return at;
        }
        char next[PATH_MAX];
        ssize_t n = ::readlink(at.c_str(), next, sizeof next);
        if (n < 0) return Error::last_os();
        if (static_cast<size_t>(n) >= sizeof next) return Error::os(ENAMETOOLONG);
        fs::path target(std::string(next, static_cast<size_t>(n)));
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return Error("it is a link, and its chain of links loops or runs too deep");
}

Status write_file_atomic(const fs::path& p, std::string_view bytes) {
    return replace_file(p, 0644, [&](int fd) { return write_all(fd, bytes); });
}

Status copy_file_atomic(const fs::path& from, const fs::path& to) {
    const UniqueFd source = QM_TRY(open_file_to_read(from));
    const int in = source.get();
    struct stat st {};
    if (::fstat(in, &st) != 0) return Error::last_os();
    return replace_file(to, st.st_mode & 0777, [&](int out) -> Status {
        return copy_rest(in, out);
    });
}

// One folder at a time, so that an error names the folder where it lies.
Status create_dir_all(const fs::path& p) {
    if (p.empty() || path_is_dir(p)) return {};
    const fs::path parent = p.parent_path();
    if (!parent.empty() && parent != p) QM_TRY_VOID(create_dir_all(parent));
    if (::mkdir(p.c_str(), 0777) == 0) return {};
    const int code = errno;
    if (code == EEXIST && path_is_dir(p)) return {};
    return unwritable_file_error(p, Error::os(code));
}

Result<bool> create_dir_exclusive(const fs::path& p) {
    if (::mkdir(p.c_str(), 0777) == 0) return true;
    if (errno == EEXIST) return false;
    return Error::last_os();
}

Status remove_file(const fs::path& p) {
    if (::unlink(p.c_str()) != 0) return Error::last_os();
    return {};
}

Status remove_dir_all(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
    if (ec) return Error::os(ec.value());
    return {};
}

Status rename_path(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return Error::last_os();
    return {};
}

bool path_exists(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

bool path_is_dir(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<fs::path> current_exe_path() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return p;
}

std::optional<std::string> env_var(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

}  // namespace qm
