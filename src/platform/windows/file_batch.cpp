#include "platform/file_batch.hpp"

#include <windows.h>

#include <string>
#include <vector>

#include "core/fs.hpp"
#include "core/handle.hpp"

namespace qm {

struct FileBatch::Impl {
    // Kept open until the flush: flushing a handle is the only way to make its file durable
    // without administrator rights, and handles are plentiful.
    std::vector<UniqueFile> written;
};

FileBatch::FileBatch() : impl_(std::make_unique<Impl>()) {}

FileBatch::~FileBatch() = default;

Status FileBatch::copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    UniqueFile in(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in) return unreadable_file_error(from, Error::last_os());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(in.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? unreadable_file_error(from, Error::os(ERROR_ACCESS_DENIED))
                                                                  : Error::last_os();
    UniqueFile out(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return Error::last_os();
    std::string buf(65536, '\0');
    Status s;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in.get(), buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) {
            s = Error::last_os();
            break;
        }
        if (got == 0) break;
        s = write_all(out.get(), std::string_view(buf.data(), got));
        if (!s) break;
    }
    in.reset();
    if (!s) {
        out.reset();
        DeleteFileW(to.c_str());
        return s;
    }
    impl_->written.push_back(std::move(out));
    return {};
}

Status FileBatch::flush() {
    Status s;
    for (UniqueFile& h : impl_->written) {
        if (s && !FlushFileBuffers(h.get())) s = Error::last_os();
        h.reset();
    }
    impl_->written.clear();
    return s;
}

}  // namespace qm
