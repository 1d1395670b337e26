#include <gtest/gtest.h>
#include <sys/stat.h>

#include "snapshots/fixture.hpp"

namespace qm {
namespace {

using test::SnapshotStoreTest;
namespace fs = std::filesystem;

// A link is copied as the file it leads to, wherever that lies; what is not a file (a link
// to a folder, a broken link, a pipe) is left out and named in the result.
TEST_F(SnapshotStoreTest, LinksInTheCfgFolderAreCopiedAsTheirFiles) {
    put(2, "real.cfg", "real");
    put(2, "sub/inner.cfg", "inner");
    auto dotfile = tmp.write("dotfiles/autoexec.cfg", "exec from dotfiles");
    fs::create_directories(tmp / "dotfiles" / "dir");
    struct Case {
        const char* name;
        fs::path target;
        const char* held;  // the bytes the snapshot holds, or none when left out
    } cases[] = {
        {"alias.cfg", "real.cfg", "real"},
        {"sub/up.cfg", "../sub/inner.cfg", "inner"},
        {"autoexec.cfg", dotfile, "exec from dotfiles"},
        {"relative.cfg", "../../../../../../dotfiles/autoexec.cfg", "exec from dotfiles"},
        {"dirlink", "sub", nullptr},
        {"outdir", tmp / "dotfiles" / "dir", nullptr},
        {"dangling.cfg", "nowhere.cfg", nullptr},
    };
    for (const auto& c : cases) fs::create_symlink(c.target, cfg(2) / c.name);
    ASSERT_EQ(::mkfifo((cfg(2) / "pipe.cfg").c_str(), 0600), 0);

    auto r = create_snapshot(steam, game, alice, "links", false, clock);
    ASSERT_TRUE(r) << r.error().display();
    fs::path files = r->path / "files" / "local" / "cfg";
    EXPECT_EQ(r->meta.files, 6u);
    EXPECT_EQ(read(files / "real.cfg"), "real");
    for (const auto& c : cases) {
        if (c.held) {
            EXPECT_EQ(read(files / c.name), c.held) << c.name;
            EXPECT_FALSE(fs::is_symlink(files / c.name)) << c.name;
        } else {
            EXPECT_FALSE(path_exists(files / c.name)) << c.name;
        }
    }
    auto skipped = r->skipped;
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped, (std::vector<std::string>{"local/cfg/dangling.cfg", "local/cfg/dirlink", "local/cfg/outdir",
                                                 "local/cfg/pipe.cfg"}));
    EXPECT_EQ(skipped_note({"local/cfg/dirlink"}), " (skipped 1 entry that is not a file: local/cfg/dirlink)");
    EXPECT_EQ(skipped_note(skipped),
              " (skipped 4 entries that are not files: local/cfg/dangling.cfg, local/cfg/dirlink, local/cfg/outdir, "
              "local/cfg/pipe.cfg)");
    EXPECT_EQ(skipped_note({}), "");
    // The copy of an account holds no link, and a refresh leaves out the same entries.
    auto refreshed = refresh_snapshot(steam, game, *r, clock);
    ASSERT_TRUE(refreshed) << refreshed.error().display();
    EXPECT_EQ(refreshed->count, 6u);
    EXPECT_EQ(refreshed->skipped.size(), 4u);

    // Uploads take no links at all.
    auto up = collect_account_config_files(steam, game, 2);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->size(), 1u);
    EXPECT_TRUE(up->count("local/cfg/real.cfg"));
}

// An account whose cfg files all live elsewhere can still take a safety snapshot, so a
// restore into it goes ahead; the links are replaced, their files stay as they were.
TEST_F(SnapshotStoreTest, AnAccountOfLinksTakesASafetySnapshot) {
    put(2, "config.cfg", "from alice");
    auto s = make(alice, "alice", false);
    tick();
    auto mine = tmp.write("dotfiles/config.cfg", "bob's dotfile");
    fs::create_directories(cfg(3));
    fs::create_symlink(mine, cfg(3) / "config.cfg");
    auto r = restore_snapshot(steam, game, s, bob, clock);
    ASSERT_TRUE(r) << r.error().display();
    auto list = list_snapshots("cs2");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].meta.automatic);
    EXPECT_EQ(read(list[0].path / "files" / "local" / "cfg" / "config.cfg"), "bob's dotfile");
    EXPECT_EQ(read(mine), "bob's dotfile");
    EXPECT_FALSE(fs::is_symlink(cfg(3) / "config.cfg"));
    EXPECT_EQ(read(cfg(3) / "config.cfg"), "from alice");
}

TEST_F(SnapshotStoreTest, ALinkedCfgFolderIsCopiedWhereItLies) {
    auto real = tmp / "dotfiles" / "cfg";
    fs::create_directories(real);
    ASSERT_TRUE(write_file_atomic(real / "autoexec.cfg", "exec x"));
    fs::create_symlink("autoexec.cfg", real / "alias.cfg");
    fs::create_directories(cfg(2).parent_path());
    fs::create_symlink(real, cfg(2));
    auto s = make(alice, "linked", false);
    EXPECT_EQ(s.meta.files, 2u);
    EXPECT_EQ(read(s.path / "files" / "local" / "cfg" / "alias.cfg"), "exec x");
}

// A restore replaces a link that leads out of the account's folder instead of writing
// through it; the link's target stays untouched.
TEST_F(SnapshotStoreTest, RestoreNeverWritesThroughLinksOutOfTheAccount) {
    put(2, "config.cfg", "snap config");
    put(2, "sub/a.cfg", "snap a");
    put(2, "inside.cfg", "snap inside");
    auto s = make(alice, "s", false);
    tick();
    auto victim = tmp.write("outside/victim.cfg", "precious");
    fs::create_directories(tmp / "outside" / "dir");
    put(3, "target.cfg", "bob target");
    fs::create_symlink(victim, cfg(3) / "config.cfg");
    fs::create_symlink(tmp / "outside" / "dir", cfg(3) / "sub");
    fs::create_symlink("target.cfg", cfg(3) / "inside.cfg");
    auto r = restore_snapshot(steam, game, s, bob, clock);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(read(victim), "precious");
    EXPECT_FALSE(path_exists(tmp / "outside" / "dir" / "a.cfg"));
    EXPECT_FALSE(fs::is_symlink(cfg(3) / "config.cfg"));
    EXPECT_EQ(read(cfg(3) / "config.cfg"), "snap config");
    EXPECT_FALSE(fs::is_symlink(cfg(3) / "sub"));
    EXPECT_EQ(read(cfg(3) / "sub" / "a.cfg"), "snap a");
    // A link that stays inside the account is written through.
    EXPECT_TRUE(fs::is_symlink(cfg(3) / "inside.cfg"));
    EXPECT_EQ(read(cfg(3) / "target.cfg"), "snap inside");
}

}  // namespace
}  // namespace qm
