// A restore killed at any of its renames: every file stays whole, and the next start puts each
// original back. The restore runs in a second run of this test program, which kills itself
// (as kill -9 or the end of the session would) at the rename asked for.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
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

// Every rename of the restore in turn, the account linking a file and a folder elsewhere,
// lacking a folder the snapshot holds, and holding a file whose name is too long to stage
// beside it under its own. After the kill each file holds one whole version; after the next
// start's clean-up the account and the folders it links to are as they were, links and all,
// with nothing of the restore's left. Files an editor wrote in place between the kill and the
// start (one to a new size, one to the same size) keep what they hold, and the clean-up says so.
TEST_F(SnapshotStoreTest, ARestoreKilledAtAnyRenameIsUndoneAtTheNextStart) {
    const fs::path dots = tmp / "dots";
    const std::string long_name = std::string(240, 'l') + ".cfg";
    // (Written plainly: the atomic writer's temporary name would not fit beside the long one.)
    auto put_plainly = [&](uint32_t id, const std::string& rel, const std::string& bytes) {
        std::ofstream(cfg(id) / rel, std::ios::binary | std::ios::trunc) << bytes;
    };
    for (const std::string f : {"a.cfg", "linked.cfg", "z.cfg", "sub/s.cfg", "new/deeper/n.cfg"})
        put(2, f, "snap " + path_display(fs::path(f).filename()));
    put_plainly(2, long_name, "snap " + long_name);
    auto snap = make(alice, "snap", false);
    tick();
    for (const std::string f : {"a.cfg", "z.cfg", "own.cfg"}) put(3, f, "bob " + f);
    put_plainly(3, long_name, "bob " + long_name);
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
    for (const std::string name : {"a.cfg", "linked.cfg", "z.cfg", "s.cfg", "n.cfg", "own.cfg", long_name.c_str()})
        for (const char* whose : {"bob ", "snap "}) whole.insert(whose + name);

    // The renames, as the restore makes them, and the file each puts in place.
    std::vector<std::pair<size_t, bool>> renames;
    std::map<size_t, fs::path> moved;
    {
        test::MoveHook note([&](size_t move, const fs::path& target, bool aside) {
            moved[move] = target;
            return renames.emplace_back(move, aside), Status();
        });
        ASSERT_TRUE(restore_snapshot(steam, game, snap, bob, no_game, clock));
    }
    ASSERT_GE(renames.size(), 6u);  // the folder bob lacks, whole, then the five files
    auto reset_bob = [&] {
        fs::remove_all(account_dir(3) / "local" / "cfg" / "new");
        for (const std::string f : {"a.cfg", "z.cfg"}) put(3, f, "bob " + f);
        put_plainly(3, long_name, "bob " + long_name);
        tmp.write("dots/linked.cfg", "bob linked.cfg");
        tmp.write("dots/dir/s.cfg", "bob s.cfg");
    };
    reset_bob();
    ASSERT_EQ(state(), before);

    // As an editor saves: the same file, new bytes.
    auto write_in_place = [](const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    };
    const std::map<std::string, std::string> edits = {{"a.cfg", "a.cfg edited after the kill"},
                                                      {"z.cfg", "SNAP z.cfg"}};
    for (const bool edited : {false, true}) {
        for (const auto& [move, aside] : renames) {
            SCOPED_TRACE(fmt::format("killed at move {}{}{}", move, aside ? ", its original set aside" : "",
                                     edited ? ", then files edited in place" : ""));
            const auto run = test::run_program(
                *current_exe_path(), {"--gtest_filter=KilledRestore.*", "--gtest_also_run_disabled_tests"},
                {{"QM_TEST_STEAM", path_display(steam)}, {"QM_TEST_SNAPSHOT", snap.id},
                 {"QM_TEST_KILL", fmt::format("{} {}", move, aside ? 1 : 0)}});
            ASSERT_EQ(run.exit_code, kKilledCode) << run.out << run.err;
            // Whole: each file, and each copy the restore made, holds one of the files' bytes in full.
            for (const auto& [rel, bytes] : state()) EXPECT_TRUE(whole.contains(bytes)) << rel << ": " << bytes;

            auto expected = before;
            std::vector<std::string> written_since;
            if (edited) {
                for (const auto& [name, bytes] : edits) {
                    write_in_place(cfg(3) / name, bytes);
                    expected[path_display(fs::path("local") / "cfg" / name)] = bytes;
                    // Its own move was made before the kill: the restore's file was written over.
                    for (const auto& [m, target] : moved)
                        if (target.filename() == name && m < move)
                            written_since.push_back(path_display(target));
                }
            }
            const std::vector<std::string> notes = remove_restore_leftovers(steam, {game});
            EXPECT_EQ(state(), expected);
            if (written_since.empty()) {
                EXPECT_EQ(notes, std::vector<std::string>());
            } else {
                ASSERT_EQ(notes.size(), 1u);
                for (const std::string& p : written_since) EXPECT_NE(notes[0].find(p), std::string::npos) << notes[0];
            }
#ifndef _WIN32
            EXPECT_TRUE(fs::is_symlink(cfg(3) / "linked.cfg"));
            EXPECT_TRUE(fs::is_symlink(cfg(3) / "sub"));
#endif
            test::expect_no_temp_files(account_dir(3));
            test::expect_no_temp_files(dots);
            EXPECT_TRUE(fs::is_empty(restore_records_dir()));
            reset_bob();
        }
    }
}

}  // namespace
}  // namespace qm
