#include "platform/file_batch.hpp"

#include <windows.h>

#include <string>
#include <vector>

#include "core/fs.hpp"
#include "core/handle.hpp"
#include "core/parallel.hpp"
#include "platform/staged_files.hpp"

namespace qm {

namespace fs = std::filesystem;

namespace {

// Flushing is a wait on the disk per file; several at once let the disk take them together.
// Measured under Wine, four threads beat one and eight. Files opened write-through came out as
// fast as no flush at all (Wine doesn't write them through), and a flush of their folder makes
// no promise for the files in it.
constexpr size_t kFlushThreads = 4;
constexpr size_t kFilesPerThread = 16;

Result<UniqueFile> open_source(const fs::path& from) {
    UniqueFile in(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in) return unreadable_file_error(from, Error::last_os());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(in.get(), &info)) return Error::last_os();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return unreadable_file_error(from, Error::os(ERROR_ACCESS_DENIED));
    return in;
}

Status copy_bytes(HANDLE in, HANDLE out) {
    // One buffer a thread, not 64 KB zeroed for every file.
    thread_local std::string buf(65536, '\0');
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) return Error::last_os();
        if (got == 0) return {};
        QM_TRY_VOID(write_all(out, std::string_view(buf.data(), got)));
    }
}

// Creates `to` (which must not exist) and fills it from `from`; the handle stays open for the
// flush. On failure the file goes again.
Result<UniqueFile> create_copy(const fs::path& from, const fs::path& to) {
    UniqueFile in = QM_TRY(open_source(from));
    UniqueFile out(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return Error::last_os();
    if (Status s = copy_bytes(in.get(), out.get()); !s) {
        out.reset();
        DeleteFileW(to.c_str());
        return std::move(s).error();
    }
    return out;
}

// A staged copy and its file, open for the flush.
struct StagedCopy {
    Staged staged;
    UniqueFile file;
};

// Stages one copy: a temporary file beside the final target of `to`, filled from `from`.
Result<StagedCopy> stage_one(const FileCopy& c) {
    fs::path target = QM_TRY(write_target(c.to));
    // Found now, before anything moved: a folder can't be replaced by a file, nor can a
    // read-only file be replaced at all.
    const DWORD attrs = GetFileAttributesW(target.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return unwritable_file_error(target, Error::os(ERROR_ACCESS_DENIED));
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path temp = atomic_temp_path(target);
        auto out = create_copy(c.from, temp);
        if (!out) {
            if (out.error().os_code() == static_cast<int>(ERROR_FILE_EXISTS)) continue;
            return std::move(out).error();
        }
        return StagedCopy{Staged{std::move(temp), std::move(target)}, std::move(*out)};
    }
    return Error::os(ERROR_FILE_EXISTS);
}

}  // namespace

struct FileBatch::Impl {
    // Kept open until the flush: flushing a handle is the only way to make its file durable
    // without administrator rights, and handles are plentiful.
    std::vector<UniqueFile> written;
    std::vector<Staged> staged;
    size_t placed = 0;

    ~Impl() {
        written.clear();
        for (size_t i = placed; i < staged.size(); ++i) remove_staged(staged[i]);
    }
};

FileBatch::FileBatch() : impl_(std::make_unique<Impl>()) {}

FileBatch::~FileBatch() = default;

Status FileBatch::copy_files(const std::vector<FileCopy>& copies, size_t& failed) {
    Impl& b = *impl_;
    const size_t first = b.written.size();
    b.written.resize(first + copies.size());
    Status s = for_each_index_until_failure(
        copies.size(), copy_threads(copies.size()),
        [&](size_t i) -> Status {
            b.written[first + i] = QM_TRY(create_copy(copies[i].from, copies[i].to));
            return {};
        },
        failed);
    // What was written before a failure is flushed too when the caller flushes.
    if (!s) b.written.resize(first + failed);
    return s;
}

Status FileBatch::stage_copies(const std::vector<FileCopy>& copies, size_t& failed) {
    Impl& b = *impl_;
    const size_t first = b.staged.size(), first_written = b.written.size();
    // Each copy has its place, so they are staged in list order whichever thread makes them.
    b.staged.resize(first + copies.size());
    b.written.resize(first_written + copies.size());
    Status s = for_each_index_until_failure(
        copies.size(), copy_threads(copies.size()),
        [&](size_t i) -> Status {
            StagedCopy c = QM_TRY(stage_one(copies[i]));
            b.written[first_written + i] = std::move(c.file);
            b.staged[first + i] = std::move(c.staged);
            return {};
        },
        failed);
    if (!s) {
        // None of this call's copies is kept: a later one may have been made before the failure was seen.
        b.written.resize(first_written);
        for (size_t i = first; i < b.staged.size(); ++i) remove_staged(b.staged[i]);
        b.staged.resize(first);
    }
    return s;
}

void FileBatch::stage_folder(const fs::path& temp, const fs::path& target) {
    impl_->staged.push_back({temp, target, true});
}

Status FileBatch::flush() {
    std::vector<UniqueFile>& files = impl_->written;
    size_t failed = 0;
    Status s = for_each_index_until_failure(
        files.size(), threads_for(files.size(), kFlushThreads, kFilesPerThread),
        [&](size_t i) -> Status {
            if (files[i] && !FlushFileBuffers(files[i].get())) return Error::last_os();
            return {};
        },
        failed);
    files.clear();
    return s;
}

Status FileBatch::replace_staged(size_t& placed) {
    Impl& b = *impl_;
    b.written.clear();
    for (; b.placed < b.staged.size(); ++b.placed) {
        placed = b.placed;
        const Staged& s = b.staged[b.placed];
        // A folder goes where nothing is (replacing is for files only).
        const DWORD flags = s.folder ? MOVEFILE_WRITE_THROUGH : MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
        if (!MoveFileExW(s.temp.c_str(), s.target.c_str(), flags))
            return s.folder ? Error::last_os() : unwritable_file_error(s.target, Error::last_os());
    }
    placed = b.placed;
    return {};
}

}  // namespace qm
