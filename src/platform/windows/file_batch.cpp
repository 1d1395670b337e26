#include "platform/file_batch.hpp"

#include <windows.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/fs.hpp"
#include "core/handle.hpp"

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
    std::string buf(65536, '\0');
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

struct Staged {
    fs::path temp;
    fs::path target;  // the final file, links resolved
};

}  // namespace

struct FileBatch::Impl {
    // Kept open until the flush: flushing a handle is the only way to make its file durable
    // without administrator rights, and handles are plentiful.
    std::vector<UniqueFile> written;
    std::vector<Staged> staged;
    size_t placed = 0;

    ~Impl() {
        written.clear();
        for (size_t i = placed; i < staged.size(); ++i) DeleteFileW(staged[i].temp.c_str());
    }
};

FileBatch::FileBatch() : impl_(std::make_unique<Impl>()) {}

FileBatch::~FileBatch() = default;

Status FileBatch::copy_file(const fs::path& from, const fs::path& to) {
    impl_->written.push_back(QM_TRY(create_copy(from, to)));
    return {};
}

Status FileBatch::stage_copy(const fs::path& from, const fs::path& to) {
    const fs::path target = QM_TRY(write_target(to));
    // Found now, before anything moved: a folder can't be replaced by a file, nor can a
    // read-only file be replaced at all.
    const DWORD attrs = GetFileAttributesW(target.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return Error::os(ERROR_ACCESS_DENIED);
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path temp = atomic_temp_path(target);
        auto out = create_copy(from, temp);
        if (!out) {
            if (out.error().os_code() == static_cast<int>(ERROR_FILE_EXISTS)) continue;
            return std::move(out).error();
        }
        impl_->written.push_back(std::move(*out));
        impl_->staged.push_back({std::move(temp), target});
        return {};
    }
    return Error::os(ERROR_FILE_EXISTS);
}

Status FileBatch::flush() {
    std::vector<UniqueFile>& files = impl_->written;
    const size_t threads = std::min(kFlushThreads, files.size() / kFilesPerThread + 1);
    std::vector<DWORD> failed(threads, ERROR_SUCCESS);
    auto flush_share = [&](size_t t) {
        for (size_t i = t; i < files.size(); i += threads)
            if (!FlushFileBuffers(files[i].get()) && failed[t] == ERROR_SUCCESS) failed[t] = GetLastError();
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(flush_share, t);
        } catch (const std::system_error&) {
            flush_share(t);  // no thread to spare: this one does that share too
        }
    }
    flush_share(0);
    for (auto& h : helpers) h.join();
    files.clear();
    for (DWORD code : failed)
        if (code != ERROR_SUCCESS) return Error::os(static_cast<int>(code));
    return {};
}

Status FileBatch::replace_staged(size_t& placed) {
    Impl& b = *impl_;
    b.written.clear();
    for (; b.placed < b.staged.size(); ++b.placed) {
        placed = b.placed;
        const Staged& s = b.staged[b.placed];
        if (!MoveFileExW(s.temp.c_str(), s.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return Error::last_os();
    }
    placed = b.placed;
    return {};
}

}  // namespace qm
