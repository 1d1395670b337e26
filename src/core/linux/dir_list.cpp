/*
 * Lists a folder's entries on Linux, without "." and "..", each with its kind and, when asked, its
 * size. A failed stat of one entry is kept on that entry, and a failed read of the listing ends it
 * with one entry that carries only the error.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/dir_list.hpp"
#include "core/handle.hpp"

namespace qm::dirs {
namespace {

// Kinds come from an lstat mode, so a link is reported as a link, never as what it points to.
EntryKind kind_of(mode_t m) {
    if (S_ISLNK(m)) return EntryKind::link;
    if (S_ISDIR(m)) return EntryKind::dir;
    if (S_ISREG(m)) return EntryKind::file;
    return EntryKind::other;
}

}  // namespace

Result<std::vector<DirEntry>> list_dir(const fs::path& dir, bool with_sizes) {
    UniqueDir listing(::opendir(dir.c_str()));
    if (!listing) return Error::last_os();
    DIR* const d = listing.get();
    std::vector<DirEntry> out;
    int fd = ::dirfd(d);
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno, cleared first,
        // tells them apart.
        errno = 0;
        dirent* e = ::readdir(d);
        if (!e) {
            if (errno != 0) out.push_back(DirEntry{{}, EntryKind::other, 0, Error::last_os()});
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        DirEntry entry;
        entry.name = fs::path(e->d_name);
        // The listing's own type field saves a status query where the file system fills it.
        if (!with_sizes && e->d_type != DT_UNKNOWN) {
            entry.kind = e->d_type == DT_LNK   ? EntryKind::link
                         : e->d_type == DT_DIR ? EntryKind::dir
                         : e->d_type == DT_REG ? EntryKind::file
                                               : EntryKind::other;
            out.push_back(std::move(entry));
            continue;
        }
        struct stat st {};
        // Looked up relative to the opened folder's descriptor and without following links, so a
        // link gives its own kind and size.
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            entry.error = Error::last_os();
        } else {
            entry.kind = kind_of(st.st_mode);
            entry.size = static_cast<uint64_t>(st.st_size);
        }
        out.push_back(std::move(entry));
    }
    return out;
}

void find_hidden_links(const fs::path&, std::vector<DirEntry>&) {}

bool is_regular_file(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace qm::dirs
