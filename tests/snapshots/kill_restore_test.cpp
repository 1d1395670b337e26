// A restore killed at any of its renames: every file stays whole, and the next start puts each
// original back. The restore runs in a second run of this test program, which kills itself
// (as kill -9 or the end of the session would) at the rename asked for.
#include <gtest/gtest.h>

#include <set>

#include <fmt/format.h>

#include "snapshots/fixture.hpp"
#include "support/run_program.hpp"
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace qm {
namespace {

using test::SnapshotStoreTest;
namespace fs = std::filesystem;

constexpr int kKilledCode = 137;  // as the shell reports a kill -9

[[noreturn]] void kill_this_process() {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), kKilledCode);
#else
    ::kill(::getpid(), SIGKILL);
#endif
    std::abort();
}

const GameDef kGame{"cs2", "Counter-Strike 2", 730, {"local/cfg"}, "cs2.exe"};

// The second run: restores the snapshot QM_TEST_SNAPSHOT of the Steam folder QM_TEST_STEAM
// into account 3, killed at the rename QM_TEST_KILL ("<move> <original aside 0|1>").
TEST(KilledRestore, DISABLED_RunUntilKilled) {
    const auto steam = env_var("QM_TEST_STEAM"), id = env_var("QM_TEST_SNAPSHOT"), at = env_var("QM_TEST_KILL");
    if (!steam || !id || !at) GTEST_SKIP() << "only run by the test that kills it";
    size_t move = 0;
    int aside = 0;
    ASSERT_EQ(std::sscanf(at->c_str(), "%zu %d", &move, &aside), 2);
    const auto snapshot = find_snapshot("cs2", *id);
    ASSERT_TRUE(snapshot);
    test::MoveHook kill([&](size_t m, const fs::path&, bool original_aside) -> Status {
        if (m == move && original_aside == (aside != 0)) kill_this_process();
        return {};
    });
    (void)restore_snapshot(path_from_utf8(*steam), kGame, *snapshot, SteamAccount{std::nullopt, std::nullopt, 3},
                           [](std::string_view) { return false; });
}

// Every rename of the restore in turn, the account linking a file and a folder elsewhere and
// lacking a folder the snapshot holds. After the kill each file holds one whole version; after
// the next start's clean-up the account and the folders it links to are as they were, links
// and all, with nothing of the restore's left.
TEST_F(SnapshotStoreTest, ARestoreKilledAtAnyRenameIsUndoneAtTheNextStart) {
    const fs::path dots = tmp / "dots";
    for (const char* f : {"a.cfg", "linked.cfg", "z.cfg", "sub/s.cfg", "new/deeper/n.cfg"})
        put(2, f, std::string("snap ") + path_display(fs::path(f).filename()));
    auto snap = make(alice, "snap", false);
    tick();
    for (const char* f : {"a.cfg", "z.cfg", "own.cfg"}) put(3, f, std::string("bob ") + f);
    tmp.write("dots/linked.cfg", "bob linked.cfg");
    tmp.write("dots/dir/s.cfg", "bob s.cfg");
    if (!test::link_to(cfg(3) / "linked.cfg", dots / "linked.cfg")) GTEST_SKIP() << "no links here";
    ASSERT_TRUE(test::link_to(cfg(3) / "sub", dots / "dir"));
    auto state = [&] {
        auto all = test::files_below(account_dir(3));
        for (auto& [rel, bytes] : test::files_below(dots)) all["dots/" + rel] = bytes;
        return all;
    };
    const auto before = state();
    std::set<std::string> whole;
    for (const char* name : {"a.cfg", "linked.cfg", "z.cfg", "s.cfg", "n.cfg", "own.cfg"})
        for (const char* whose : {"bob ", "snap "}) whole.insert(whose + std::string(name));

    // The renames, as the restore makes them.
    std::vector<std::pair<size_t, bool>> renames;
    {
        test::MoveHook note([&](size_t move, const fs::path&, bool aside) { return renames.emplace_back(move, aside), Status(); });
        ASSERT_TRUE(restore_snapshot(steam, game, snap, bob, no_game, clock));
    }
    ASSERT_GE(renames.size(), 5u);  // the folder bob lacks, whole, then the four files
    fs::remove_all(account_dir(3) / "local" / "cfg" / "new");
    for (const char* f : {"a.cfg", "z.cfg"}) put(3, f, std::string("bob ") + f);
    tmp.write("dots/linked.cfg", "bob linked.cfg");
    tmp.write("dots/dir/s.cfg", "bob s.cfg");
    ASSERT_EQ(state(), before);

    for (const auto& [move, aside] : renames) {
        SCOPED_TRACE(fmt::format("killed at move {}{}", move, aside ? ", its original set aside" : ""));
        const auto run = test::run_program(
            *current_exe_path(), {"--gtest_filter=KilledRestore.*", "--gtest_also_run_disabled_tests"},
            {{"QM_TEST_STEAM", path_display(steam)}, {"QM_TEST_SNAPSHOT", snap.id},
             {"QM_TEST_KILL", fmt::format("{} {}", move, aside ? 1 : 0)}});
        ASSERT_EQ(run.exit_code, kKilledCode) << run.out << run.err;
        // Whole: each file, and each copy the restore made, holds one of the files' bytes in full.
        for (const auto& [rel, bytes] : state()) EXPECT_TRUE(whole.contains(bytes)) << rel << ": " << bytes;

        remove_restore_leftovers(steam, {game});
        EXPECT_EQ(state(), before);
#ifndef _WIN32
        EXPECT_TRUE(fs::is_symlink(cfg(3) / "linked.cfg"));
        EXPECT_TRUE(fs::is_symlink(cfg(3) / "sub"));
#endif
        test::expect_no_temp_files(account_dir(3));
        test::expect_no_temp_files(dots);
        EXPECT_TRUE(fs::is_empty(restore_records_dir()));
    }
}

}  // namespace
}  // namespace qm
