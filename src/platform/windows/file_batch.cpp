#include "platform/file_batch.hpp"

#include <windows.h>

#include <string>
#include <vector>

namespace qm {

struct FileBatch::Impl {
    // Kept open until the flush: flushing a handle is the only way to make its file durable
    // without administrator rights, and handles are plentiful.
    std::vector<HANDLE> written;
};

FileBatch::FileBatch() : impl_(std::make_unique<Impl>()) {}

FileBatch::~FileBatch() {
    for (HANDLE h : impl_->written) CloseHandle(h);
}

Status FileBatch::copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) return Error::last_os();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(in, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Error e = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Error::os(ERROR_ACCESS_DENIED) : Error::last_os();
        CloseHandle(in);
        return e;
    }
    HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        Error e = Error::last_os();
        CloseHandle(in);
        return e;
    }
    std::string buf(65536, '\0');
    Status s;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) {
            s = Error::last_os();
            break;
        }
        if (got == 0) break;
        DWORD put = 0;
        if (!WriteFile(out, buf.data(), got, &put, nullptr) || put != got) {
            s = Error::last_os();
            break;
        }
    }
    CloseHandle(in);
    if (!s) {
        CloseHandle(out);
        DeleteFileW(to.c_str());
        return s;
    }
    impl_->written.push_back(out);
    return {};
}

Status FileBatch::flush() {
    Status s;
    for (HANDLE h : impl_->written) {
        if (s && !FlushFileBuffers(h)) s = Error::last_os();
        CloseHandle(h);
    }
    impl_->written.clear();
    return s;
}

}  // namespace qm
