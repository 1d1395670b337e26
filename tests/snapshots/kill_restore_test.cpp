// A restore killed at any of its renames: every file stays whole, and the next start puts each
// original back. The restore runs in a second run of this test program, which kills itself
// (as kill -9 or the end of the session would) at the rename asked for.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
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
// with nothing of the restore's left. Files an editor wrote between the kill and the start (one
// in place to a new size, one in place to the same size, one through a file of its own renamed
// over it) keep what they hold, and the clean-up names those the restore had put in place. A
// file the restore put in place that can't be replaced at the start (held by a program) keeps
// the snapshot's bytes and its original, which the clean-up names and a later start puts back.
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
    // Where the restore had put the file in place (its final path) when killed at `move`, if it had.
    auto put_in_place_before = [&](const std::string& name, size_t move) -> std::optional<fs::path> {
        for (const auto& [m, target] : moved)
            if (target.filename() == path_from_utf8(name) && m < move) return target;
        return std::nullopt;
    };

    // As an editor saves: the same file, new bytes; or a file of its own renamed over it.
    auto write_in_place = [](const fs::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    };
    auto write_and_rename = [](const fs::path& p, const std::string& bytes) {
        const fs::path saved = p.parent_path() / "editor.save";
        std::ofstream(saved, std::ios::binary | std::ios::trunc) << bytes;
        fs::rename(saved, p);
    };
    const std::map<std::string, std::string> edits = {
        {"a.cfg", "a.cfg edited after the kill"}, {"z.cfg", "SNAP z.cfg"}, {long_name, "saved over after the kill"}};
    enum class Meanwhile { nothing, edited, held };
    for (const Meanwhile meanwhile : {Meanwhile::nothing, Meanwhile::edited, Meanwhile::held}) {
        for (const auto& [move, aside] : renames) {
            // A file is held only once the restore put it in place: it is the one that can't go back.
            if (meanwhile == Meanwhile::held && !put_in_place_before("a.cfg", move)) continue;
            SCOPED_TRACE(fmt::format("killed at move {}{}{}", move, aside ? ", its original set aside" : "",
                                     meanwhile == Meanwhile::edited ? ", then files edited"
                                     : meanwhile == Meanwhile::held ? ", then a.cfg held"
                                                                    : ""));
            const auto run = test::run_program(
                *current_exe_path(), {"--gtest_filter=KilledRestore.*", "--gtest_also_run_disabled_tests"},
                {{"QM_TEST_STEAM", path_display(steam)}, {"QM_TEST_SNAPSHOT", snap.id},
                 {"QM_TEST_KILL", fmt::format("{} {}", move, aside ? 1 : 0)}});
            ASSERT_EQ(run.exit_code, kKilledCode) << run.out << run.err;
            // Whole: each file, and each copy the restore made, holds one of the files' bytes in full.
            for (const auto& [rel, bytes] : state()) EXPECT_TRUE(whole.contains(bytes)) << rel << ": " << bytes;

            auto expected = before;
            std::vector<std::string> written_since;
            if (meanwhile == Meanwhile::edited) {
                for (const auto& [name, bytes] : edits) {
                    (name == long_name ? write_and_rename : write_in_place)(cfg(3) / name, bytes);
                    expected[path_display(fs::path("local") / "cfg" / name)] = bytes;
                    if (auto target = put_in_place_before(name, move)) written_since.push_back(path_display(*target));
                }
            }
            std::optional<test::Unreplaceable> hold;
            if (meanwhile == Meanwhile::held) {
                hold.emplace(cfg(3) / "a.cfg");
                if (!hold->ok()) GTEST_SKIP() << "no file can be held from replacing here";
                // The start puts back all but a.cfg, which keeps the snapshot's bytes, and keeps
                // bob's a.cfg where the restore set it aside, with its record.
                const std::vector<std::string> notes = remove_restore_leftovers(steam, {game});
                auto now = state();
                EXPECT_EQ(now[path_display(fs::path("local") / "cfg" / "a.cfg")], "snap a.cfg");
                std::vector<std::string> kept;
                for (const auto& [rel, bytes] : now)
                    if (!before.contains(rel)) kept.push_back(rel);
                ASSERT_EQ(kept.size(), 1u);
                EXPECT_EQ(now[kept[0]], "bob a.cfg");
                now.erase(kept[0]);
                now[path_display(fs::path("local") / "cfg" / "a.cfg")] = "bob a.cfg";
                EXPECT_EQ(now, before);
                ASSERT_EQ(notes.size(), 1u);
                const fs::path a = *put_in_place_before("a.cfg", move);
                const fs::path original = a.parent_path() / path_from_utf8(kept[0]).lexically_relative(fs::path("local") / "cfg");
                EXPECT_TRUE(notes[0].starts_with("An interrupted restore could not put back 1 original yet: " +
                                                 path_display(a) + " (its original kept at " + path_display(original) +
                                                 "; "))
                    << notes[0];
                EXPECT_TRUE(notes[0].ends_with("; the next start puts it back once the file can be replaced")) << notes[0];
                EXPECT_FALSE(fs::is_empty(restore_records_dir()));
                hold->release();
            }
            const std::vector<std::string> notes = remove_restore_leftovers(steam, {game});
            EXPECT_EQ(state(), expected);
            if (written_since.empty()) {
                EXPECT_EQ(notes, std::vector<std::string>());
            } else {
                ASSERT_EQ(notes.size(), 1u);
                EXPECT_TRUE(notes[0].starts_with(fmt::format("An interrupted restore was undone; {}",
                                                             written_since.size() == 1
                                                                 ? "1 file written after it keeps what it holds now: "
                                                                 : fmt::format("{} files written after it keep what "
                                                                               "they hold now: ",
                                                                               written_since.size()))))
                    << notes[0];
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
