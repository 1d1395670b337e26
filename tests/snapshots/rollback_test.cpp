// A restore is whole or not at all, and the start-up clean-up stays inside what the program
// wrote, on both systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "platform/staged_files.hpp"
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
// nothing of the restore's left, and the error names the file and why. A file replaced before
// the failure that can't be replaced again (held by another program) keeps the snapshot's
// bytes; its original stays, and the next start puts it back once it is let go.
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
        std::optional<size_t> held = std::nullopt;  // a file whose move this was is held at the failure
    } cases[] = {
        {0, "nothing was restored"},
        {1, "nothing was restored; put back the 1 file replaced before the failure"},
        {4, "nothing was restored; put back the 4 files replaced before the failure"},
        {4, "restored 1 file before the failure (local/cfg/{}); the next start undoes it", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail_at);
        put_bob();
        fs::path failed_at;
        std::map<size_t, fs::path> targets;
        std::optional<test::Unreplaceable> hold;
        test::MoveHook fail([&](size_t move, const fs::path& target, bool) -> Status {
            targets[move] = target;
            if (move != c.fail_at) return {};
            failed_at = target;
            if (c.held) hold.emplace(targets.at(*c.held));
            return Error("refused by the test");
        });
        auto r = restore_snapshot(steam, game, snap, bob, no_game, clock);
        ASSERT_FALSE(r);
        if (hold && !hold->ok()) GTEST_SKIP() << "no file can be held from replacing here";
        // (The account's path; the move's is the final one, which the system may spell otherwise.)
        const std::string at = r.error().chain().at(1);
        EXPECT_TRUE(at.starts_with("writing " + path_display(cfg(3))) && at.ends_with(path_display(failed_at.filename())))
            << at;
        EXPECT_EQ(r.error().chain().at(2), "refused by the test");
        if (c.held) {
            const fs::path held = targets.at(*c.held);
            std::string name = path_display(held.lexically_relative(cfg(3)));
            std::replace(name.begin(), name.end(), '\\', '/');
            EXPECT_EQ(r.error().outer(), fmt::format(fmt::runtime(c.says), name));
            EXPECT_EQ(read(held), "snap " + name);
            // Bob's file is kept, with the record, by the restore.
            auto now = test::files_below(account_dir(3));
            EXPECT_EQ(now.size(), before.size() + 1);
            EXPECT_EQ(std::count_if(now.begin(), now.end(), [&](const auto& f) { return f.second == "bob " + name; }), 1);
            EXPECT_FALSE(no_records());
            // Not yet: the file is still held.
            EXPECT_EQ(remove_restore_leftovers(steam, {game}).size(), 1u);
            EXPECT_EQ(read(held), "snap " + name);
            hold->release();
            EXPECT_EQ(remove_restore_leftovers(steam, {game}), std::vector<std::string>());
        } else {
            EXPECT_EQ(r.error().outer(), c.says);
        }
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

// A record of the first form can't tell a file its restore put in place from one written in
// place since: such a file keeps what it holds, its original stays where the restore set it
// aside (with the record), and the start says so without saying that anything wrote it. A file
// replaced since by another is said to be written after the restore, and its original goes;
// one whose move was never made keeps its original in place. The record goes once it keeps no
// original.
TEST_F(SnapshotStoreTest, ARecordOfTheFirstFormDropsNoOriginalItCannotTellFromTheFile) {
    using String = fs::path::string_type;
    const std::string token = "0123456789abcdef";
    const fs::path dir = cfg(3);
    auto beside = [&](const std::string& name, const char* tail) { return "." + name + "." + token + tail; };
    auto id = [](const fs::path& p) {
        const std::string i = file_identity(p).value_or("?");
        return String(i.begin(), i.begin() + static_cast<std::ptrdiff_t>(i.find('|')));
    };
    // a.cfg: put in place over bob's; n.cfg: added; r.cfg: put in place, then an editor saved
    // another file over it; u.cfg: staged, its move never made.
    put(3, "a.cfg", "snap a");
    put(3, beside("a.cfg", ".old"), "bob a");
    put(3, "n.cfg", "snap n");
    put(3, beside("r.cfg", ".old"), "bob r");
    const fs::path batch_r = put(3, "r.cfg", "snap r");
    const String r_id = id(batch_r);
    fs::rename(batch_r, tmp / "still the restore's r.cfg");  // (its number stays taken)
    put(3, "r.cfg", "saved by an editor");
    put(3, "u.cfg", "bob u");
    fs::create_hard_link(dir / "u.cfg", dir / beside("u.cfg", ".old"));
    put(3, beside("u.cfg", ".new"), "snap u");

    auto field = [](const String& f) { return f + String(1, 0); };
    auto text = [](std::string_view t) { return String(t.begin(), t.end()); };
    const String bytes = field(text("quellmark file batch 1")) + field(text("d")) + field(dir.native()) +
                         field(text("r")) + field((dir / "a.cfg").native()) + field(id(dir / "a.cfg")) +
                         field(text("a")) + field((dir / "n.cfg").native()) + field(id(dir / "n.cfg")) +
                         field(text("r")) + field((dir / "r.cfg").native()) + field(r_id) + field(text("r")) +
                         field((dir / "u.cfg").native()) + field(id(dir / path_from_utf8(beside("u.cfg", ".new"))));
    fs::create_directories(restore_records_dir());
    const fs::path record = restore_records_dir() / (token + ".batch");
    std::ofstream(record, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size() * sizeof(String::value_type)));

    const std::string unsure = "An interrupted restore of an earlier version can't tell whether 2 files were written "
                               "after it; they keep what they hold now: " +
                               path_display(dir / "n.cfg") + ", " + path_display(dir / "a.cfg") +
                               " (its original kept at " + path_display(dir / path_from_utf8(beside("a.cfg", ".old"))) + ")";
    EXPECT_EQ(remove_restore_leftovers(steam, {game}),
              (std::vector<std::string>{"An interrupted restore was undone; 1 file written after it keeps what it holds "
                                        "now: " + path_display(dir / "r.cfg"),
                                        unsure}));
    const std::map<std::string, std::string> kept = {
        {"a.cfg", "snap a"}, {beside("a.cfg", ".old"), "bob a"}, {"n.cfg", "snap n"},
        {"r.cfg", "saved by an editor"}, {"u.cfg", "bob u"}};
    auto in_cfg = [&] {
        std::map<std::string, std::string> out;
        for (const auto& [rel, bytes] : test::files_below(dir)) out[rel] = bytes;
        return out;
    };
    EXPECT_EQ(in_cfg(), kept);
    EXPECT_TRUE(path_exists(record));
    // Every start says it again, until the original is put back or removed by hand.
    EXPECT_EQ(remove_restore_leftovers(steam, {game}), std::vector<std::string>{unsure});
    EXPECT_EQ(in_cfg(), kept);
    ASSERT_TRUE(remove_file(dir / path_from_utf8(beside("a.cfg", ".old"))));
    remove_restore_leftovers(steam, {game});
    EXPECT_FALSE(path_exists(record));
    test::expect_no_temp_files(dir);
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
    std::vector<fs::path> ours = {dots / ".config.toml.0123456789abcdef.tmp", dots / ".autoexec.cfg.89abcdef01234567.tmp"};
#ifndef _WIN32
    // A name as long as names may be: its temporary file keeps only the name's start. (Windows
    // paths end at 260 characters, well before such a name beside a link's target.)
    const std::string long_name = std::string(251, 'n') + ".cfg";
    ASSERT_TRUE(test::link_to(cfg(2) / long_name, tmp.write("dots/" + long_name, "mine")));
    ours.push_back(atomic_temp_path(dots / long_name));
#endif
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
#ifndef _WIN32
    EXPECT_EQ(read(cfg(2) / long_name), "mine");
#endif
    EXPECT_EQ(read(cfg(2) / ".real.cfg.0123456789abcdef.tmp"), "mine");
    EXPECT_TRUE(path_is_dir(cfg(2) / "dots"));
}

}  // namespace
}  // namespace qm
