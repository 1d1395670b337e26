/*
 * Checks that check_cs2_closed refuses while a process named cs2 runs and allows again once it has
 * ended. A copy of sleep spawned under that name serves as the process.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "game_files.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace qm {
namespace {

TEST(Cs2Guard, RefusesWhileTheGameRuns) {
    // Skipped rather than failed, because a process already running under the game's name would
    // break the first expectation.
    if (is_cs2_running()) GTEST_SKIP() << "a process named like the game runs on this machine";
    EXPECT_TRUE(check_cs2_closed());

    // The game's native Linux binary is "cs2"; a copy of sleep under that name stands in.
    test::TempDir dir;
    const std::filesystem::path game = dir / "cs2";
    std::filesystem::copy_file("/bin/sleep", game);
    std::string arg0 = game.string();
    char seconds[] = "120";
    char* argv[] = {arg0.data(), seconds, nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, game.c_str(), nullptr, nullptr, argv, environ), 0);

    // The result is taken before the kill, so it judges a refusal made while the process ran. The
    // process is killed and reaped before the first ASSERT, so a failed assertion cannot leave it
    // running.
    auto refused = check_cs2_closed();
    EXPECT_TRUE(is_cs2_running());
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "CS2 is running - it rewrites its config files on exit. Close the game first.");
    EXPECT_TRUE(check_cs2_closed());
}

}  // namespace
}  // namespace qm
