// Windows side of the error and file helpers: Win32 calls, so that errors carry
// GetLastError codes and the system's own messages.
#include <windows.h>

#include <optional>
#include <random>

#include "core/error.hpp"
#include "core/fs.hpp"
#include "core/handle.hpp"
#include "core/text.hpp"

namespace qm {

Error Error::os(int code) {
    wchar_t* buf = nullptr;
    DWORD n = 0;
    // WinHTTP's codes (12000-12200) have their texts in winhttp.dll, not in the system table.
    if (code >= 12000 && code <= 12200) {
        if (HMODULE winhttp = GetModuleHandleW(L"winhttp.dll"))
            n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                               winhttp, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    }
    if (!n)
        n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string msg;
    if (n && buf) {
        const UniqueLocal<wchar_t> owned(buf);
        msg = wide_to_utf8(std::wstring_view(buf, n));
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == '\r' || msg.back() == ' ')) msg.pop_back();
    } else {
        msg = fmt::format("Unknown error {}", code);
    }
    Error e(fmt::format("{} (os error {})", msg, code));
    e.os_code_ = code;
    return e;
}

Error Error::last_os() { return os(static_cast<int>(GetLastError())); }

bool Error::is_not_found() const {
    return os_code_ && (*os_code_ == ERROR_FILE_NOT_FOUND || *os_code_ == ERROR_PATH_NOT_FOUND);
}

std::string path_display(const std::filesystem::path& p) { return wide_to_utf8(p.native()); }

std::filesystem::path path_from_utf8(std::string_view utf8) { return std::filesystem::path(utf8_to_wide(utf8)); }

namespace {

// A device's name ("aux.txt" is the AUX port) or a pipe opens too, and a read of it may wait
// for good: only a file on a disk is read.
Status refuse_non_file(HANDLE h) {
    switch (GetFileType(h)) {
    case FILE_TYPE_DISK: return {};
    case FILE_TYPE_PIPE: return not_a_file_error("a named pipe");
    default: return not_a_file_error("a device");
    }
}

}  // namespace

Result<std::string> read_file(const fs::path& p, uint64_t max_size) {
    const UniqueFile file(CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return unreadable_file_error(p, Error::last_os());
    const HANDLE h = file.get();
    QM_TRY_VOID(refuse_non_file(h));
    std::string out;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0) {
        if (static_cast<uint64_t>(size.QuadPart) > max_size) return file_too_large(max_size);
        out.reserve(static_cast<size_t>(size.QuadPart));
    }
    char buf[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) return Error::last_os();
        if (got == 0) break;
        if (got > max_size - out.size()) return file_too_large(max_size);
        out.append(buf, got);
    }
    return out;
}

namespace {

// Symbolic links, junctions and the like: reparse tags with the name-surrogate bit.
constexpr DWORD kNameSurrogate = 0x20000000;

bool is_link(const fs::path& p) {
    // The attributes are the entry's own, the link's: most entries are no reparse point at all,
    // which they tell at a tenth of what the listing below takes (for its tag) under Wine.
    const DWORD attrs = GetFileAttributesW(p.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    WIN32_FIND_DATAW fd;
    if (!UniqueFind(FindFirstFileExW(p.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0))) return false;
    return (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && (fd.dwReserved0 & kNameSurrogate);
}

// "\\?\C:\x" as "C:\x" and "\\?\UNC\server\share" as "\\server\share", as users read paths.
std::wstring without_long_prefix(std::wstring s) {
    if (s.starts_with(L"\\\\?\\UNC\\")) return L"\\" + s.substr(7);
    if (s.starts_with(L"\\\\?\\")) return s.substr(4);
    return s;
}

// Creates a temporary file beside `p` (beside its final target when `p` is a link), has
// `fill` write it, flushes it and moves it over that file. On failure the old file stays
// as it was and the temporary file goes.
template <class Fill>
Status replace_file(const fs::path& link, Fill fill) {
    const fs::path p = QM_TRY(write_target(link));
    // In the user's words, and saying so when a link leads where nothing can be written.
    auto failed = [&](Error cause) {
        Error e = unwritable_file_error(p, std::move(cause));
        return p == link ? e : link_target_error(p, std::move(e));
    };
    fs::path tmp;
    UniqueFile file;
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        tmp = atomic_temp_path(p);
        file.reset(CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file && GetLastError() != ERROR_FILE_EXISTS) return failed(Error::last_os());
    }
    if (!file) return Error::os(ERROR_FILE_EXISTS);
    Status s = fill(file.get());
    if (s && !FlushFileBuffers(file.get())) s = Error::last_os();
    file.reset();
    if (s && !MoveFileExW(tmp.c_str(), p.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        s = Error::last_os();
    if (!s) {
        DeleteFileW(tmp.c_str());
        return failed(std::move(s).error());
    }
    return s;
}

}  // namespace

Result<fs::path> write_target(const fs::path& p) {
    const bool link = is_link(p);
    // The system follows the whole chain when it opens the file. Wine shows the host's
    // symbolic links as plain files, but still names the final file here, so those stay too.
    UniqueFile file(CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const HANDLE h = file.get();
    if (!file) {
        DWORD code = GetLastError();
        // Nothing there yet, or unreadable: the write itself reports that.
        if (!link) return p;
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return Error("it is a link to something that does not exist");
        if (code == ERROR_CANT_RESOLVE_FILENAME) return Error("it is a link, and its chain of links loops or runs too deep");
        return Error::os(static_cast<int>(code));
    }
    std::wstring buf(512, L'\0');
    // (Not GetFileInformationByHandle: Wine asks for the volume's serial number there, which
    // took milliseconds a file.)
    FILE_BASIC_INFO info{};
    std::optional<Error> bad;
    if (!GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info)) bad = Error::last_os();
    while (!bad) {
        DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
        if (n == 0) {
            bad = Error::last_os();
        } else if (n < buf.size()) {
            buf.resize(n);
            break;
        } else {
            buf.resize(n + 1);
        }
    }
    file.reset();
    // A plain file whose final name the system can't give (some network drives) is written
    // where it is; a folder as before, where the move over it fails.
    if (bad) return link ? Result<fs::path>(std::move(*bad)) : Result<fs::path>(p);
    fs::path target(without_long_prefix(std::move(buf)));
    if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!link) return p;
        return Error(fmt::format("it is a link to the folder {}", path_display(target)));
    }
    return target;
}

Error unreadable_file_error(const fs::path& p, Error cause) {
    if (is_link(p)) {
        // The writer follows the same chain and says where it ends.
        Result<fs::path> target = write_target(p);
        return target ? std::move(cause) : std::move(target).error();
    }
    // Opening a folder as a file is refused as access denied; Wine shows a host's link to a
    // folder as the folder itself.
    if (path_is_dir(p)) return folder_not_file_error();
    return cause;
}

Error unwritable_file_error(const fs::path& p, Error cause) {
    if (path_is_dir(p)) return folder_not_file_error();
    const auto code = static_cast<DWORD>(cause.os_code().value_or(0));
    const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) return disk_full_error();
    if (code == ERROR_WRITE_PROTECT) return read_only_folder_error(dir);
    // A folder made where a file is, or a file in the way on the way there.
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return in_the_way_error(p);
    if (code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY) {
        if (std::optional<fs::path> file = file_in_the_way(p)) return in_the_way_error(*file);
        return cause;
    }
    const Error in_use("it is in use by another program");
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return in_use;
    if (code != ERROR_ACCESS_DENIED) return cause;
    const DWORD attrs = GetFileAttributesW(p.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY)) return Error("it is read-only");
    // A file open in another program that does not let others delete it can't be replaced
    // either; opening it for deletion meets that program's handle, where a real lack of
    // rights is refused again as access denied.
    const UniqueFile probe(CreateFileW(p.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!probe && GetLastError() == ERROR_SHARING_VIOLATION) return in_use;
    return no_permission_error(dir);
}

Status write_file_atomic(const fs::path& p, std::string_view bytes) {
    return replace_file(p, [&](HANDLE h) { return write_all(h, bytes); });
}

Status copy_file_atomic(const fs::path& from, const fs::path& to) {
    const UniqueFile source(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!source) return unreadable_file_error(from, Error::last_os());
    const HANDLE in = source.get();
    QM_TRY_VOID(refuse_non_file(in));
    return replace_file(to, [&](HANDLE out) -> Status {
        std::string buf(65536, '\0');
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(in, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr)) return Error::last_os();
            if (got == 0) return {};
            QM_TRY_VOID(write_all(out, std::string_view(buf.data(), got)));
        }
    });
}

Status create_dir_all(const fs::path& p) {
    if (p.empty() || path_is_dir(p)) return {};
    fs::path parent = p.parent_path();
    if (!parent.empty() && parent != p) QM_TRY_VOID(create_dir_all(parent));
    if (!CreateDirectoryW(p.c_str(), nullptr)) {
        DWORD code = GetLastError();
        if (code == ERROR_ALREADY_EXISTS && path_is_dir(p)) return {};
        return unwritable_file_error(p, Error::os(static_cast<int>(code)));
    }
    return {};
}

Result<bool> create_dir_exclusive(const fs::path& p) {
    if (CreateDirectoryW(p.c_str(), nullptr)) return true;
    DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS) return false;
    return Error::os(static_cast<int>(code));
}

Status remove_file(const fs::path& p) {
    if (!DeleteFileW(p.c_str())) return Error::last_os();
    return {};
}

Status remove_dir_all(const fs::path& p) {
    DWORD attrs = GetFileAttributesW(p.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return Error::last_os();
    // A link or junction is removed itself, never followed.
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
            if (!RemoveDirectoryW(p.c_str())) return Error::last_os();
        } else if (!DeleteFileW(p.c_str())) {
            return Error::last_os();
        }
        return {};
    }
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) return remove_file(p);
    WIN32_FIND_DATAW fd;
    // Closed before the folder is removed: an open listing keeps it.
    if (const UniqueFind find(FindFirstFileW((p / L"*").c_str(), &fd)); find) {
        const HANDLE h = find.get();
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            fs::path child = p / name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                SetFileAttributesW(child.c_str(), fd.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
            QM_TRY_VOID(remove_dir_all(child));
        } while (FindNextFileW(h, &fd));
    }
    if (!RemoveDirectoryW(p.c_str())) return Error::last_os();
    return {};
}

Status rename_path(const fs::path& from, const fs::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return Error::last_os();
    return {};
}

bool path_exists(const fs::path& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool path_is_dir(const fs::path& p) {
    DWORD a = GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<fs::path> current_exe_path() {
    std::wstring buf(512, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::nullopt;
        if (n < buf.size()) {
            buf.resize(n);
            return fs::path(buf);
        }
        if (buf.size() > 32768) return std::nullopt;
        buf.resize(buf.size() * 2);
    }
}

std::optional<std::string> env_var(const char* name) {
    std::wstring wname = utf8_to_wide(name);
    DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring v(n, L'\0');
    n = GetEnvironmentVariableW(wname.c_str(), v.data(), n);
    v.resize(n);
    return wide_to_utf8(v);
}

}  // namespace qm
