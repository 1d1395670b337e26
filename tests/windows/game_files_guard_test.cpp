/*
 * Checks that check_cs2_closed refuses while any process whose image is named cs2.exe runs, and
 * passes before and after. A copy of the sleeper helper is started under that name, and its result
 * is taken before the process is killed.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "core/fs.hpp"
#include "game_files.hpp"
#include "support/temp_dir.hpp"

namespace qm {
namespace {

TEST(Cs2Guard, RefusesWhileTheGameRuns) {
    // A real process of that name would make the first check fail for reasons outside this test.
    if (is_cs2_running()) GTEST_SKIP() << "a process named like the game runs on this machine";
    EXPECT_TRUE(check_cs2_closed());

    // The test helper that only waits, started as "cs2.exe".
    test::TempDir dir;
    auto exe = current_exe_path();
    ASSERT_TRUE(exe);
    const std::filesystem::path game = dir / L"cs2.exe";
    ASSERT_TRUE(CopyFileW((exe->parent_path() / L"qm_test_sleeper.exe").c_str(), game.c_str(), FALSE));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = L"\"" + game.native() + L"\"";
    ASSERT_TRUE(CreateProcessW(game.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);

    // The result is captured before terminating, and the wait below lets the process fully exit
    // before the final check.
    auto refused = check_cs2_closed();
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "CS2 is running - it rewrites its config files on exit. Close the game first.");
    EXPECT_TRUE(check_cs2_closed());
}

}  // namespace
}  // namespace qm
