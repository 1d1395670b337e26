#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <fmt/format.h>

#include "settings/config.hpp"
#include "snapshots/fixture.hpp"
#include "steam/game_files.hpp"
#include "steam/steam.hpp"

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
    // Each left out entry says why in the words reading it gives.
    auto skipped = r->skipped;
    std::sort(skipped.begin(), skipped.end());
    const std::string dangling =
        "local/cfg/dangling.cfg: it is a link to " + path_display(cfg(2) / "nowhere.cfg") + ", which does not exist";
    const std::string pipe = "local/cfg/pipe.cfg: it is not a file";
    EXPECT_EQ(skipped, (std::vector<std::string>{
                           dangling, "local/cfg/dirlink: it is a link to the folder " + path_display(cfg(2) / "sub"),
                           "local/cfg/outdir: it is a link to the folder " + path_display(tmp / "dotfiles" / "dir"),
                           pipe}));
    EXPECT_EQ(skipped_note({dangling}), " (skipped " + dangling + ")");
    EXPECT_EQ(skipped_note({dangling, pipe}), " (skipped 2 entries: " + dangling + "; " + pipe + ")");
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
    // An account of links alone has nothing to upload, and is told why: a backup saved them.
    fs::create_directories(cfg(3));
    fs::create_symlink(cfg(2) / "real.cfg", cfg(3) / "a.cfg");
    fs::create_symlink(cfg(2) / "real.cfg", cfg(3) / "b.cfg");
    fs::create_symlink(cfg(2) / "sub", cfg(3) / "dirlink");
    auto none = collect_account_config_files(steam, game, 3);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().display(), "this account's 2 config files are links, which uploads leave out; it has no other " +
                                          game.name + " config files");
    fs::create_directories(cfg(4));
    fs::create_symlink(cfg(2) / "real.cfg", cfg(4) / "a.cfg");
    EXPECT_EQ(collect_account_config_files(steam, game, 4).error().display(),
              "this account's config file is a link, which uploads leave out; it has no other " + game.name +
                  " config files");
}

// An account whose cfg files all live elsewhere can still take a safety snapshot, so a
// restore into it goes ahead; the links stay and their files take the snapshot's bytes.
TEST_F(SnapshotStoreTest, AnAccountOfLinksTakesASafetySnapshot) {
    put(2, "config.cfg", "from alice");
    auto s = make(alice, "alice", false);
    tick();
    auto mine = tmp.write("dotfiles/config.cfg", "bob's dotfile");
    fs::create_directories(cfg(3));
    fs::create_symlink(mine, cfg(3) / "config.cfg");
    auto r = restore_snapshot(steam, game, s, bob, no_game, clock);
    ASSERT_TRUE(r) << r.error().display();
    auto list = list_snapshots("cs2");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].meta.automatic);
    EXPECT_EQ(read(list[0].path / "files" / "local" / "cfg" / "config.cfg"), "bob's dotfile");
    EXPECT_TRUE(fs::is_symlink(cfg(3) / "config.cfg"));
    EXPECT_EQ(read(mine), "from alice");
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

// A restore writes through the account's links, wherever they lead: file links keep
// pointing where they did and a linked folder is filled where it lies.
TEST_F(SnapshotStoreTest, RestoreWritesThroughTheAccountsLinks) {
    put(2, "config.cfg", "snap config");
    put(2, "sub/a.cfg", "snap a");
    put(2, "inside.cfg", "snap inside");
    auto s = make(alice, "s", false);
    tick();
    auto dotfile = tmp.write("outside/dotfile.cfg", "old");
    fs::create_directories(tmp / "outside" / "dir");
    put(3, "target.cfg", "bob target");
    fs::create_symlink(dotfile, cfg(3) / "config.cfg");
    fs::create_symlink(tmp / "outside" / "dir", cfg(3) / "sub");
    fs::create_symlink("target.cfg", cfg(3) / "inside.cfg");
    auto r = restore_snapshot(steam, game, s, bob, no_game, clock);
    ASSERT_TRUE(r) << r.error().display();
    for (const char* link : {"config.cfg", "sub", "inside.cfg"}) EXPECT_TRUE(fs::is_symlink(cfg(3) / link)) << link;
    EXPECT_EQ(read(dotfile), "snap config");
    EXPECT_EQ(read(tmp / "outside" / "dir" / "a.cfg"), "snap a");
    EXPECT_EQ(read(cfg(3) / "target.cfg"), "snap inside");
}

// Every writer of the program goes through a link to the user's file: the path stays a link
// (here through a second, relative link) and the final file takes the whole new content. A
// link that leads nowhere, to a folder or round in a loop is an error, and the link and the
// folder it points into stay as they were.
TEST_F(SnapshotStoreTest, EveryWriterKeepsTheUsersLinks) {
    put(2, "autoexec.cfg", "snap exec");
    auto snap = make(alice, "snap", false);
    tick();
    const fs::path account = account_cfg_dir(steam, 3);
    const fs::path game_cfg = tmp / "game" / "cfg";
    fs::create_directories(account);
    fs::create_directories(game_cfg);
    fs::create_directories(cfg(3));
    Config config = default_config();
    config.online.update_url = "https://updates.example.invalid/latest.json";
    const std::vector<ConvarPair> convars{{"cl_crosshairsize", "3"}};
    auto status = [](auto r) { return r ? Status() : Status(std::move(r).error()); };

    struct Case {
        const char* name;
        fs::path link;
        std::function<Status()> write;
        std::string holds;  // a part of the new content
    };
    const Case cases[] = {
        {"settings", tmp / "settings" / "config.toml", [&] { return save_config_to(tmp / "settings" / "config.toml", config); },
         "update_url = \"https://updates.example.invalid/latest.json\""},
        {"program cfg", game_cfg / "quellmark.cfg", [&] { return status(write_program_cfg(game_cfg, "say hi")); }, "say hi"},
        {"autoexec", game_cfg / "autoexec.cfg", [&] { return status(write_program_cfg(game_cfg, "say hi")); },
         "mine\nexec quellmark\n"},
        {"crosshair cfg", game_cfg / "qm_crosshair.cfg", [&] { return write_crosshair_cfg(game_cfg, "cl_crosshairgap 1"); },
         "cl_crosshairgap 1"},
        {"convars", account / std::string(kConvarsVcfgName), [&] { return set_convars(account, convars); },
         "\"cl_crosshairsize\"\t\t\"3\""},
        {"keys", keys_vcfg_path(account), [&] { return write_key_bindings({{"f", "+use"}}, keys_vcfg_path(account)); },
         "\"f\"\t\t\"+use\""},
        {"restore", cfg(3) / "autoexec.cfg",
         [&] { return status(restore_snapshot(steam, game, snap, bob, no_game, clock)); },
         "snap exec"},
    };
    const std::string old_vdf = "\"config\"\n{\n}\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dots = tmp / "dotfiles" / c.name;
        fs::create_directories(dots / "folder");
        fs::create_directories(c.link.parent_path());
        fs::remove(c.link);  // an earlier writer may have put a plain file here
        // Good: link -> relative link -> the user's file.
        const fs::path file = dots / "file";
        ASSERT_TRUE(write_file_atomic(file, c.link.extension() == ".vcfg" ? old_vdf : std::string("mine")));
        fs::create_symlink("file", dots / "alias");
        fs::create_symlink(dots / "alias", c.link);
        Status s = c.write();
        ASSERT_TRUE(s) << s.error().display();
        EXPECT_TRUE(fs::is_symlink(c.link));
        EXPECT_EQ(fs::read_symlink(c.link), dots / "alias");
        EXPECT_NE(read(file).find(c.holds), std::string::npos) << read(file);
        fs::remove(c.link);

        const struct {
            fs::path to;
            std::vector<const char*> says;  // the writer's own error, or the reading step's before it
        } bad[] = {
            {dots / "missing", {"which does not exist", "No such file"}},
            {dots / "folder", {"it is a link to the folder", "Is a directory"}},
            {dots / "loop", {"loops or runs too deep", "Too many levels of symbolic links"}},
        };
        fs::create_symlink("loop", dots / "loop");
        for (const auto& b : bad) {
            SCOPED_TRACE(path_display(b.to));
            fs::create_symlink(b.to, c.link);
            const size_t snapshots = list_snapshots("cs2").size();
            s = c.write();
            ASSERT_FALSE(s);
            const std::string said = s.error().display();
            EXPECT_NE(said.find(path_display(c.link)), std::string::npos) << said;
            EXPECT_TRUE(std::any_of(b.says.begin(), b.says.end(), [&](const char* t) { return said.find(t) != std::string::npos; }))
                << said;
            EXPECT_EQ(fs::read_symlink(c.link), b.to);
            EXPECT_TRUE(fs::is_empty(dots / "folder"));
            EXPECT_FALSE(fs::exists(fs::symlink_status(dots / "missing")));
            // A restore stopped before its safety snapshot.
            EXPECT_EQ(list_snapshots("cs2").size(), snapshots);
            fs::remove(c.link);
        }
    }
}

// A destination that links into a file system that takes no new files (here /proc, as a
// read-only disk would) stops the restore before any file changes, and the error names the
// account's file, not the snapshot's copy.
TEST_F(SnapshotStoreTest, ARestoreThatCannotWriteOneDestinationRestoresNothing) {
    for (int i = 0; i < 40; ++i) put(2, fmt::format("f{}.cfg", i), fmt::format("snap {}", i));
    auto s = make(alice, "forty", false);
    tick();
    for (int i = 0; i < 40; ++i) put(3, fmt::format("f{}.cfg", i), fmt::format("bob {}", i));
    ASSERT_TRUE(remove_file(cfg(3) / "f7.cfg"));
    fs::create_symlink("/proc/version", cfg(3) / "f7.cfg");
    const std::string version = read("/proc/version");

    auto r = restore_snapshot(steam, game, s, bob, no_game, clock);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().outer(), "nothing was restored");
    EXPECT_EQ(r.error().chain().at(1), "writing " + path_display(cfg(3) / "f7.cfg"));
    // Why: the link's target, which exists, can't be written (not "No such file" of the link).
    EXPECT_EQ(r.error().chain().at(2), "it is a link to /proc/version, which can't be written");
    EXPECT_EQ(r.error().chain().size(), 3u) << r.error().display();
    for (int i = 0; i < 40; ++i) {
        if (i == 7) continue;
        EXPECT_EQ(read(cfg(3) / fmt::format("f{}.cfg", i)), fmt::format("bob {}", i)) << i;
    }
    EXPECT_EQ(read(cfg(3) / "f7.cfg"), version);
    // Nothing changed, so no safety snapshot was taken either.
    EXPECT_EQ(list_snapshots("cs2").size(), 1u);
    test::expect_no_temp_files(cfg(3));
}

// A file that can be written beside but not replaced (chattr +i, where the file system and the
// user may set it) stops the restore at its move: the files replaced before it are put back,
// and the error names it and why.
TEST_F(SnapshotStoreTest, AFileThatCannotBeReplacedStopsTheRestoreAndEveryFileIsPutBack) {
    constexpr int kFiles = 40;
    for (int i = 0; i < kFiles; ++i) put(2, fmt::format("f{}.cfg", i), fmt::format("snap {}", i));
    auto snap = make(alice, "forty", false);
    tick();
    for (int i = 0; i < kFiles; ++i) put(3, fmt::format("f{}.cfg", i), fmt::format("bob {}", i));
    const fs::path fixed = cfg(3) / "f21.cfg";
    auto set_immutable = [&](bool on) {
        const int fd = ::open(fixed.c_str(), O_RDONLY);
        int flags = 0;
        const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                          (flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL,
                           ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (fd >= 0) ::close(fd);
        return done;
    };
    if (!set_immutable(true)) GTEST_SKIP() << "can't make a file immutable here";

    auto r = restore_snapshot(steam, game, snap, bob, no_game, clock);
    EXPECT_TRUE(set_immutable(false));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().outer().starts_with("nothing was restored")) << r.error().display();
    EXPECT_EQ(r.error().chain().at(1), "writing " + path_display(fixed));
    EXPECT_NE(r.error().display().find("Operation not permitted"), std::string::npos) << r.error().display();
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(read(cfg(3) / fmt::format("f{}.cfg", i)), fmt::format("bob {}", i)) << i;
    test::expect_no_temp_files(cfg(3));
}

}  // namespace
}  // namespace qm
