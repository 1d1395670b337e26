#include <gtest/gtest.h>
#include <sys/stat.h>

#include "backup/fixture.hpp"

namespace qm {
namespace {

using test::SnapshotStoreTest;
namespace fs = std::filesystem;

// Links in an account's cfg folder are followed only to files inside that folder.
TEST_F(SnapshotStoreTest, SnapshotsNeverFollowLinksOutOfTheCfgFolder) {
    put(2, "real.cfg", "real");
    put(2, "sub/inner.cfg", "inner");
    auto secret = tmp.write("outside/secret.cfg", "secret");
    fs::create_symlink("real.cfg", cfg(2) / "alias.cfg");
    fs::create_symlink("../sub/inner.cfg", cfg(2) / "sub" / "up.cfg");
    fs::create_symlink(secret, cfg(2) / "escape.cfg");
    fs::create_symlink("../../../../../../outside/secret.cfg", cfg(2) / "relative-escape.cfg");
    fs::create_symlink("sub", cfg(2) / "dirlink");
    fs::create_symlink(tmp / "outside", cfg(2) / "outdir");
    fs::create_symlink("nowhere.cfg", cfg(2) / "dangling.cfg");
    auto s = make(alice, "links", false);
    fs::path files = s.path / "files" / "local" / "cfg";
    EXPECT_EQ(s.meta.files, 4u);
    EXPECT_EQ(read(files / "alias.cfg"), "real");
    EXPECT_FALSE(fs::is_symlink(files / "alias.cfg"));
    EXPECT_EQ(read(files / "sub" / "up.cfg"), "inner");
    for (const char* gone : {"escape.cfg", "relative-escape.cfg", "dirlink", "outdir", "dangling.cfg"})
        EXPECT_FALSE(path_exists(files / gone)) << gone;

    // Uploads take no links at all.
    auto up = collect_account_config_files(steam, game, 2);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->size(), 1u);
    EXPECT_TRUE(up->count("local/cfg/real.cfg"));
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

// A pipe or socket holds no config: it is left out, and never fails or blocks the copy.
TEST_F(SnapshotStoreTest, SpecialFilesAreLeftOut) {
    put(2, "a.cfg", "a");
    ASSERT_EQ(::mkfifo((cfg(2) / "pipe.cfg").c_str(), 0600), 0);
    auto s = make(alice, "pipe", false);
    EXPECT_EQ(s.meta.files, 1u);
    EXPECT_EQ(read(s.path / "files" / "local" / "cfg" / "a.cfg"), "a");
    EXPECT_FALSE(path_exists(s.path / "files" / "local" / "cfg" / "pipe.cfg"));
}

}  // namespace
}  // namespace qm
