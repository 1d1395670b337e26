#include "support/game_process.hpp"

#include <windows.h>

#include <filesystem>
#include <string>

#include "core/fs.hpp"

namespace qm::test {

// The test helper that only waits, started as "cs2.exe".
struct RunningGame::Impl {
    TempDir dir;
    HANDLE process = nullptr;
};

RunningGame::RunningGame() : impl_(std::make_unique<Impl>()) {
    auto exe = current_exe_path();
    if (!exe) return;
    const std::filesystem::path game = impl_->dir / L"cs2.exe";
    if (!CopyFileW((exe->parent_path() / L"qm_test_sleeper.exe").c_str(), game.c_str(), FALSE)) return;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = L"\"" + game.native() + L"\"";
    if (!CreateProcessW(game.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
    CloseHandle(pi.hThread);
    impl_->process = pi.hProcess;
}

RunningGame::~RunningGame() {
    if (impl_->process) {
        TerminateProcess(impl_->process, 0);
        WaitForSingleObject(impl_->process, 10000);
        CloseHandle(impl_->process);
    }
}

bool RunningGame::started() const { return impl_->process != nullptr; }

}  // namespace qm::test
