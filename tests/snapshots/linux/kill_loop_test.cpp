#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "snapshots/fixture.hpp"
#include "settings/config.hpp"

namespace qm {
namespace {

using test::SnapshotStoreTest;
namespace fs = std::filesystem;

constexpr int kKills = 30;  // per operation
constexpr uint32_t kSeed = 19;
constexpr int kAccountFiles = 4;

// One generation of the source account: every file says which generation it belongs to,
// and the files differ in size.
std::string gen_bytes(uint32_t gen, int i) {
    std::string line = fmt::format("// generation {} file {}\n", gen, i);
    std::string out;
    for (int n = 0; n < 1 + i * 40; ++n) out += line;
    return out;
}
std::string gen_name(int i) { return i % 2 ? fmt::format("sub/f{}.cfg", i) : fmt::format("f{}.cfg", i); }

// Each operation runs over and over in a child process killed at a random moment. After
// every kill each listed snapshot must restore whole, and the settings must load cleanly.
class KillLoopTest : public SnapshotStoreTest {
protected:
    std::mt19937 rng{kSeed};
    uint32_t next_target = 1000;

    void write_generation(uint32_t gen) {
        for (int i = 0; i < kAccountFiles; ++i) {
            auto p = cfg(2) / gen_name(i);
            std::filesystem::create_directories(p.parent_path());
            (void)write_file_atomic(p, gen_bytes(gen, i));
        }
    }

    // Runs `op` in a loop in a child process and kills it after a random delay, `kKills` times,
    // calling `check` after each kill.
    void kill_loop(const char* what, const std::function<void()>& op, const std::function<void()>& check) {
        // One run in the test's own process sets the scale of the delays.
        auto t0 = std::chrono::steady_clock::now();
        op();
        auto once = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
        std::uniform_int_distribution<int64_t> delay(0, std::max<int64_t>(once.count(), 2000));
        for (int k = 0; k < kKills; ++k) {
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                for (;;) op();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            SCOPED_TRACE(fmt::format("{}: kill {} (seed {})", what, k + 1, kSeed));
            check();
            if (HasFatalFailure() || HasFailure()) return;
        }
    }

    // Every listed snapshot restores all its files, byte for byte, as one generation.
    void check_snapshots() {
        for (const auto& e : list_snapshots("cs2")) {
            SteamAccount fresh{std::nullopt, std::nullopt, next_target++};
            auto r = restore_snapshot(steam, game, e, fresh, no_game, clock);
            ASSERT_TRUE(r) << e.id << ": " << r.error().display();
            EXPECT_EQ(r->count, e.meta.files) << e.id;
            EXPECT_EQ(r->count, static_cast<uint64_t>(kAccountFiles)) << e.id;
            std::string first = read(cfg(fresh.account_id) / gen_name(0));
            uint32_t gen = 0;
            ASSERT_EQ(std::sscanf(first.c_str(), "// generation %u", &gen), 1) << e.id;
            for (int i = 0; i < kAccountFiles; ++i)
                EXPECT_EQ(read(cfg(fresh.account_id) / gen_name(i)), gen_bytes(gen, i)) << e.id << " " << gen_name(i);
            std::filesystem::remove_all(account_dir(fresh.account_id));
        }
    }
};

TEST_F(KillLoopTest, KilledOperationsLeaveEveryListedSnapshotWholeAndTheSettingsReadable) {
    // Settings: config.toml always loads as one of the versions written, without a notice. It
    // is the user's link into their dotfiles, so the saves write beside the link's target.
    const fs::path settings = tmp / "settings" / "config.toml";
    const fs::path dotfiles = tmp / "dotfiles";
    fs::create_directories(settings.parent_path());
    ASSERT_TRUE(save_config_to(dotfiles / "config.toml", default_config()));
    fs::create_symlink(dotfiles / "config.toml", settings);
    uint32_t saved = 0;
    kill_loop(
        "save settings",
        [&] {
            Config c = default_config();
            c.ui.account = ++saved;
            (void)save_config_to(settings, c);
        },
        [&] {
            std::string notice;
            Config c = load_config_from(settings, &notice);
            EXPECT_EQ(notice, "");
            EXPECT_TRUE(c.ui.account.has_value());
        });
    // The temporary files of the killed saves go, the settings and their link stay.
    remove_stale_temp_files(settings.parent_path(), std::chrono::seconds(0));
    auto names_in = [](const fs::path& dir) {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(dir)) out.push_back(path_display(e.path().filename()));
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(names_in(settings.parent_path()), std::vector<std::string>{"config.toml"});
    EXPECT_EQ(names_in(dotfiles), std::vector<std::string>{"config.toml"});
    EXPECT_TRUE(fs::is_symlink(settings));

    write_generation(0);
    kill_loop(
        "create with pruning", [&] { (void)create_snapshot(steam, game, alice, "auto", true); },
        [&] { check_snapshots(); });
    ASSERT_FALSE(HasFailure());

    // The next operations are checked on their own snapshots only.
    for (const auto& e : list_snapshots("cs2")) ASSERT_TRUE(delete_snapshot(e));
    auto kept = make(alice, "kept", false);
    std::uniform_int_distribution<uint32_t> gen(1, 1'000'000);
    uint32_t child_gen = gen(rng);
    kill_loop(
        "refresh",
        [&] {
            write_generation(++child_gen);
            (void)refresh_snapshot(steam, game, kept, local_now);
        },
        [&] {
            check_snapshots();
            EXPECT_TRUE(find_snapshot("cs2", kept.id)) << "the refreshed snapshot went missing";
        });
    ASSERT_FALSE(HasFailure());

    write_generation(0);
    kill_loop(
        "delete",
        [&] {
            auto made = create_snapshot(steam, game, alice, "doomed", false);
            if (made) (void)delete_snapshot(*made);
        },
        [&] { check_snapshots(); });
    ASSERT_FALSE(HasFailure());

    // Bob's first file is his link into the dotfiles: the restore writes beside its target.
    // Bob starts with the snapshot's files, so his safety snapshots are one generation too.
    // The restores alternate between two generations: a kill leaves each file whole, and the
    // next start brings all of them back to one.
    write_generation(777'777);
    auto other = make(alice, "other", false);
    ASSERT_TRUE(restore_snapshot(steam, game, kept, bob, no_game, local_now));
    ASSERT_TRUE(rename_path(cfg(bob.account_id) / gen_name(0), dotfiles / "bob.cfg"));
    fs::create_symlink(dotfiles / "bob.cfg", cfg(bob.account_id) / gen_name(0));
    uint32_t turn = 0;
    auto bobs_generation = [&](bool one) {
        std::set<uint32_t> gens;
        for (int i = 0; i < kAccountFiles; ++i) {
            const std::string bytes = read(cfg(bob.account_id) / gen_name(i));
            uint32_t g = 0;
            EXPECT_EQ(std::sscanf(bytes.c_str(), "// generation %u", &g), 1) << gen_name(i);
            EXPECT_EQ(bytes, gen_bytes(g, i)) << gen_name(i);
            gens.insert(g);
        }
        if (one) {
            EXPECT_EQ(gens.size(), 1u);
        }
    };
    kill_loop(
        "restore", [&] { (void)restore_snapshot(steam, game, turn++ % 2 ? other : kept, bob, no_game, local_now); },
        [&] {
            bobs_generation(false);
            remove_restore_leftovers(steam, {game});
            bobs_generation(true);
            EXPECT_TRUE(fs::is_symlink(cfg(bob.account_id) / gen_name(0)));
            check_snapshots();
        });
    ASSERT_FALSE(HasFailure());

    // As above, and between the kill and the next start an editor writes one of bob's files in
    // place: that file keeps the editor's text, whatever moment the kill came at; the others
    // come back to one generation.
    uint32_t edits = 0;
    kill_loop(
        "restore, then a file edited in place", [&] { (void)restore_snapshot(steam, game, turn++ % 2 ? other : kept, bob, no_game, local_now); },
        [&] {
            const fs::path edited = cfg(bob.account_id) / gen_name(1);
            const std::string text = fmt::format("// edited in place {}\n", ++edits);
            std::ofstream(edited, std::ios::binary | std::ios::trunc) << text;
            remove_restore_leftovers(steam, {game});
            EXPECT_EQ(read(edited), text);
            std::set<uint32_t> gens;
            for (int i = 0; i < kAccountFiles; ++i) {
                if (i == 1) continue;
                const std::string bytes = read(cfg(bob.account_id) / gen_name(i));
                uint32_t g = 0;
                EXPECT_EQ(std::sscanf(bytes.c_str(), "// generation %u", &g), 1) << gen_name(i);
                EXPECT_EQ(bytes, gen_bytes(g, i)) << gen_name(i);
                gens.insert(g);
            }
            EXPECT_EQ(gens.size(), 1u);
            test::expect_no_temp_files(account_dir(bob.account_id));
            // Back to a generation, for the next restore's safety snapshot to be one.
            ASSERT_TRUE(write_file_atomic(edited, gen_bytes(*gens.begin(), 1)));
        });
    ASSERT_FALSE(HasFailure());

    // Restores into accounts without the folder, which each fill beside and move in whole: a
    // kill leaves the account's cfg folder whole or not there at all. The accounts are new in
    // each child; one a child met again is restored over, which must end whole too.
    uint32_t restores = 0;
    kill_loop(
        "restore into fresh accounts",
        [&] {
            const uint32_t id = 100'000 + static_cast<uint32_t>(::getpid()) % 1000 * 1000 + restores++ % 1000;
            (void)restore_snapshot(steam, game, kept, SteamAccount{std::nullopt, std::nullopt, id}, no_game, local_now);
        },
        [&] {
            for (const auto& e : fs::directory_iterator(steam / "userdata")) {
                // (A folder a restore was filling to move in whole has a name of its own.)
                const std::string name = e.path().filename().string();
                if (name.find_first_not_of("0123456789") != std::string::npos) continue;
                const uint32_t id = static_cast<uint32_t>(std::stoul(name));
                if (id < 100'000 || !fs::exists(cfg(id))) continue;
                std::string first = read(cfg(id) / gen_name(0));
                uint32_t g = 0;
                ASSERT_EQ(std::sscanf(first.c_str(), "// generation %u", &g), 1) << id;
                for (int i = 0; i < kAccountFiles; ++i)
                    EXPECT_EQ(read(cfg(id) / gen_name(i)), gen_bytes(g, i)) << id << " " << gen_name(i);
            }
        });
    ASSERT_FALSE(HasFailure());

    // What the killed operations left is out of the list, and goes at the next start: no folder
    // but the listed ones, no temporary file in any account's folders.
    remove_snapshot_leftovers(std::chrono::seconds(0));
    remove_restore_leftovers(steam, {game}, std::chrono::seconds(0));
    std::vector<std::string> listed;
    for (const auto& e : list_snapshots("cs2")) listed.push_back(e.id);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(folders(), listed);
    test::expect_no_temp_files(steam);
    EXPECT_EQ(names_in(dotfiles), (std::vector<std::string>{"bob.cfg", "config.toml"}));
    EXPECT_TRUE(fs::is_symlink(cfg(bob.account_id) / gen_name(0)));
}

}  // namespace
}  // namespace qm
