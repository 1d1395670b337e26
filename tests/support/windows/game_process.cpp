/*
 * Runs a process under a chosen file name by copying the test sleeper program into a fresh
 * temporary folder under that name and starting it, and the destructor ends it. A failed step
 * leaves pi zeroed, so started() is false and pid() is 0.
 */
#include "support/game_process.hpp"

#include <windows.h>

#include "core/fs.hpp"
#include "platform/windows/command_line.hpp"

namespace qm::test {

// A copy of the test helper that only waits stands in.
struct NamedProcess::Impl {
    TempDir dir;
    std::filesystem::path path;
    PROCESS_INFORMATION pi{};
};

NamedProcess::NamedProcess(const std::string& file_name) : impl_(std::make_unique<Impl>()) {
    impl_->path = impl_->dir / path_from_utf8(file_name);
    auto exe = current_exe_path();
    if (!exe) return;
    if (!CopyFileW((exe->parent_path() / L"qm_test_sleeper.exe").c_str(), impl_->path.c_str(), FALSE)) return;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring cmd = command_line(impl_->path, {});
    // Only the process handle is kept, for the termination below.
    if (CreateProcessW(impl_->path.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &impl_->pi))
        CloseHandle(impl_->pi.hThread);
    else
        impl_->pi = {};
}

NamedProcess::~NamedProcess() {
    if (impl_->pi.hProcess) {
        TerminateProcess(impl_->pi.hProcess, 0);
        // Waiting for the end lets Impl's TempDir, destroyed after this body, remove the copied
        // executable.
        WaitForSingleObject(impl_->pi.hProcess, 10000);
        CloseHandle(impl_->pi.hProcess);
    }
}

bool NamedProcess::started() const { return impl_->pi.hProcess != nullptr; }
std::uint32_t NamedProcess::pid() const { return impl_->pi.dwProcessId; }
const std::filesystem::path& NamedProcess::path() const { return impl_->path; }

}  // namespace qm::test
