/*
 * Tests the account and snapshot services over an AppFixture: how refresh_steam keeps or replaces
 * the selected account, the account lookups and labels, how cs2_game picks a game definition, and
 * the safety backup that account writes go through. Each test sets the fixture's steam folder and
 * active user before make() or refresh_steam, so the App reads them as it reads the system. The
 * backup tests check the error text a caller shows, and that neither the account's files nor the
 * snapshot store change when the backup fails.
 */
#include <gtest/gtest.h>

#include "snapshots/backup.hpp"
#include "ui/app_fixture.hpp"
#include "ui/services.hpp"

namespace qm {
namespace {

class ServicesTest : public test::AppFixture {};

// The table walks refresh_steam's choice: a selected account that is still listed stays; a
// vanished one gives way to Steam's active account, else to the first by label; without Steam only
// the active user remains. An id that isn't listed is labelled "Account <id>".
TEST_F(ServicesTest, RefreshKeepsOrChoosesTheSelectedAccount) {
    struct Case {
        const char* what;
        bool steam;
        std::optional<uint32_t> selected;
        std::optional<uint32_t> active;
        std::optional<uint32_t> expected;
        const char* label;
    };
    // Listed accounts, sorted by label: Alice (22), Bob (11).
    const Case cases[] = {
        {"still listed, Steam on another", true, 11, 22, 11, "Bob (login11)"},
        {"gone, Steam's active account", true, 33, 22, 22, "Alice (login22)"},
        {"gone, no active account: the first", true, 33, std::nullopt, 22, "Alice (login22)"},
        {"active account not listed", true, std::nullopt, 55, 55, "Account 55"},
        {"no Steam, active in the registry", false, 11, 44, 44, "Account 44"},
        {"nothing at all", false, 11, std::nullopt, std::nullopt, "\xE2\x80\x94"},
    };
    const std::filesystem::path dir = make_steam({{11, "Bob"}, {22, "Alice"}});
    make();
    for (const Case& c : cases) {
        // One App serves every case, so each case sets all the inputs refresh_steam reads before
        // calling it.
        steam = c.steam ? std::optional(dir) : std::nullopt;
        active_user = c.active;
        app->config.ui.account = c.selected;
        refresh_steam(*app);
        EXPECT_EQ(app->steam_dir, steam) << c.what;
        EXPECT_EQ(app->accounts.size(), c.steam ? 2u : 0u) << c.what;
        EXPECT_EQ(app->config.ui.account, c.expected) << c.what;
        EXPECT_EQ(account_label(*app, app->config.ui.account), c.label) << c.what;
    }
}

// An id that isn't listed still yields an account, so the lookups don't fail. The selected
// account's cfg folder follows the selection and is empty once the selection is reset.
TEST_F(ServicesTest, AccountLookups) {
    steam = make_steam({{11, "Bob"}});
    make();
    EXPECT_EQ(find_account(app->accounts, 11).persona_name, "Bob");
    const SteamAccount bare = find_account(app->accounts, 99);
    // Equal to an account built from the id alone: both optional fields are empty.
    EXPECT_EQ(bare, (SteamAccount{std::nullopt, std::nullopt, 99}));
    EXPECT_EQ(selected_account(*app), find_account(app->accounts, 11));
    EXPECT_EQ(app->page_context().selected_account_cfg_dir(), account_cfg_dir(*steam, 11));
    app->config.ui.account.reset();
    EXPECT_EQ(selected_account(*app), std::nullopt);
    EXPECT_EQ(app->page_context().selected_account_cfg_dir(), std::nullopt);
    EXPECT_EQ(account_label(*app, std::nullopt), "\xE2\x80\x94");
}

// Only a game whose first field is exactly "cs2" is taken from the settings. "CS2" with the same
// other values does not count, and without a match the first built-in game is returned.
TEST_F(ServicesTest, Cs2GameFromTheSettingsOrBuiltIn) {
    make();
    app->config.games = {GameDef{"CS2", "upper", 730, {"a"}, "x.exe"}, GameDef{"cs2", "mine", 730, {"b"}, "y.exe"}};
    EXPECT_EQ(cs2_game(*app).name, "mine");
    app->config.games = {GameDef{"CS2", "upper", 730, {"a"}, "x.exe"}};
    EXPECT_EQ(cs2_game(*app), default_games().front());
}

TEST_F(ServicesTest, SafetyBackupNeedsSteamAndAnAccount) {
    make();
    app->config.ui.account.reset();
    Status s = account_write_seams(*app).safety_backup("Before binds change");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().display(), "Steam not found");
    // An empty Steam folder gets past the first check, so the error becomes the missing account.
    // This shows the Steam check comes before the account check.
    steam = make_steam({});
    refresh_steam(*app);
    s = account_write_seams(*app).safety_backup("Before binds change");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().display(), "no account selected");
}

TEST_F(ServicesTest, SafetyBackupSnapshotsTheSelectedAccount) {
    steam = make_steam({{11, "Bob"}});
    tmp.write("steam/userdata/11/730/local/cfg/cs2_user_keys_0_slot0.vcfg", "keys");
    make();
    ASSERT_TRUE(account_write_seams(*app).safety_backup("Before binds change"));
    // The App's list follows only when asked.
    EXPECT_TRUE(app->snapshots.empty());
    // safety_backup writes to the store only; app->snapshots changes when refresh_snapshots
    // rereads it.
    refresh_snapshots(*app);
    ASSERT_EQ(app->snapshots.size(), 1u);
    const SnapshotMeta& m = app->snapshots[0].meta;
    EXPECT_EQ(m.name, "Before binds change");
    EXPECT_EQ(m.game_id, "cs2");
    EXPECT_EQ(m.source_account_id, 11u);
    EXPECT_TRUE(m.automatic);
    // One file, because only the one key file exists under the account's cfg folder.
    EXPECT_EQ(m.files, 1u);
    // Listed under "cs2" also when the settings' games lack it.
    app->config.games.clear();
    refresh_snapshots(*app);
    EXPECT_EQ(app->snapshots.size(), 1u);
}

TEST_F(ServicesTest, FailedSnapshotStopsTheWrite) {
    steam = make_steam({{11, "Bob"}});
    const auto keys = tmp.write("steam/userdata/11/730/local/cfg/cs2_user_keys_0_slot0.vcfg", "keys");
    make();
    // The store cannot be made: a file stands where the settings folder should be.
    tmp.write("appdata/Quellmark", "not a folder");
    // What a guarded save does: nothing is written when the snapshot failed.
    auto guarded_write = [&](App& a) -> Status {
        // QM_TRY_VOID returns the backup's error at once, so write_file_atomic never runs.
        QM_TRY_VOID(account_write_seams(a).safety_backup("Before binds change"));
        return write_file_atomic(keys, "changed");
    };
    Status s = guarded_write(*app);
    ASSERT_FALSE(s);
    const std::string text = s.error().display();
    // rfind at position 0 tests for the prefix; the next check requires a cause after it.
    EXPECT_EQ(text.rfind("safety backup failed; nothing was changed: ", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("safety backup failed; nothing was changed: ").size());
    EXPECT_EQ(tmp.read("steam/userdata/11/730/local/cfg/cs2_user_keys_0_slot0.vcfg"), "keys");

    // An account with nothing to save fails the same way, and leaves no half-made snapshot.
    std::filesystem::remove(tmp / "appdata/Quellmark");
    // With the key file gone the account has nothing to save, which is a second way for the backup
    // to fail.
    std::filesystem::remove(keys);
    s = account_write_seams(*app).safety_backup("Before crosshair change");
    ASSERT_FALSE(s);
    // The outermost message comes first in the chain. The empty list below shows that no partial
    // snapshot was kept.
    EXPECT_EQ(s.error().chain().front(), "safety backup failed; nothing was changed");
    EXPECT_TRUE(list_snapshots("cs2").empty());
}

}  // namespace
}  // namespace qm
