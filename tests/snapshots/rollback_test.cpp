// A restore is whole or not at all, and the start-up clean-up stays inside what the program
// wrote, on both systems.
#include <gtest/gtest.h>

#include <fstream>

#include "snapshots/fixture.hpp"

namespace qm {
namespace {

using test::SnapshotStoreTest;
namespace fs = std::filesystem;

bool no_records() {
    std::error_code ec;
    return !fs::exists(restore_records_dir(), ec) || fs::is_empty(restore_records_dir(), ec);
}

class RollbackTest : public SnapshotStoreTest {
protected:
    SnapshotEntry snap;
    void SetUp() override {
        for (const char* f : {"a.cfg", "b.cfg", "c.cfg", "sub/d.cfg", "new/deeper/e.cfg"}) put(2, f, std::string("snap ") + f);
        snap = make(alice, "snap", false);
        tick();
        put_bob();
    }
    void put_bob() {
        fs::remove_all(account_dir(3));
        for (const char* f : {"a.cfg", "b.cfg", "c.cfg", "sub/d.cfg", "own.cfg"}) put(3, f, std::string("bob ") + f);
    }
};

// When the k-th move fails, the moves before it are undone: the account ends as it was, with
// nothing of the restore's left, and the error names the file and why.
TEST_F(RollbackTest, ARestoreWhoseMoveFailsPutsEveryFileBack) {
    const auto before = test::files_below(account_dir(3));
    size_t moves = 0;
    {
        test::MoveHook count([&](size_t move, const fs::path&, bool) -> Status { return moves = move + 1, Status(); });
        ASSERT_TRUE(restore_snapshot(steam, game, snap, bob, no_game, clock));
    }
    ASSERT_EQ(moves, 5u);  // the folder bob lacks, whole, then the four files
    struct Case {
        size_t fail_at;
        std::string says;
    } cases[] = {
        {0, "nothing was restored"},
        {1, "nothing was restored; put back the 1 file replaced before the failure"},
        {4, "nothing was restored; put back the 4 files replaced before the failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail_at);
        put_bob();
        fs::path failed_at;
        test::MoveHook fail([&](size_t move, const fs::path& target, bool) -> Status {
            if (move != c.fail_at) return {};
            failed_at = target;
            return Error("refused by the test");
        });
        auto r = restore_snapshot(steam, game, snap, bob, no_game, clock);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().outer(), c.says);
        // (The account's path; the move's is the final one, which the system may spell otherwise.)
        const std::string at = r.error().chain().at(1);
        EXPECT_TRUE(at.starts_with("writing " + path_display(cfg(3))) && at.ends_with(path_display(failed_at.filename())))
            << at;
        EXPECT_EQ(r.error().chain().at(2), "refused by the test");
        EXPECT_EQ(test::files_below(account_dir(3)), before);
        test::expect_no_temp_files(account_dir(3));
        EXPECT_TRUE(no_records());
    }
}

// Another instance starting meanwhile leaves a restore at work alone: its record is held.
TEST_F(RollbackTest, AStartMeanwhileLeavesARestoreAtWorkAlone) {
    test::MoveHook other_start([&](size_t move, const fs::path&, bool) -> Status {
        if (move == 2) remove_restore_leftovers(steam, {game}, std::chrono::seconds(0));
        return {};
    });
    auto r = restore_snapshot(steam, game, snap, bob, no_game, clock);
    ASSERT_TRUE(r) << r.error().display();
    for (const char* f : {"a.cfg", "b.cfg", "c.cfg", "sub/d.cfg", "new/deeper/e.cfg"})
        EXPECT_EQ(read(cfg(3) / f), std::string("snap ") + f) << f;
    EXPECT_EQ(read(cfg(3) / "own.cfg"), "bob own.cfg");
    test::expect_no_temp_files(account_dir(3));
    EXPECT_TRUE(no_records());
}

// A record the disk gave back damaged (cut anywhere, zeros after a power cut, bytes of
// something else, moves whose files changed since) undoes nothing that is not the batch's own:
// every file of the user stays, and what bears the record's token goes.
TEST_F(SnapshotStoreTest, ADamagedRestoreRecordTouchesNothingButItsOwnFiles) {
    using String = fs::path::string_type;
    const std::string token = "0123456789abcdef";
    put(3, "a.cfg", "bob a");
    put(3, "sub/b.cfg", "bob b");
    put(3, ".a.cfg.fedcba9876543210.old", "another batch's");
    const fs::path dir = cfg(3), a = cfg(3) / "a.cfg", sub = cfg(3) / "sub";
    const std::string own = ".b.cfg." + token + ".new";
    auto field = [](const String& f) { return f + String(1, 0); };
    auto text = [](std::string_view t) { return String(t.begin(), t.end()); };
    const String head = field(text("quellmark file batch 1")) + field(text("d")) + field(dir.native());
    const struct Case {
        const char* what;
        String bytes;
    } cases[] = {
        {"empty", {}},
        {"another file's bytes", text("{\"name\": \"x\"}\n")},
        {"cut in its first field", text("quellmark file")},
        {"cut in a folder", field(text("quellmark file batch 1")) + field(text("d")) + dir.native().substr(0, 5)},
        {"cut in a move", head + field(text("a")) + a.native()},
        {"zeros after a power cut", head + String(4096, 0)},
        {"an unknown field", head + field(text("x")) + field(a.native())},
        {"moves whose files changed since", head + field(text("a")) + field(a.native()) + field(text("1:2")) +
                                                 field(text("F")) + field(sub.native()) + field(text("3:4")) +
                                                 field(text("r")) + field(a.native()) + field(text("5:6"))},
        {"committed", head + field(text("F")) + field(sub.native()) + field(text("3:4")) + field(text("c"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(3, own, "staged");
        fs::create_directories(restore_records_dir());
        const fs::path record = restore_records_dir() / (token + ".batch");
        std::ofstream(record, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size() * sizeof(String::value_type)));
        remove_restore_leftovers(steam, {game});
        EXPECT_EQ(read(a), "bob a");
        EXPECT_EQ(read(sub / "b.cfg"), "bob b");
        EXPECT_EQ(read(dir / ".a.cfg.fedcba9876543210.old"), "another batch's");
        EXPECT_FALSE(path_exists(record));
        // What bears its token goes from a folder the record names in full.
        if (c.bytes.find(field(dir.native())) != String::npos) {
            EXPECT_FALSE(path_exists(dir / own));
        }
    }
}

// The start-up clean-up never follows a link out of what the program wrote: a folder the cfg
// folder links to keeps everything, whatever its names and however old; a link named like a
// temporary file stays, and so does its target. The program's own temporary files beside the
// targets of links to files go.
TEST_F(SnapshotStoreTest, StartUpStaysInsideWhatTheProgramWrote) {
    const fs::path dots = tmp / "dots", settings = tmp / "settings";
    fs::create_directories(settings);
    const fs::path config = tmp.write("dots/config.toml", "mine"), autoexec = tmp.write("dots/autoexec.cfg", "mine");
    put(2, "real.cfg", "mine");
    if (!test::link_to(settings / "config.toml", config)) GTEST_SKIP() << "no links here";
    ASSERT_TRUE(test::link_to(cfg(2) / "autoexec.cfg", autoexec));
    ASSERT_TRUE(test::link_to(cfg(2) / "dots", dots));
    ASSERT_TRUE(test::link_to(cfg(2) / ".real.cfg.0123456789abcdef.tmp", cfg(2) / "real.cfg"));
    // A name as long as names may be: its temporary file keeps only the name's start.
    const std::string long_name = std::string(251, 'n') + ".cfg";
    ASSERT_TRUE(test::link_to(cfg(2) / long_name, tmp.write("dots/" + long_name, "mine")));

    const std::vector<fs::path> ours = {dots / ".config.toml.0123456789abcdef.tmp",
                                        dots / ".autoexec.cfg.89abcdef01234567.tmp", atomic_temp_path(dots / long_name)};
    // Another program's, in both shapes, and what a restore would name its own (but no record
    // says a restore wrote here).
    const std::vector<fs::path> others = {dots / ".bashrc.12345678.tmp",
                                          dots / ".bashrc.0123456789abcdef.tmp",
                                          dots / ".other.deadbeef.tmp" / "inside",
                                          dots / ".other.0123456789abcdef.new" / "inside",
                                          dots / "sub" / ".x.cfg.0123456789abcdef.tmp",
                                          dots / ".autoexec.cfg.0123456789abcdef.old"};
    const auto two_days_ago = fs::file_time_type::clock::now() - std::chrono::hours(48);
    for (const auto& p : ours) fs::last_write_time(tmp.write(p.lexically_relative(tmp.path()), "cut short"), two_days_ago);
    for (const auto& p : others)
        fs::last_write_time(tmp.write(p.lexically_relative(tmp.path()), "another program's"), two_days_ago);

    remove_stale_temp_files(settings);
    remove_restore_leftovers(steam, {game});
    for (const auto& p : ours) EXPECT_FALSE(path_exists(p)) << p;
    for (const auto& p : others) EXPECT_EQ(read(p), "another program's") << p;
    EXPECT_EQ(read(settings / "config.toml"), "mine");
    EXPECT_EQ(read(cfg(2) / "autoexec.cfg"), "mine");
    EXPECT_EQ(read(cfg(2) / "real.cfg"), "mine");
    EXPECT_EQ(read(cfg(2) / long_name), "mine");
    EXPECT_EQ(read(cfg(2) / ".real.cfg.0123456789abcdef.tmp"), "mine");
    EXPECT_TRUE(path_is_dir(cfg(2) / "dots"));
}

}  // namespace
}  // namespace qm
