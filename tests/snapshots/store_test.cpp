/*
 * Exercises the snapshot store through its public calls: label sanitizing and file-name checking
 * as plain functions, then, on the SnapshotStoreTest fixture, creating snapshots from an account's
 * config folder, listing and finding them, pruning automatic ones, restoring into an account
 * behind a safety snapshot, refreshing, importing downloaded files, deleting, and clearing
 * leftovers at start-up. The fixture gives accounts alice (folder 2) and bob (folder 3), a clock
 * that tick() moves on, and put/read helpers rooted at cfg(n) and backups(). Each test builds its
 * own files, calls the store, and checks both the returned values and what is left on disk.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <fstream>
#include <functional>
#include <thread>

#include <fmt/format.h>

#include "core/dir_list.hpp"
#include "snapshots/fixture.hpp"

namespace qm {
namespace {

using test::kMarch1;
using test::SnapshotStoreTest;
namespace fs = std::filesystem;

// Each case shows one rule of the sanitizer. Runs of space and punctuation become "-", so ": "
// gives "--". Leading and trailing dots, spaces and dropped characters are trimmed. Non-ASCII
// letters stay, and a byte that is not valid UTF-8 is dropped. The result is cut to 40 characters,
// not bytes: the 50 digits keep 40. In the last case, 39 two-byte letters plus " x" are cut to 39
// letters and "-", so the trim happens before the cut.
TEST(SnapshotLabel, Sanitizes) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"My config: test (new)", "My-config--test--new"},
        {"  ..a.b..  ", "a-b"},
        {"ünï 日本²_x", "ünï-日本²_x"},
        {"(!)", ""},
        {"bad\xff", "bad"},
        {"12345678901234567890123456789012345678901234567890", "1234567890123456789012345678901234567890"},
        // The cut can leave a "-" at the end.
        {"ééééééééééééééééééééééééééééééééééééééé x", "ééééééééééééééééééééééééééééééééééééééé-"},
    };
    // Streaming the input names the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(sanitize_snapshot_label(c.in), c.out) << c.in;
}

// Only a relative path under one of the game paths, with a config extension, passes. Extensions
// match in any case (".CFG", ".VCFG"), but folder names match exactly ("Local/cfg" fails). A name
// beginning with ".." is an ordinary file name, while ".." or "." as a segment, empty segments,
// backslashes, drive letters, colons, a name with no stem or no extension, and a last extension
// that is not a config one all fail.
TEST(SnapshotFileName, AcceptsOnlyConfigFilesUnderTheGamePaths) {
    const std::vector<std::string> paths{"local/cfg"};
    // On success the result is the relative path rebuilt from its segments, which is what callers
    // join below a snapshot's or account's folder.
    EXPECT_EQ(check_snapshot_file_name(paths, "local/cfg/Config.CFG"), fs::path("local") / "cfg" / "Config.CFG");
    EXPECT_EQ(check_snapshot_file_name(paths, "local/cfg/sub/a.txt"), fs::path("local") / "cfg" / "sub" / "a.txt");
    EXPECT_TRUE(check_snapshot_file_name(paths, "local/cfg/x.VCFG"));
    EXPECT_TRUE(check_snapshot_file_name(paths, "local/cfg/..a.cfg"));
    // Trailing slashes on a game path are ignored, and a game path that does not match ("x") does
    // not stop a later one from matching.
    EXPECT_TRUE(check_snapshot_file_name({"x", "local/cfg//"}, "local/cfg/a.cfg"));
    for (const char* bad : {"local/cfg/../x.cfg", "local/cfg/../../../../x.cfg", "local/cfg//x.cfg", "/local/cfg/x.cfg",
                            "local/cfg/./x.cfg", "local\\cfg\\x.cfg", "local/cfg/..\\..\\x.cfg", "C:/local/cfg/x.cfg",
                            "local/cfg/x.cfg:stream", "local/cfgx/a.cfg", "cfg/a.cfg", "local/cfg", "local/cfg/",
                            "local/cfg/.cfg", "local/cfg/a.", "local/cfg/a", "local/cfg/a.exe", "local/cfg/a.cfg.exe",
                            "Local/cfg/a.cfg", "local/cfg/a.cfg/", ""})
        EXPECT_FALSE(check_snapshot_file_name(paths, bad)) << bad;
    // A NUL would cut the name short on its way to the system.
    EXPECT_FALSE(check_snapshot_file_name(paths, std::string("local/cfg/evil.exe\0.cfg", 23)));
    // Control characters such as a newline are refused like the NUL above.
    EXPECT_FALSE(check_snapshot_file_name(paths, "local/cfg/a\nb.cfg"));
}

// Unlike the file-name check, creation copies every file under the game path, whatever its
// extension or size, and keeps empty folders. The record counts only files: three here, not the
// empty folder.
TEST_F(SnapshotStoreTest, CreateCopiesTheWholeTreeAndWritesTheRecord) {
    put(2, "config.cfg", "bind x");
    put(2, "sub/deep/video.bin", std::string(70000, 'v'));
    put(2, "noext", "");
    fs::create_directories(cfg(2) / "empty");
    // Surrounding spaces are trimmed from the stored name, and the id is the clock's timestamp
    // prefix plus the sanitized label.
    auto s = make(alice, "  My config: test (new) ", false);
    EXPECT_EQ(s.id, "20250301-140512-My-config--test--new");
    EXPECT_EQ(s.path, backups() / s.id);
    // The record is compared byte for byte: two-space indent, keys in this order, no trailing
    // newline. Changing the writer's layout or key order breaks this check.
    EXPECT_EQ(read(s.path / "snapshot.json"),
              "{\n"
              "  \"name\": \"My config: test (new)\",\n"
              "  \"game_id\": \"cs2\",\n"
              "  \"source_account_id\": 2,\n"
              "  \"source_label\": \"Persona (login)\",\n"
              "  \"created\": \"2025-03-01T14:05:12.500+01:00\",\n"
              "  \"files\": 3,\n"
              "  \"automatic\": false\n"
              "}");
    fs::path files = s.path / "files" / "local" / "cfg";
    EXPECT_EQ(read(files / "config.cfg"), "bind x");
    EXPECT_EQ(read(files / "sub" / "deep" / "video.bin"), std::string(70000, 'v'));
    EXPECT_EQ(read(files / "noext"), "");
    EXPECT_TRUE(path_is_dir(files / "empty"));
    EXPECT_FALSE(path_exists(s.path / ".creating"));  // listed: the mark of a creation at work is gone
    // Listing reads the record back into a meta equal to the one creation returned, so the writer
    // and the reader agree on every field.
    auto listed = list_snapshots("cs2");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, s.id);
    EXPECT_EQ(listed[0].meta, s.meta);
}

// A file that is gone when its copy comes (another program writes its files through temporary
// ones and renames them over), or that this system can't open by its name, is left out with a
// note: the snapshot goes ahead, and so does a restore, which needs one first.
TEST_F(SnapshotStoreTest, AFileThatCannotBeOpenedByItsNameIsLeftOut) {
    // This file sits in alice's folder, so bob's snapshot below does not include it. It is there
    // as the content the later restore into bob must deliver.
    put(2, "config.cfg", "kept");
    struct Case {
        const char* name;
        std::function<fs::path()> make;  // the file, in bob's folder
        const char* note;
    };
    // Each skipped file is expected as a note of the form "<game path>/<name>: <reason>", with
    // this reason for a file that vanished.
    const char* gone_note = "it was not there when copied (replaced or removed meanwhile, or a name this system can't open)";
    std::vector<Case> cases = {
        {"cs2_user_convars_0_slot0.vcfg.tmp6", [&] { return put(3, "cs2_user_convars_0_slot0.vcfg.tmp6", "x"); }, gone_note},
        {"sub/renamed.cfg.tmp", [&] { return put(3, "sub/renamed.cfg.tmp", "x"); }, gone_note},
    };
    put(3, "own.cfg", "bob's");
    std::vector<fs::path> vanishing;
    std::vector<std::string> notes;
    for (const Case& c : cases) {
        // Each case's maker writes its file into bob's folder and returns the full path that the
        // copy hook will later see.
        const fs::path p = c.make();
        if (std::string_view(c.note) == gone_note) vanishing.push_back(p);
        notes.push_back(std::string("local/cfg/") + c.name + ": " + c.note);
    }
    // Skipped notes are compared sorted, so the test does not depend on the order in which the
    // copies happen.
    std::sort(notes.begin(), notes.end());
    // Each goes as its copy begins.
    test::CopyHook replace([&](const fs::path& from) {
        // The hook runs with each source path as its copy starts, and removing a listed path there
        // recreates a file replaced by rename in the middle of a copy.
        for (const fs::path& p : vanishing)
            if (from == p) fs::remove(p);
    });
    auto r = create_snapshot(steam, game, bob, "bob", false, clock);
    ASSERT_TRUE(r) << r.error().display();
    // Only own.cfg is counted. The two vanished files are neither counted nor present under
    // files/, as the next check shows.
    EXPECT_EQ(r->meta.files, 1u);
    auto skipped = r->skipped;
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped, notes);
    EXPECT_EQ(test::files_below(r->path / "files"),
              (std::map<std::string, std::string>{{path_display(fs::path("local") / "cfg" / "own.cfg"), "bob's"}}));

    // The vanishing files are written back so that bob's folder holds them again. The hook is
    // still in scope, so the restore's safety snapshot of bob meets the same disappearance and
    // must still go ahead for the restore to succeed.
    for (const fs::path& p : vanishing) put(3, path_display(p.lexically_relative(cfg(3))), "x");
    auto from_alice = make(alice, "alice", false);
    auto restored = restore_snapshot(steam, game, from_alice, bob, no_game, clock);
    ASSERT_TRUE(restored) << restored.error().display();
    EXPECT_EQ(read(cfg(3) / "config.cfg"), "kept");
}

// A clash on the id appends "-2", "-3", and so on, taking the first free number. The first try has
// no number.
TEST_F(SnapshotStoreTest, NamesTakeTheNextNumberOnAClash) {
    put(2, "a.cfg", "1");
    EXPECT_EQ(make(alice, "x", false).id, "20250301-140512-x");
    EXPECT_EQ(make(alice, "x", false).id, "20250301-140512-x-2");
    // A plain file of the candidate's name counts as taken.
    ASSERT_TRUE(write_file_atomic(backups() / "20250301-140512-x-3", "in the way"));
    EXPECT_EQ(make(alice, "x", false).id, "20250301-140512-x-4");
    tick();
    // Once tick() moves to a new second, the prefix changes and the bare label is free again.
    EXPECT_EQ(make(alice, "x", false).id, "20250301-140513-x");
    // Four snapshots are listed, so the plain file in the backups folder is not counted.
    EXPECT_EQ(list_snapshots("cs2").size(), 4u);
}

// Eight threads create the same label in the same second. Each must claim a distinct folder, so
// the claim of a free id cannot be split from its check.
TEST_F(SnapshotStoreTest, ConcurrentCreatesNeverShareAFolder) {
    put(2, "a.cfg", "1");
    std::vector<std::thread> threads;
    std::vector<std::string> ids(8);
    for (size_t i = 0; i < ids.size(); ++i)
        threads.emplace_back([&, i] {
            auto r = create_snapshot(steam, game, alice, "same", false, clock);
            // A failed creation leaves its slot empty. Together with the count of 8 below, the
            // uniqueness check then also proves that every thread succeeded.
            if (r) ids[i] = r->id;
        });
    for (auto& t : threads) t.join();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    // Sorted, the unsuffixed id comes first because it is a prefix of every "-n" id.
    EXPECT_EQ(ids.front(), "20250301-140512-same");
    EXPECT_EQ(list_snapshots("cs2").size(), 8u);
}

TEST_F(SnapshotStoreTest, DefaultAndPunctuationLabels) {
    put(2, "a.cfg", "1");
    // A blank label falls back to the source label plus the local date and time to the minute, and
    // that name is sanitized into the id like any label.
    auto blank = make(alice, " \t ", false);
    EXPECT_EQ(blank.meta.name, "Persona (login) 2025-03-01 14:05");
    EXPECT_EQ(blank.id, "20250301-140512-Persona--login--2025-03-01-14-05");
    // The name keeps "...!" once trimmed, but it sanitizes to nothing, so the id is the prefix
    // with its trailing "-" and an empty label.
    auto dots = make(alice, " ...! ", false);
    EXPECT_EQ(dots.meta.name, "...!");
    EXPECT_EQ(dots.id, "20250301-140512-");
    // A long name is stored whole while its id part is cut to 40 characters.
    auto longer = make(alice, std::string(50, 'L'), false);
    EXPECT_EQ(longer.meta.name, std::string(50, 'L'));
    EXPECT_EQ(longer.id, "20250301-140512-" + std::string(40, 'L'));
}

TEST_F(SnapshotStoreTest, AnAccountWithoutConfigLeavesNoFolder) {
    // With no folder for the account, creation fails with an error naming the account's folder.
    auto r = create_snapshot(steam, game, bob, "x", false, clock);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              "no Counter-Strike 2 config files found for this account in " + path_display(account_dir(3)));
    // A tree holding only empty folders still fails, since there are no files to count. The check
    // that follows shows that no snapshot folder is left behind by either failure.
    fs::create_directories(cfg(3) / "only" / "empty");
    r = create_snapshot(steam, game, bob, "x", false, clock);
    ASSERT_FALSE(r);
    EXPECT_TRUE(folders().empty());
}

// Listing orders by the recorded instant, with its offset, not by the local digits in the folder
// names.
TEST_F(SnapshotStoreTest, ListsNewestFirstByInstantAndSkipsMalformedFolders) {
    put(2, "a.cfg", "1");
    // The third argument sets the local offset. The three snapshots below are chosen so that their
    // local digits sort in a different order from their instants.
    now = local_from_unix(kMarch1, 0, 3600);
    make(alice, "middle", false);
    // Earlier local digits but a later instant.
    now = local_from_unix(kMarch1 + 60, 0, -5 * 3600);
    make(alice, "newest", false);
    // A fraction just short of a whole second still leaves this one 60 seconds before "middle", so
    // sub-second parts must not flip the order.
    now = local_from_unix(kMarch1 - 60, 999'999'999, 14 * 3600);
    make(alice, "oldest", false);
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"newest", "middle", "oldest"}));

    // The text of a valid record is the base for the broken variants, so each variant differs from
    // it by one fault only.
    auto base = read(backups() / "20250301-140512-middle" / "snapshot.json");
    auto broken = [&](const std::string& folder, std::string text) {
        fs::create_directories(backups() / folder);
        ASSERT_TRUE(write_file_atomic(backups() / folder / "snapshot.json", text));
    };
    // In turn, the variants drop the "automatic" key, prefix a byte-order mark, turn "files" into
    // an array, and add a trailing comma. A listing must skip each of them.
    broken("no-automatic", base.substr(0, base.find(",\n  \"automatic\"")) + "\n}");
    broken("bom", "\xEF\xBB\xBF" + base);
    // The replaced span is exactly the 10 characters of "\"files\": 1".
    broken("files-list", std::string(base).replace(base.find("\"files\": 1"), 10, "\"files\": [1]"));
    broken("trailing-comma", base.substr(0, base.size() - 2) + ",\n}");
    // A folder without a record and a plain file at the top level are both not snapshots.
    fs::create_directories(backups() / "no-json");
    ASSERT_TRUE(write_file_atomic(backups() / "plain-file", base));
#ifndef _WIN32
    // A FIFO, read as a file, would wait for a writer for good.
    fs::create_directories(backups() / "fifo");
    // The test only finishes if listing does not block on this entry.
    ASSERT_EQ(::mkfifo((backups() / "fifo" / "snapshot.json").c_str(), 0600), 0);
#endif
    // None of the malformed entries shows up, and the valid three keep their order.
    EXPECT_EQ(listed_names(), (std::vector<std::string>{"newest", "middle", "oldest"}));
    // Lookup is by exact, case-sensitive id, and a folder without a record is not found.
    EXPECT_EQ(find_snapshot("cs2", "20250301-140512-middle")->meta.name, "middle");
    EXPECT_FALSE(find_snapshot("cs2", "20250301-140512-MIDDLE"));
    EXPECT_FALSE(find_snapshot("cs2", "no-json"));
}

// With no tick() between them, all four share one instant. Sorting by instant must be stable and
// keep the order of the directory listing, not the order of creation or of the labels.
TEST_F(SnapshotStoreTest, EqualInstantsKeepTheListingOrder) {
    put(2, "a.cfg", "1");
    for (const char* n : {"b", "a", "c", "d"}) make(alice, n, false);
    auto listing = dirs::list_dir(backups());
    ASSERT_TRUE(listing);
    std::vector<std::string> expected;
    for (auto& e : *listing) expected.push_back(path_display(e.name));
    std::vector<std::string> got;
    for (auto& e : list_snapshots("cs2")) got.push_back(e.id);
    EXPECT_EQ(got, expected);
}

// Pruning keeps the ten newest automatic snapshots and ignores manual ones. Trace: manual-old,
// then auto0 to auto9, then manual-new gives 12. Adding auto10 makes 11 automatic ones, so auto0,
// the oldest, goes and 12 remain.
TEST_F(SnapshotStoreTest, PrunesAutomaticSnapshotsBeyondTheNewestTen) {
    put(2, "a.cfg", "1");
    make(alice, "manual-old", false);
    tick();
    // tick() runs in the loop's step, so every automatic snapshot gets its own later second.
    for (int i = 0; i < 10; ++i, tick()) make(alice, "auto" + std::to_string(i), true);
    make(alice, "manual-new", false);
    tick();
    EXPECT_EQ(list_snapshots("cs2").size(), 12u);
    make(alice, "auto10", true);
    auto names = listed_names();
    EXPECT_EQ(names.size(), 12u);
    EXPECT_EQ(std::count(names.begin(), names.end(), "auto0"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "auto1"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "manual-old"), 1);
    // Manual snapshots are never pruned.
    for (int i = 0; i < 3; ++i, tick()) make(alice, "m" + std::to_string(i), false);
    make(alice, "auto11", true);
    EXPECT_EQ(list_snapshots("cs2").size(), 15u);
}

TEST_F(SnapshotStoreTest, PruningKeepsTheNewSnapshotAfterAClockChange) {
    put(2, "a.cfg", "1");
    // The clock is set 365 days ahead for ten automatic snapshots and then set back.
    now = local_from_unix(kMarch1 + 86400 * 365, 0, 3600);
    for (int i = 0; i < 10; ++i, tick()) make(alice, "future" + std::to_string(i), true);
    now = local_from_unix(kMarch1, 0, 3600);
    // After the clock moves back, the new snapshot is the oldest by instant among 11 automatic
    // ones. Pruning must drop the oldest of the others (future0), never the snapshot just made.
    auto fresh = make(alice, "after clock change", true);
    EXPECT_TRUE(path_exists(fresh.path / "snapshot.json"));
    auto names = listed_names();
    EXPECT_EQ(names.size(), 10u);
    // It lists last because listing still orders by instant.
    EXPECT_EQ(names.back(), "after clock change");
    EXPECT_EQ(std::count(names.begin(), names.end(), "future0"), 0);
}

TEST_F(SnapshotStoreTest, RefusesToRestoreWhileTheGameRunsOrWhenItCannotTell) {
    put(2, "a.cfg", "1");
    auto s = make(alice, "s", false);
    put(3, "b.cfg", "2");
    // The copy keeps the game id, so listing "cs2" still sees the snapshot, while the name and
    // process are the ones the probe is asked about.
    GameDef other = game;
    other.name = "Test Game";
    other.process = "test-game.exe";
    std::vector<std::string> asked;
    // The probe records each process name it is asked about and reports only the test game's
    // process as running.
    const ProcessProbe game_runs = [&](std::string_view exe) {
        asked.emplace_back(exe);
        return exe == "test-game.exe";
    };
    struct Case {
        const char* name;
        ProcessProbe probe;
        std::string error;
    } cases[] = {
        {"running", game_runs,
         "Test Game is running (test-game.exe); close it first or it will overwrite the restored files on exit"},
        {"no probe", nullptr, "can't tell whether Test Game is running; nothing was restored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = restore_snapshot(steam, other, s, bob, c.probe, clock);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), c.error);
        // The snapshot count stays at 1 and a.cfg never reaches bob, so the check comes before the
        // safety snapshot and before any copy.
        EXPECT_EQ(list_snapshots("cs2").size(), 1u);
        EXPECT_FALSE(path_exists(cfg(3) / "a.cfg"));
    }
    // The probe is asked once, with the game's process name. The null case asks nothing.
    EXPECT_EQ(asked, std::vector<std::string>{"test-game.exe"});
}

TEST_F(SnapshotStoreTest, RestoreTakesASafetySnapshotThenCopiesOverTheAccount) {
    put(2, "config.cfg", "from alice");
    put(2, "sub/x.txt", "x");
    auto s = make(alice, "Alice's", false);
    tick();
    put(3, "config.cfg", "bob's own");
    put(3, "only-bob.cfg", "keep me");
    // The restore first snapshots bob's current files as an automatic snapshot, then copies over
    // them. Files only in the target, such as only-bob.cfg, stay because the restore merges rather
    // than clears.
    auto r = restore_snapshot(steam, game, s, bob, no_game, clock);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->count, 2u);
    EXPECT_EQ(read(cfg(3) / "config.cfg"), "from alice");
    EXPECT_EQ(read(cfg(3) / "sub" / "x.txt"), "x");
    EXPECT_EQ(read(cfg(3) / "only-bob.cfg"), "keep me");
    auto list = list_snapshots("cs2");
    ASSERT_EQ(list.size(), 2u);
    // The safety snapshot's name quotes the restored snapshot's name and the target account's
    // label, and it lists first because tick() made it newer.
    EXPECT_EQ(list[0].meta.name, "Before restore of \"Alice's\" to Account 3");
    EXPECT_TRUE(list[0].meta.automatic);
    EXPECT_EQ(list[0].meta.source_account_id, 3u);
    // The safety snapshot holds bob's content from before the copy.
    EXPECT_EQ(read(list[0].path / "files" / "local" / "cfg" / "config.cfg"), "bob's own");

    // Onto the account it came from, like any other target.
    put(2, "config.cfg", "changed");
    tick();
    // The restore succeeds into the source account too, with its own safety snapshot.
    ASSERT_TRUE(restore_snapshot(steam, game, s, alice, no_game, clock));
    EXPECT_EQ(read(cfg(2) / "config.cfg"), "from alice");
}

TEST_F(SnapshotStoreTest, RestoreIntoAFreshAccountTakesNoSafetySnapshot) {
    put(2, "config.cfg", "from alice");
    auto s = make(alice, "s", false);
    // An existing but empty config folder, and an account with no folder at all (carol, folder 4),
    // both hold nothing to save, so no safety snapshot is taken and the count stays at 1.
    fs::create_directories(cfg(3));
    auto r = restore_snapshot(steam, game, s, bob, no_game, clock);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(list_snapshots("cs2").size(), 1u);
    EXPECT_EQ(read(cfg(3) / "config.cfg"), "from alice");
    SteamAccount carol{std::nullopt, std::nullopt, 4};
    ASSERT_TRUE(restore_snapshot(steam, game, s, carol, no_game, clock));
    EXPECT_EQ(list_snapshots("cs2").size(), 1u);
}

// A folder the account lacks is filled beside where it goes and moved in whole, whatever the
// length of its name; the files of folders that are there are replaced one by one. Either way
// nothing temporary stays, nor any folder but the snapshot's and the account's own.
TEST_F(SnapshotStoreTest, RestoreMovesInTheFoldersTheAccountLacks) {
    put(2, "a.cfg", "a");
    put(2, "sub/b.cfg", "b");
    put(2, "sub/deeper/c.cfg", "c");
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        const char* own_file;               // what the account holds before, if anything
        std::vector<std::string> folders{};  // more folders of the snapshot's, each with a d.cfg
    };
    const Case cases[] = {
        {"no account folder", {"local/cfg"}, nullptr},
        {"cfg without the subfolder", {"local/cfg"}, "a.cfg"},
        {"subfolder without the deeper one", {"local/cfg"}, "sub/own.cfg"},
        {"game path ending in a slash", {"local/cfg/"}, nullptr},
        // Names past a string's inline buffer (15 bytes, or 7 wide characters), up to the longest
        // that still takes the staging's 22 characters more.
        {"folders of long and non-ASCII names",
         {"local/cfg"},
         "a.cfg",
         {"practice", "practice_configs_2026", std::string(60, 'p'), std::string(200, 'q'),
          "\xc3\xbc" "bungen \xe7\xb7\xb4\xe7\xbf\x92 \xf0\x9f\x8e\xaf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // game is a fixture member, so each case sets its own paths before snapshotting.
        game.paths = c.paths;
        for (const std::string& f : c.folders) put(2, f + "/d.cfg", f);
        auto s = make(alice, c.what, false);
        // The extra folders are removed from alice after each snapshot, so the next case's
        // snapshot holds only a, b and c plus its own folders, and the count check stays 3 plus
        // folders.
        for (const std::string& f : c.folders) ASSERT_TRUE(remove_dir_all(cfg(2) / path_from_utf8(f)));
        // bob's account starts from nothing in every case, and the case's own file, if any, is
        // added next.
        std::filesystem::remove_all(account_dir(3));
        if (c.own_file) put(3, c.own_file, "own");
        auto r = restore_snapshot(steam, game, s, bob, no_game, clock);
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(r->count, 3u + c.folders.size());
        EXPECT_EQ(read(cfg(3) / "a.cfg"), "a");
        EXPECT_EQ(read(cfg(3) / "sub" / "b.cfg"), "b");
        EXPECT_EQ(read(cfg(3) / "sub" / "deeper" / "c.cfg"), "c");
        for (const std::string& f : c.folders) EXPECT_EQ(read(cfg(3) / path_from_utf8(f) / "d.cfg"), f);
        // The account's own file must survive unless it is a.cfg, which the snapshot overwrites.
        if (c.own_file && std::string_view(c.own_file) != "a.cfg") {
            EXPECT_EQ(read(cfg(3) / c.own_file), "own");
        }
        // The expected entries are every file under bob's account and every parent of it up to the
        // account folder. An exact match then rules out staging folders or extra folders left
        // behind.
        std::set<std::string> expected;
        for (const auto& [file, bytes] : test::files_below(account_dir(3)))
            for (fs::path p = path_from_utf8(file); !p.empty(); p = p.parent_path()) expected.insert(path_display(p));
        EXPECT_EQ(test::entries_below(account_dir(3)), expected);
        test::expect_no_temp_files(account_dir(3));
    }
}

TEST_F(SnapshotStoreTest, RestoreFailures) {
    put(2, "config.cfg", "from alice");
    auto s = make(alice, "S", false);
    // Only empty subfolders count as config, but their safety snapshot finds no files.
    fs::create_directories(cfg(3) / "empty");
    // A tree of only empty folders is not empty, so a safety snapshot is attempted. It finds no
    // files and fails, and the restore stops with that error wrapped, leaving config.cfg uncopied.
    auto r = restore_snapshot(steam, game, s, bob, no_game, clock);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              "safety backup of the target account failed; nothing was changed: no Counter-Strike 2 config files found "
              "for this account in " +
                  path_display(account_dir(3)));
    EXPECT_FALSE(path_exists(cfg(3) / "config.cfg"));

    // An empty snapshot fails after the safety snapshot was made.
    put(3, "b.cfg", "bob");
    ASSERT_TRUE(remove_dir_all(s.path / "files"));
    fs::create_directories(s.path / "files" / "local" / "cfg");
    r = restore_snapshot(steam, game, s, bob, no_game, clock);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "snapshot \"S\" contains no files");
    EXPECT_EQ(list_snapshots("cs2").size(), 2u);
}

// A destination that can't take the snapshot's file stops the restore before anything of
// the account changes: no file replaced, no safety snapshot, no temporary file or new folder
// left, and the error names the account's side.
TEST_F(SnapshotStoreTest, ARestoreStopsBeforeAnyChangeWhenADestinationCannotTakeItsFile) {
    put(2, "a.cfg", "snap a");
    put(2, "new/b.cfg", "snap b");
    put(2, "practice_configs_2026/b.cfg", "snap b");
    put(2, "sub/c.cfg", "snap c");
    put(2, "z.cfg", "snap z");
    auto s = make(alice, "s", false);
    tick();
    struct Case {
        const char* name;
        std::function<void()> block;
        std::string says;  // the error after "nothing was restored"
        std::string why;   // its cause, when it is the program's own words
    } cases[] = {
        {"a folder where a file goes", [&] { fs::create_directories(cfg(3) / "z.cfg" / "inside"); },
         "writing " + path_display(cfg(3) / "z.cfg"), "it is a folder, not a file"},
        {"a file where a folder goes", [&] { put(3, "sub", "a file"); }, "creating " + path_display(cfg(3) / "sub"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts bob from one file plus its block, and the tree is recorded before the
        // restore for an exact comparison after it.
        fs::remove_all(account_dir(3));
        put(3, "a.cfg", "bob a");
        c.block();
        const auto before = test::entries_below(account_dir(3));
        auto r = restore_snapshot(steam, game, s, bob, no_game, clock);
        ASSERT_FALSE(r);
        EXPECT_EQ(test::entries_below(account_dir(3)), before);
        EXPECT_EQ(r.error().outer(), "nothing was restored");
        // The error chain runs from the outer "nothing was restored", through the step that names
        // the account's path, to the root cause. Only a cause in the store's own words is
        // compared, since an operating-system message varies.
        EXPECT_EQ(r.error().chain().at(1), c.says);
        if (!c.why.empty()) {
            EXPECT_EQ(r.error().root(), c.why);
        }
        EXPECT_EQ(read(cfg(3) / "a.cfg"), "bob a");
        EXPECT_FALSE(path_exists(cfg(3) / "new"));
        // The count stays at 1, so the destination checks run before the safety snapshot.
        EXPECT_EQ(list_snapshots("cs2").size(), 1u);
        test::expect_no_temp_files(cfg(3));
    }
}

// Enough files that the batch copies and stages them from several threads: the snapshot holds
// them all, and a restore whose middle file is blocked stops on that one, changing nothing.
TEST_F(SnapshotStoreTest, ManyFilesAreCopiedFromSeveralThreadsAndAFailureStillChangesNothing) {
    constexpr int kFiles = 300;
    // Zero-padded names f000.cfg to f299.cfg sort numerically, so file 150 sits in the middle of
    // the batch.
    auto name = [](int i) { return fmt::format("f{:03}.cfg", i); };
    for (int i = 0; i < kFiles; ++i) put(2, name(i), "snap " + std::to_string(i));
    auto s = make(alice, "many", false);
    ASSERT_EQ(s.meta.files, static_cast<uint64_t>(kFiles));
    tick();
    for (int i = 0; i < kFiles; ++i) put(3, name(i), "bob " + std::to_string(i));
    fs::remove(cfg(3) / name(150));
    // File 150 in bob's folder becomes a folder, which no file can replace.
    fs::create_directories(cfg(3) / name(150) / "inside");
    auto r = restore_snapshot(steam, game, s, bob, no_game, clock);
    ASSERT_FALSE(r);
    // Even with copies spread over threads, the error names the blocked file, and every other file
    // keeps bob's content.
    EXPECT_EQ(r.error().chain().at(1), "writing " + path_display(cfg(3) / name(150)));
    for (int i = 0; i < kFiles; ++i) {
        if (i != 150) { ASSERT_EQ(read(cfg(3) / name(i)), "bob " + std::to_string(i)) << i; }
    }
    test::expect_no_temp_files(cfg(3));

    // With the block gone, the same restore replaces all 300 files.
    ASSERT_TRUE(remove_dir_all(cfg(3) / name(150)));
    r = restore_snapshot(steam, game, s, bob, no_game, clock);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->count, static_cast<uint64_t>(kFiles));
    for (int i = 0; i < kFiles; ++i) ASSERT_EQ(read(cfg(3) / name(i)), "snap " + std::to_string(i)) << i;
    test::expect_no_temp_files(cfg(3));
}

TEST_F(SnapshotStoreTest, RestoringAnOldAutomaticSnapshotKeepsIt) {
    put(2, "config.cfg", "oldest");
    // auto0 is the oldest of ten automatic snapshots. The next nine follow one second apart, so
    // auto1 takes the following second.
    auto oldest = make(alice, "auto0", true);
    put(2, "config.cfg", "later");
    for (int i = 1; i < 10; ++i) {
        tick();
        make(alice, "auto" + std::to_string(i), true);
    }
    tick();
    put(3, "config.cfg", "bob");
    // The safety snapshot is the eleventh automatic one; its pruning must not take the
    // snapshot being restored.
    auto r = restore_snapshot(steam, game, oldest, bob, no_game, clock);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(read(cfg(3) / "config.cfg"), "oldest");
    EXPECT_TRUE(find_snapshot("cs2", oldest.id));
    EXPECT_FALSE(find_snapshot("cs2", "20250301-140513-auto1"));
}

TEST_F(SnapshotStoreTest, RefreshRecapturesAndMovesToTheTop) {
    put(2, "a.cfg", "old a");
    put(2, "gone.cfg", "gone");
    auto s = make(alice, "refresh me", false);
    tick();
    make(alice, "other", false);
    // An hour passes, so the refreshed snapshot becomes the newest and moves above "other".
    tick(3600);
    put(2, "a.cfg", "new a");
    put(2, "b/c.cfg", "new c");
    ASSERT_TRUE(remove_file(cfg(2) / "gone.cfg"));
    // A leftover of an earlier refresh does not get in the way.
    fs::create_directories(s.path / "files.old" / "x");
    fs::create_directories(s.path / "files.new" / "y");
    // The refresh recaptures alice's current files under the same id and name, sets created to
    // now, and counts 2 (a.cfg and b/c.cfg). gone.cfg disappears because the files tree is
    // replaced, not merged.
    auto r = refresh_snapshot(steam, game, s, clock);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->count, 2u);
    auto list = list_snapshots("cs2");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, s.id);
    EXPECT_EQ(list[0].meta.created, now);
    EXPECT_EQ(list[0].meta.files, 2u);
    EXPECT_EQ(list[0].meta.name, "refresh me");
    fs::path files = s.path / "files" / "local" / "cfg";
    EXPECT_EQ(read(files / "a.cfg"), "new a");
    EXPECT_EQ(read(files / "b" / "c.cfg"), "new c");
    EXPECT_FALSE(path_exists(files / "gone.cfg"));
    EXPECT_FALSE(path_exists(s.path / "files.new"));
    EXPECT_FALSE(path_exists(s.path / "files.old"));
}

TEST_F(SnapshotStoreTest, RefreshThatCannotWriteTheRecordKeepsTheOldFiles) {
    put(2, "a.cfg", "old a");
    auto s = make(alice, "s", false);
    put(2, "a.cfg", "new a");
    // A folder where snapshot.json should be replaced.
    ASSERT_TRUE(remove_file(s.path / "snapshot.json"));
    // With a folder where the record goes, writing it fails. The check that follows shows the old
    // files tree is kept, so the new files do not stay in place without their record.
    fs::create_directories(s.path / "snapshot.json" / "x");
    auto r = refresh_snapshot(steam, game, s, clock);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().outer(), "writing " + path_display(s.path / "snapshot.json"));
    EXPECT_EQ(read(s.path / "files" / "local" / "cfg" / "a.cfg"), "old a");
}

TEST_F(SnapshotStoreTest, RefreshOfAnImportFailsAndChangesNothing) {
    // An import records source account 0. A refresh therefore looks in account 0's folder, finds
    // nothing, and must leave the record and the files as they were.
    auto imp = import_cloud_snapshot(game, "cloud", "x (cloud)", {{"local/cfg/a.cfg", "A"}}, clock);
    ASSERT_TRUE(imp);
    std::string before = read(imp->path / "snapshot.json");
    auto r = refresh_snapshot(steam, game, *imp, clock);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              "no Counter-Strike 2 config files found for this account in " + path_display(account_dir(0)));
    EXPECT_EQ(read(imp->path / "snapshot.json"), before);
    EXPECT_EQ(read(imp->path / "files" / "local" / "cfg" / "a.cfg"), "A");
}

TEST_F(SnapshotStoreTest, DeleteActionRemovesTheFolderAndItsLinks) {
    put(2, "a.cfg", "1");
    auto s = make(alice, "doomed", false);
    std::vector<AutoRestoreLink> links{
        {"cs2", s.id, std::nullopt}, {"cs2", "other", 3}, {"cs2", s.id, 3}, {"csgo", s.id, 3}, {"cs2", "other", 4}};
    std::vector<std::string> reports;
    // The sink turns each result into a line, and errors are prefixed "ERR ".
    auto sink = [&](const Result<std::string>& r) { reports.push_back(r ? *r : "ERR " + r.error().display()); };
    forget_snapshot_links(links, game, s.id);
    delete_snapshot_action(game, s.id, sink);
    EXPECT_EQ(reports, std::vector<std::string>{"Deleted \"doomed\""});
    EXPECT_FALSE(path_exists(s.path));
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].snapshot, "other");
    EXPECT_EQ(links[1].game_id, "csgo");
    EXPECT_EQ(links[2].account_id, std::optional<uint32_t>(4));
    // Already gone: no report, the links still go.
    links.push_back({"cs2", s.id, std::nullopt});
    forget_snapshot_links(links, game, s.id);
    delete_snapshot_action(game, s.id, sink);
    // A second delete of a missing folder reports nothing, while forgetting still removes the
    // newly added link.
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(links.size(), 3u);
}

TEST_F(SnapshotStoreTest, RestoreActionReports) {
    put(2, "a.cfg", "1");
    auto s = make(alice, "mine", false);
    std::vector<std::string> reports;
    auto sink = [&](const Result<std::string>& r) { reports.push_back(r ? *r : "ERR " + r.error().display()); };
    // In order, the actions fail for no steam install, for an unknown id, and for a probe that
    // reports the game's process running. The last one succeeds and reports the name, the account
    // and the file count.
    restore_snapshot_action(std::nullopt, game, s.id, bob, no_game, sink);
    restore_snapshot_action(steam, game, "nope", bob, no_game, sink);
    // The action asks the probe it was given.
    restore_snapshot_action(steam, game, s.id, bob, [](std::string_view exe) { return exe == "cs2.exe"; }, sink);
    restore_snapshot_action(steam, game, s.id, bob, no_game, sink);
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "ERR Steam not found", "ERR snapshot missing",
                           "ERR Counter-Strike 2 is running (cs2.exe); close it first or it will overwrite the "
                           "restored files on exit",
                           "Restored \"mine\" to Account 3 (1 file)"}));

    // A snapshot made on another system, holding names this one may not open: the report names
    // each file it left out, as a snapshot does, and is an error (the account lacks them).
    const std::vector<std::string> foreign = {"a:b.cfg", "aux.txt", "trail.", "q?.cfg"};
    // A snapshot gets files whose names some systems refuse. If none can be written here, the rest
    // of the test is skipped.
    auto other = make(alice, "other system", false);
    for (const std::string& name : foreign)
        if (!test::write_foreign_file(other.path / "files" / "local" / "cfg", name, name))
            GTEST_SKIP() << "no file of another system's can be made here";
    reports.clear();
    restore_snapshot_action(steam, game, other.id, bob, no_game, sink);
    ASSERT_EQ(reports.size(), 1u);
    std::vector<std::string> left_out;
    // The expected notes come from the same name check the store uses, so the test follows
    // whatever this system refuses. On Windows all four are refused.
    for (const std::string& name : foreign)
        if (is_name_the_system_cannot_open(name)) left_out.push_back("local/cfg/" + name + ": this system can't open a file of that name");
#ifdef _WIN32
    EXPECT_EQ(left_out.size(), foreign.size());
#endif
    // If every name can be opened, all five files are restored.
    if (left_out.empty()) {
        EXPECT_EQ(reports[0], "Restored \"other system\" to Account 3 (5 files)");
        for (const std::string& name : foreign) EXPECT_EQ(read(cfg(3) / path_from_utf8(name)), name);
    } else {
        EXPECT_TRUE(reports[0].starts_with(fmt::format("ERR Restored \"other system\" to Account 3 (1 file) (skipped {} entries: ",
                                                       left_out.size())))
            << reports[0];
        for (const std::string& note : left_out) EXPECT_NE(reports[0].find(note), std::string::npos) << reports[0];
        EXPECT_EQ(read(cfg(3) / "a.cfg"), "1");
    }
}

TEST_F(SnapshotStoreTest, ImportStoresOnlyAcceptableNames) {
    // Only names that pass the file-name check are stored: 2 of the 9. Paths with traversal,
    // absolute or drive paths, backslashes, a wrong extension, another root or an empty segment
    // are dropped, not rejected as a whole.
    std::map<std::string, std::string> files{
        {"local/cfg/config.cfg", "c"},  {"local/cfg/sub/Keys.VCFG", "k"}, {"local/cfg/../evil.cfg", "x"},
        {"/etc/evil.cfg", "x"},         {"C:/evil.cfg", "x"},             {"local\\cfg\\evil.cfg", "x"},
        {"local/cfg/evil.exe", "x"},    {"other/evil.cfg", "x"},          {"local/cfg//evil.cfg", "x"},
    };
    auto r = import_cloud_snapshot(game, "  Pro: config ", "Pro (cloud)", files, clock);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->id, "20250301-140512-Pro--config");
    // The stored name keeps the label as given, untrimmed, while the id uses the sanitized label.
    // Source account 0 and the given source label mark the snapshot as imported.
    EXPECT_EQ(r->meta.name, "  Pro: config ");
    EXPECT_EQ(r->meta.source_account_id, 0u);
    EXPECT_EQ(r->meta.source_label, "Pro (cloud)");
    EXPECT_EQ(r->meta.files, 2u);
    EXPECT_FALSE(r->meta.automatic);
    EXPECT_EQ(read(r->path / "files" / "local" / "cfg" / "config.cfg"), "c");
    EXPECT_EQ(read(r->path / "files" / "local" / "cfg" / "sub" / "Keys.VCFG"), "k");
    // Nothing is written outside the snapshot's files tree or at the backups root.
    EXPECT_FALSE(path_exists(tmp / "appdata" / "Quellmark" / "backups" / "evil.cfg"));
    EXPECT_FALSE(path_exists(r->path / "files" / "evil.cfg"));
    EXPECT_EQ(find_snapshot("cs2", r->id)->meta, r->meta);

    // The same name within the same second gets a folder of its own.
    auto again = import_cloud_snapshot(game, "  Pro: config ", "Pro (cloud)", {{"local/cfg/other.cfg", "o"}}, clock);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, "20250301-140512-Pro--config-2");
    // The record on disk is exactly what snapshot_meta_json produces for the returned meta.
    EXPECT_EQ(read(r->path / "snapshot.json"), snapshot_meta_json(r->meta));

    // With no usable name, the import fails and creates no folder.
    auto none = import_cloud_snapshot(game, "bad", "b", {{"local/cfg/a.exe", "x"}, {"cfg/a.cfg", "x"}}, clock);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().display(), "the downloaded config contained no usable files");
    EXPECT_FALSE(path_exists(backups() / "20250301-140512-bad"));
}

TEST_F(SnapshotStoreTest, AFailedImportLeavesNoFolder) {
    // "a.cfg" is written first, so "a.cfg/b.cfg" cannot get its folder.
    const std::map<std::string, std::string> files{{"local/cfg/a.cfg", "x"}, {"local/cfg/a.cfg/b.cfg", "y"}};
    auto r = import_cloud_snapshot(game, "clash", "c", files, clock);
    ASSERT_FALSE(r);
    const fs::path blocked = backups() / "20250301-140512-clash" / "files" / "local" / "cfg" / "a.cfg";
    EXPECT_EQ(r.error().outer(), "creating " + path_display(blocked));
    // The failure names the path it could not create, and the half-built snapshot folder is
    // removed.
    EXPECT_TRUE(folders().empty());
}

// Only regular files directly in the game folder are collected, with config extensions matched in
// any case and sizes up to 1 MiB inclusive: exact.cfg at 1048576 bytes is kept and big.cfg at one
// byte more is not. Subfolders and other extensions are ignored.
TEST_F(SnapshotStoreTest, CollectsSmallConfigFilesDirectlyInTheFolder) {
    put(2, "a.cfg", "a");
    put(2, "B.TXT", "b");
    put(2, "keys.vcfg", "k");
    put(2, "exact.cfg", std::string(1024 * 1024, 'e'));
    put(2, "big.cfg", std::string(1024 * 1024 + 1, 'e'));
    put(2, "image.png", "p");
    put(2, "sub/deep.cfg", "d");
    auto r = collect_account_config_files(steam, game, 2);
    ASSERT_TRUE(r) << r.error().display();
    std::vector<std::string> keys;
    for (auto& [k, v] : *r) keys.push_back(k);
    // Keys are in std::map byte order, so "B.TXT" precedes "a.cfg" because uppercase letters sort
    // first.
    EXPECT_EQ(keys, (std::vector<std::string>{"local/cfg/B.TXT", "local/cfg/a.cfg", "local/cfg/exact.cfg",
                                              "local/cfg/keys.vcfg"}));
    EXPECT_EQ(r->at("local/cfg/a.cfg"), "a");
    auto none = collect_account_config_files(steam, game, 3);
    ASSERT_FALSE(none);
    // This error, unlike creation's, names no folder.
    EXPECT_EQ(none.error().display(), "no Counter-Strike 2 config files found for this account");
}

TEST_F(SnapshotStoreTest, TreeCopyErrorsNameThePath) {
    test::TempDir t;
    t.write("src/a.cfg", "a");
    // A folder where the file should go.
    fs::create_directories(t / "dst" / "a.cfg");
    // The first entry of the chain names the step and its path: copying the source file here,
    // creating the destination folder next, and reading the source last.
    auto r = copy_folder_tree(t / "src", t / "dst");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chain().front(), "copying " + path_display(t / "src" / "a.cfg"));
    // A file where the destination folder should go.
    t.write("file", "x");
    r = copy_folder_tree(t / "src", t / "file" / "sub");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chain().front(), "creating " + path_display(t / "file" / "sub"));
    r = copy_folder_tree(t / "missing", t / "out");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chain().front(), "reading " + path_display(t / "missing"));
    // A missing source keeps its not-found kind through the wrapping, so callers can tell it apart
    // from other failures.
    EXPECT_TRUE(r.error().is_not_found());
}

// What killed creates and writes leave goes at the next start, once nothing touched it for a
// minute; a user's own folders, links and files with names like those stay.
TEST_F(SnapshotStoreTest, StartUpRemovesOnlyTheStoresOwnLeftovers) {
    auto at = [&](const std::string& name) { return backups() / path_from_utf8(name); };
    // As a killed creation leaves its folder: the store's mark, some files, no record.
    auto dir = [&](const std::string& name, bool with_record, bool marked = true) {
        fs::create_directories(at(name) / "files" / "local" / "cfg");
        std::ofstream(at(name) / "files" / "local" / "cfg" / "a.cfg") << "x";
        if (with_record) std::ofstream(at(name) / "snapshot.json") << "{}";
        if (marked) fs::create_directories(at(name) / ".creating");
    };
    // Every removable folder has a name the store can give and carries the mark but no record.
    // That covers the bare label, a number of 2 or more, an empty label, non-ASCII letters, and a
    // 40-character label ending in "-", the only kind that can end so.
    const std::vector<std::string> abandoned = {"20250301-140512-auto", "20250301-140512-auto-2",
                                                "20250301-140512--3", "20250301-140512-\xc3\xa4_x-y",
                                                // A label cut to its most characters can end in "-".
                                                "20250301-140512-" + std::string(39, 'a') + "-",
                                                "20250301-140512-" + std::string(39, 'a') + "--2"};
    for (const auto& name : abandoned) dir(name, false);
    // Killed before its mark: nothing in it.
    fs::create_directories(at("20250301-140512-empty"));
    // Names the store never gives, the number 1 above all (the first try has none), and the
    // user's own folder of a name like the store's, without its mark.
    const std::vector<std::string> kept_dirs = {"20250301-140512-listed", "my backups", "20250301-140512",
                                                "20250301-140512-two words", "2025030-140512-x",
                                                "20250301-140512-x-", "20250301-140512-" + std::string(40, 'a') + "-",
                                                "20250301-140512--1", "20250301-140512-" + std::string(40, 'a') + "-1",
                                                "20250301-140512-unmarked"};
    dir(kept_dirs[0], true);
    // Every kept folder except "unmarked" gets the mark, so the kept ones test the name rules, not
    // the mark.
    for (size_t i = 1; i < kept_dirs.size(); ++i) dir(kept_dirs[i], false, kept_dirs[i] != "20250301-140512-unmarked");
    // A plain file with a store-like name is not a folder and stays.
    std::ofstream(backups() / "20250301-140512-file") << "a user's file";

    put(2, "a.cfg", "mine");
    put(2, "sub/b.cfg", "mine");
    const std::vector<std::string> temps = {".a.cfg.0123456789abcdef.tmp", "sub/.b.cfg.89abcdef01234567.tmp"};
    // Others' names, and a restore's without its record: what can't be told as the program's
    // own stays.
    std::vector<std::string> kept_files = {"a.cfg.0123456789abcdef.tmp", ".a.cfg.0123abcd.tmp",
                                           ".a.cfg.0123456789abcdef.tmp.bak", "sub/.b.cfg.89abcdef01234567.txt",
                                           ".a.cfg.0123456789abcdef.new", ".a.cfg.0123456789abcdef.old"};
#ifndef _WIN32
    // A folder that ignores case holds this and the temporary above as one file.
    kept_files.push_back(".a.cfg.0123456789ABCDEF.tmp");
#endif
    for (const auto& t : temps) put(2, t, "cut short");
    for (const auto& t : kept_files) put(2, t, "a user's file");

    // Folders, whatever their names, below the game path and beside it: the user's.
    auto in_account = [&](const std::string& rel) { return account_dir(2) / path_from_utf8(rel); };
    // Folders stay whatever their names, since only files are removed as temporaries.
    const std::vector<std::string> kept_folders = {"local/cfg/.mine.12345678.tmp", "local/.cfg.12345678.tmp",
                                                   "local/.cfg.0123456789abcdef.tmp",
                                                   "local/cfg/.sub.0123456789abcdef.new"};
    for (const auto& f : kept_folders) {
        fs::create_directories(in_account(f));
        ASSERT_TRUE(write_file_atomic(in_account(f) / "x.cfg", "a user's file"));
    }
#ifndef _WIN32
    // Links named like temporaries lead to the user's folders and files: link and target stay.
    const std::vector<std::pair<std::string, fs::path>> kept_links = {
        {"local/.cfg.89abcdef01234567.tmp", tmp / "mine beside"},
        {"local/cfg/.linked.89abcdef01234567.tmp", tmp / "mine below"},
        {"local/cfg/.c.cfg.89abcdef01234567.tmp", tmp / "mine below" / "x.cfg"}};
    for (const auto& [link, target] : kept_links) {
        if (!fs::exists(target)) {
            fs::create_directories(target);
            ASSERT_TRUE(write_file_atomic(target / "x.cfg", "a user's file"));
        }
        // A link named like a temporary is kept, and so is what it points to.
        fs::create_symlink(target, in_account(link));
    }
#endif

    // Everything is fresh: another instance may be making it right now.
    remove_snapshot_leftovers();
    remove_restore_leftovers(steam, {game});
    for (const auto& name : abandoned) EXPECT_TRUE(fs::exists(at(name))) << name;
    for (const auto& t : temps) EXPECT_TRUE(fs::exists(cfg(2) / t)) << t;

    // With a zero age, everything old enough is removed, and the checks below show that only the
    // store's own leftovers went.
    remove_snapshot_leftovers(std::chrono::seconds(0));
    // Restore leftovers are looked for in each account's game paths, for each game passed in.
    remove_restore_leftovers(steam, {game}, std::chrono::seconds(0));
    for (const auto& name : abandoned) EXPECT_FALSE(fs::exists(at(name))) << name;
    EXPECT_FALSE(fs::exists(at("20250301-140512-empty")));
    for (const auto& name : kept_dirs) EXPECT_TRUE(fs::exists(at(name) / "files" / "local" / "cfg" / "a.cfg")) << name;
    EXPECT_TRUE(fs::exists(backups() / "20250301-140512-file"));
    for (const auto& t : temps) EXPECT_FALSE(fs::exists(cfg(2) / t)) << t;
    for (const auto& t : kept_files) EXPECT_EQ(read(cfg(2) / t), "a user's file") << t;
    EXPECT_EQ(read(cfg(2) / "a.cfg"), "mine");
    EXPECT_EQ(read(cfg(2) / "sub" / "b.cfg"), "mine");
    for (const auto& f : kept_folders) EXPECT_EQ(read(in_account(f) / "x.cfg"), "a user's file") << f;
#ifndef _WIN32
    for (const auto& [link, target] : kept_links) EXPECT_TRUE(fs::is_symlink(in_account(link))) << link;
    EXPECT_EQ(read(tmp / "mine beside" / "x.cfg"), "a user's file");
    EXPECT_EQ(read(tmp / "mine below" / "x.cfg"), "a user's file");
#endif
}

}  // namespace
}  // namespace qm
