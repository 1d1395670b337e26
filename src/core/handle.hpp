// Owned system handles: one type per kind, each closed exactly once on every way out.
// Kinds differ in their "no handle" value (a Win32 file handle is INVALID_HANDLE_VALUE
// when CreateFileW fails, a process or mapping handle is null), so each kind says its own.
#pragma once

#include <string_view>
#include <utility>

#include "core/error.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

namespace qm {

// Traits: `type`, `invalid()`, `valid(h)` and `close(h)`, which is true when the system
// reported no error.
template <class Traits>
class UniqueHandle {
public:
    using type = typename Traits::type;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(type h) noexcept : h_(h) {}
    UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    type get() const noexcept { return h_; }
    explicit operator bool() const noexcept { return Traits::valid(h_); }

    // Gives the handle up without closing it.
    type release() noexcept { return std::exchange(h_, Traits::invalid()); }
    // Closes the one held (if any) and holds `h`.
    void reset(type h = Traits::invalid()) noexcept {
        const type old = std::exchange(h_, h);
        if (Traits::valid(old)) Traits::close(old);
    }
    // Closes now, for callers that report a failed close (a write-back error shows there).
    // True when nothing was held; the system's error (errno, GetLastError) is left as set.
    bool close() noexcept {
        const type old = release();
        return !Traits::valid(old) || Traits::close(old);
    }

private:
    type h_ = Traits::invalid();
};

#ifdef _WIN32

namespace handle_traits {

// Handles whose failed open gives INVALID_HANDLE_VALUE (CreateFileW, CreateToolhelp32Snapshot).
struct File {
    using type = HANDLE;
    static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool valid(type h) noexcept { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    static bool close(type h) noexcept { return CloseHandle(h) != 0; }
};

// Handles whose failed open gives null (processes, threads, pipes, file mappings).
struct Object {
    using type = HANDLE;
    static type invalid() noexcept { return nullptr; }
    static bool valid(type h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static bool close(type h) noexcept { return CloseHandle(h) != 0; }
};

struct Find {
    using type = HANDLE;
    static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool valid(type h) noexcept { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    static bool close(type h) noexcept { return FindClose(h) != 0; }
};

struct RegistryKey {
    using type = HKEY;
    static type invalid() noexcept { return nullptr; }
    static bool valid(type h) noexcept { return h != nullptr; }
    static bool close(type h) noexcept { return RegCloseKey(h) == ERROR_SUCCESS; }
};

// Memory the system allocated for the caller with LocalAlloc (FormatMessageW's buffer,
// CommandLineToArgvW's array, DPAPI's output).
template <class T>
struct LocalMemory {
    using type = T*;
    static type invalid() noexcept { return nullptr; }
    static bool valid(type p) noexcept { return p != nullptr; }
    static bool close(type p) noexcept { return LocalFree(p) == nullptr; }
};

}  // namespace handle_traits

using UniqueFile = UniqueHandle<handle_traits::File>;
using UniqueObject = UniqueHandle<handle_traits::Object>;
using UniqueFind = UniqueHandle<handle_traits::Find>;
using UniqueRegKey = UniqueHandle<handle_traits::RegistryKey>;
template <class T>
using UniqueLocal = UniqueHandle<handle_traits::LocalMemory<T>>;

// Writes all of `bytes` to a file handle, in pieces WriteFile can take.
Status write_all(HANDLE h, std::string_view bytes);

#else

namespace handle_traits {

struct Fd {
    using type = int;
    static type invalid() noexcept { return -1; }
    static bool valid(type fd) noexcept { return fd >= 0; }
    static bool close(type fd) noexcept { return ::close(fd) == 0; }
};

struct Dir {
    using type = DIR*;
    static type invalid() noexcept { return nullptr; }
    static bool valid(type d) noexcept { return d != nullptr; }
    static bool close(type d) noexcept { return ::closedir(d) == 0; }
};

}  // namespace handle_traits

using UniqueFd = UniqueHandle<handle_traits::Fd>;
using UniqueDir = UniqueHandle<handle_traits::Dir>;

// Writes all of `bytes` to `fd`, again after an interrupted or short write.
Status write_all(int fd, std::string_view bytes);
// Copies what is left to read from `in` to `out`, through write_all.
Status copy_rest(int in, int out);

#endif

}  // namespace qm
