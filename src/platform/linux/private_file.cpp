/*
 * Writes small files only the user can read, such as a key, into a folder only the user can enter.
 * The bytes go to a randomly named temporary file beside the target and are synced. Then they
 * either replace the target by rename, or take its name by link only when it doesn't exist yet.
 */
#include "platform/private_file.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "core/fs.hpp"
#include "core/handle.hpp"
#include "platform/linux/paths.hpp"

namespace qm {

std::optional<std::filesystem::path> user_data_dir() { return xdg_data_home(); }

namespace {

// The folder itself is made 0700; one that exists is narrowed to 0700 when it is the user's.
Status make_private_dir(const std::filesystem::path& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0) {
        // A missing parent is made first, then the folder is tried once more.
        if (errno == ENOENT) {
            QM_TRY_VOID(create_dir_all(dir.parent_path()));
            if (::mkdir(dir.c_str(), 0700) == 0) return {};
        }
        if (errno != EEXIST) return Error::last_os();
        struct stat st {};
        if (::lstat(dir.c_str(), &st) != 0) return Error::last_os();
        if (!S_ISDIR(st.st_mode)) return Error(fmt::format("{} is not a folder", path_display(dir)));
        // A folder owned by another user is left as it is.
        if (st.st_uid == ::getuid() && (st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return Error::last_os();
    }
    return {};
}

}  // namespace

Result<bool> create_private_file(const std::filesystem::path& p, std::string_view bytes, bool replace) {
    const std::filesystem::path dir = p.parent_path();
    QM_TRY_VOID(make_private_dir(dir));
    std::filesystem::path tmp;
    UniqueFd file;
    // O_EXCL never reuses an existing name; after 16 taken names the last EEXIST is returned
    // below.
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        tmp = dir / fmt::format(".{}.{:08x}.tmp", p.filename().native(), randombytes_random());
        file.reset(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!file && errno != EEXIST) return Error::last_os();
    }
    if (!file) return Error::last_os();
    Status written = write_all(file.get(), bytes);
    if (written.ok() && ::fsync(file.get()) != 0) written = Error::last_os();
    if (!file.close() && written.ok()) written = Error::last_os();
    // True when these bytes are at p now, false when p already existed and was kept; the temporary
    // name is removed in every case once the file was made.
    Result<bool> out = true;
    if (!written.ok()) {
        out = std::move(written.error());
    } else if (replace) {
        if (::rename(tmp.c_str(), p.c_str()) != 0) out = Error::last_os();
    } else if (::link(tmp.c_str(), p.c_str()) != 0) {
        // Another process made it first: theirs stays.
        if (errno == EEXIST) out = false;
        else out = Error::last_os();
    }
    ::unlink(tmp.c_str());
    return out;
}

}  // namespace qm
