#include "fakes/fake_nvapi_dll.hpp"

#include <windows.h>

#include "core/fs.hpp"
#include "core/text.hpp"

namespace qm::test {

Result<std::filesystem::path> fake_nvapi_dll_path() {
    auto exe = current_exe_path();
    if (!exe) return Error("cannot tell where the test binary is");
    return exe->parent_path() / path_from_utf8("nvapi64.dll");
}

FakeNvapiInSystemFolder::FakeNvapiInSystemFolder() {
    auto fake = fake_nvapi_dll_path();
    if (!fake) {
        status_ = fake.error();
        return;
    }
    wchar_t dir[MAX_PATH];
    UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        status_ = Error::last_os().context("finding the system folder");
        return;
    }
    target_ = std::filesystem::path(std::wstring(dir, n)) / L"nvapi64.dll";
    auto fake_bytes = read_file(*fake);
    if (!fake_bytes) {
        status_ = add_path_context(std::move(fake_bytes), "reading {}", *fake).error();
        return;
    }
    if (path_exists(target_)) {
        // Only a copy of the fake left behind by an interrupted run may be replaced.
        auto there = read_file(target_);
        if (!there || *there != *fake_bytes) {
            skip_ = "another nvapi64.dll is installed in " + path_display(target_.parent_path());
            return;
        }
    }
    status_ = add_path_context(copy_file_atomic(*fake, target_), "copying {}", *fake);
    placed_ = status_.ok();
}

FakeNvapiInSystemFolder::~FakeNvapiInSystemFolder() {
    if (!placed_) return;
    // The program keeps the driver library loaded for good; the test lets go of it so the
    // file can be removed.
    for (int i = 0; i < 64; ++i) {
        HMODULE loaded = GetModuleHandleW(L"nvapi64.dll");
        if (!loaded || !FreeLibrary(loaded)) break;
    }
    (void)remove_file(target_);
}

}  // namespace qm::test
