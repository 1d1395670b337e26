/*
 * Tests the key-bindings editor in two layers: pure helpers (change counting, copying binds as
 * commands, inserting commands, script hints, confirmation text) and the BindsEditor's per-key
 * editing state. The save path is tested through save_binds_to_account against a Steam folder and
 * settings folder that BindsSaveTest builds in a temp directory. Every refusal shown here (no
 * account, failed load, running game, a command the file cannot hold, failed snapshot) leaves the
 * keys file and the snapshot list untouched. Once the bindings are written, a later failure with
 * the program cfg is still returned as an error, but its text begins with "Binds saved."
 */
#include "binds/binds_editor.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "snapshots/backup.hpp"
#include "binds/binds.hpp"
#include "scripts/script_cfg.hpp"
#include "scripts/script_keys.hpp"
#include "settings/program_cfg.hpp"
#include "steam/game_files.hpp"
#include "steam/game_fixtures.hpp"
#include "steam/steam.hpp"
#include "support/temp_dir.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST(BindsEditor, ChangeCount) {
    struct Case {
        KeyBindings current, saved;
        size_t changes;
    };
    // In the last case, a (+left against +right), b (+jump against absent) and c (unbound against
    // slot1) differ. d is unbound on one side and absent on the other, so the count is 3.
    const Case cases[] = {
        {{}, {}, 0},
        {{{"a", "+left"}}, {{"a", "+left"}}, 0},
        {{{"a", "+jump"}}, {{"a", "+left"}}, 1},
        // Absent, unbound and blank are all "no command".
        {{{"a", "<unbound>"}}, {}, 0},
        {{{"a", "  "}}, {{"a", "<unbound>"}}, 0},
        {{}, {{"a", "+left"}}, 1},
        // The game ends some commands with a carriage return: blanks at the ends change nothing.
        {{{"x", "slam_play"}}, {{"x", "slam_play\r"}}, 0},
        {{{"x", "slam_play; say x"}}, {{"x", "slam_play\r"}}, 1},
        {{{"a", "+left"}, {"b", "+jump"}, {"c", "<unbound>"}}, {{"a", "+right"}, {"c", "slot1"}, {"d", "<unbound>"}}, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(count_binds_changes(c.current, c.saved), c.changes);
}

TEST(BindsEditor, CopyAsBindCommands) {
    // "SPACE" sorts before "a" because uppercase letters have lower byte values; the double quotes
    // around hi come out as single quotes, as format_bind_line writes them.
    const KeyBindings b = {{"a", "say \"hi\""}, {"b", "<unbound>"}, {"c", " "}, {"SPACE", "+jump"}};
    // Key order; explicit unbinds left out, blank commands kept.
    EXPECT_EQ(binds_as_commands(b), "bind \"SPACE\" \"+jump\"\nbind \"a\" \"say 'hi'\"\nbind \"c\" \" \"\n");
    // An empty map gives empty text, not a lone newline.
    EXPECT_EQ(binds_as_commands({}), "");
}

TEST(BindsEditor, InsertCommand) {
    // With true the new command is appended after "; ". Trailing semicolons and blanks are trimmed
    // first, so "  buy ak47;; " becomes "buy ak47" before the join. Blank text yields only the new
    // command, and false replaces the text.
    EXPECT_EQ(insert_command_text("buy ak47;", "+jump", true), "buy ak47; +jump");
    EXPECT_EQ(insert_command_text("  buy ak47;; ", "+jump", true), "buy ak47; +jump");
    EXPECT_EQ(insert_command_text("  ", "+jump", true), "+jump");
    EXPECT_EQ(insert_command_text("buy ak47;", "+jump", false), "+jump");
}

TEST(BindsEditor, ProgramScriptHint) {
    // A qm_ name counts as a command of its own, with or without + or -, in any part of a
    // semicolon list; as an argument to say it does not.
    EXPECT_TRUE(uses_program_script("+qm_crouch_jump"));
    EXPECT_TRUE(uses_program_script("slot1; -qm_x"));
    EXPECT_FALSE(uses_program_script("say qm_x"));
    EXPECT_FALSE(uses_program_script("+jump"));
}

TEST(BindsEditor, EditsOfOneKey) {
    BindsEditor e;
    // The saved map has a as an explicit unbind, and current starts as a copy of it.
    e.mark_saved(KeyBindings{{"a", "<unbound>"}});
    e.current = e.saved();
    e.selected_key = "a";
    std::vector<Script> scripts;
    // An explicit unbind loads as empty edit text, and edit_key then names the key whose text was
    // loaded.
    e.sync_edit_text();
    EXPECT_EQ(e.edit_text, "");
    EXPECT_EQ(e.edit_key(), "a");

    apply_key_command(e, scripts, "a", "+jump");
    EXPECT_EQ(e.current.at("a"), "+jump");
    EXPECT_EQ(count_binds_changes(e.current, e.saved()), 1u);
    // An empty command is stored as "<unbound>", which equals the saved value, so the change count
    // drops back to 0.
    apply_key_command(e, scripts, "a", "");
    EXPECT_EQ(e.current.at("a"), "<unbound>");
    EXPECT_EQ(count_binds_changes(e.current, e.saved()), 0u);

    // A key that is new since the load reverts to an explicit unbind.
    apply_key_command(e, scripts, "b", saved_command(e, "b"));
    EXPECT_EQ(e.current.at("b"), "<unbound>");

    // Another key selected: its own command is loaded once, then typing is kept.
    e.current.edit()["SPACE"] = "+jump";
    e.selected_key = "SPACE";
    e.sync_edit_text();
    EXPECT_EQ(e.edit_text, "+jump");
    e.edit_text = "+ju";
    // The selected key already equals edit_key, so this second sync keeps the partial typing
    // instead of reloading "+jump".
    e.sync_edit_text();
    EXPECT_EQ(e.edit_text, "+ju");
}

TEST(BindsEditor, ConfirmationTexts) {
    // The count and the account name are filled into the message; the title and button are fixed.
    BindsSaveQuestion q = binds_save_question(3, "Alice");
    EXPECT_EQ(q.title, "Save binds?");
    EXPECT_EQ(q.message, "Write 3 change(s) into Alice's key bindings?\n\nThe current config is backed up first (Configs tab).");
    EXPECT_EQ(q.button, "Save");
}

// A Steam folder with one account whose key bindings file is the fixture, and a settings
// folder for the snapshots, both in a temp folder.
class BindsSaveTest : public ::testing::Test {
protected:
    // Declaration order matters: steam is built from tmp, and keys from steam and account, so
    // these members must stay above keys.
    test::TempDir tmp;
    // Points APPDATA into the temp folder so snapshots are stored under tmp, and list_snapshots
    // sees only this test's snapshots.
    test::ScopedEnv appdata{"APPDATA", path_display(tmp / "appdata")};
    fs::path steam = tmp / "steam";
    const uint32_t account = 2;
    fs::path keys = keys_vcfg_path(account_cfg_dir(steam, account));
    std::string original = test::fixture("cs2_user_keys_0_slot0.vcfg");
    BindsEditor editor;
    Cs2Settings cs2;
    // Counts refresh_snapshots calls, showing whether a save got as far as refreshing the snapshot
    // list.
    int refreshes = 0;

    // Writes the fixture into the account's cfg folder before each test; the ASSERT stops the test
    // if the write fails.
    void SetUp() override {
        test::mkdirs(keys.parent_path());
        ASSERT_TRUE(write_file_atomic(keys, original));
    }
    std::string keys_text() {
        auto r = read_file(keys);
        return r ? *r : "<missing>";
    }
    BindsSaveEnv env() {
        BindsSaveEnv e;
        e.steam_dir = steam;
        e.account = account;
        // Always reports the game closed; RefusedWhileTheGameRuns replaces it to simulate a
        // running game.
        e.check_game_closed = [] { return Status{}; };
        // The App's safety snapshot: the selected account, named by the reason, automatic.
        e.safety_backup = [this](std::string_view reason) -> Status {
            auto r = create_snapshot(steam, default_games().front(), SteamAccount{std::nullopt, std::nullopt, account},
                                     reason, true);
            // The context prefix added here is what FailedSnapshotWritesNothing checks for.
            if (!r) return std::move(r).error().context("safety backup failed; nothing was changed");
            return {};
        };
        e.refresh_snapshots = [this] { ++refreshes; };
        return e;
    }
    void load() { editor.load(steam, account); }
};

TEST_F(BindsSaveTest, LoadStates) {
    editor.selected_key = "F5";
    editor.sync_edit_text();
    ASSERT_EQ(editor.edit_key(), "F5");
    // Loading keeps selected_key but clears edit_key, so the next sync reloads the key's text from
    // the new bindings.
    load();
    EXPECT_FALSE(editor.error());
    EXPECT_FALSE(editor.load_failed());
    EXPECT_EQ(editor.current, editor.saved());
    EXPECT_EQ(editor.current.at("SPACE"), "+jump");
    EXPECT_FALSE(editor.edit_key());
    EXPECT_EQ(editor.selected_key, "F5");

    // Without an account only the error changes.
    editor.load(steam, std::nullopt);
    EXPECT_EQ(editor.error(), "No Steam account selected.");
    EXPECT_EQ(editor.current.at("SPACE"), "+jump");
    editor.load(std::nullopt, account);
    EXPECT_EQ(editor.error(), "No Steam account selected.");

    // An unparsable file empties both maps and blocks saving; the selected key stays.
    ASSERT_TRUE(write_file_atomic(keys, "\"config\" { \"bindings\" {"));
    load();
    EXPECT_EQ(editor.error(), "could not parse key bindings file");
    EXPECT_TRUE(editor.load_failed());
    EXPECT_TRUE(editor.current.empty());
    EXPECT_TRUE(editor.saved().empty());
    EXPECT_EQ(editor.selected_key, "F5");

    // A missing file is an account without bindings yet: saving stays possible.
    ASSERT_TRUE(remove_file(keys));
    // A missing file sets an error naming the read of the path but not load_failed, so a later
    // save may create the file.
    load();
    ASSERT_TRUE(editor.error());
    EXPECT_NE(editor.error()->find(fmt::format("reading {}", path_display(keys))), std::string::npos);
    EXPECT_FALSE(editor.load_failed());
}

TEST_F(BindsSaveTest, SaveWritesTheBindingsKeepsTheRestAndTakesASnapshot) {
    load();
    set_bind(editor.current.edit(), "F5", "+jump");
    // An empty command is stored and written as "<unbound>"; the checks below look for key and
    // value separated by two tabs.
    set_bind(editor.current.edit(), "SPACE", "");
    auto r = save_binds_to_account(editor, needed_program_cfg(cs2), env());
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(*r, "Binds saved.");
    EXPECT_EQ(editor.saved(), editor.current);
    EXPECT_EQ(refreshes, 1);

    const std::string text = keys_text();
    auto back = read_key_bindings(keys);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, editor.current);
    EXPECT_NE(text.find("\"F5\"\t\t\"+jump\""), std::string::npos);
    EXPECT_NE(text.find("\"SPACE\"\t\t\"<unbound>\""), std::string::npos);
    // Everything outside the bindings is kept.
    EXPECT_NE(text.find("\"version\"\t\t\"1\""), std::string::npos);
    EXPECT_NE(text.find("\"analogbindings\""), std::string::npos);
    EXPECT_NE(text.find("\"MOUSE_X\"\t\t\"yaw\""), std::string::npos);

    // The snapshot holds the file as it was before the save.
    const std::vector<SnapshotEntry> snaps = list_snapshots("cs2");
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(snaps[0].meta.name, "Before binds change");
    EXPECT_TRUE(snaps[0].meta.automatic);
    EXPECT_EQ(snaps[0].meta.source_account_id, account);
    auto kept = read_file(snaps[0].path / "files" / "local" / "cfg" / "cs2_user_keys_0_slot0.vcfg");
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, original);
}

TEST_F(BindsSaveTest, SaveRewritesTheProgramCfgForScriptsOnKeys) {
    const fs::path games = tmp / "games";
    const fs::path game_cfg = test::install_game_cfg(steam, games);
    load();
    cs2.scripts = {Script{"Buy", BuyScript{{"ak47"}}, "F1"}};
    // A buy script alone needs no program cfg, so no quellmark.cfg appears. Adding the toggle
    // script below makes needed_program_cfg ask for one, and that save writes it and adds it to
    // autoexec.cfg.
    auto plain = save_binds_to_account(editor, needed_program_cfg(cs2), env());
    ASSERT_TRUE(plain) << plain.error().display();
    EXPECT_EQ(*plain, "Binds saved.");
    EXPECT_FALSE(path_exists(game_cfg / "quellmark.cfg"));

    cs2.scripts.push_back(Script{"Cycle", ToggleScript{{"a", "b"}}, "F2"});
    auto with_cfg = save_binds_to_account(editor, needed_program_cfg(cs2), env());
    ASSERT_TRUE(with_cfg) << with_cfg.error().display();
    EXPECT_EQ(*with_cfg, fmt::format("Binds saved. Wrote {} and added it to autoexec.cfg",
                                     path_display(join_path(*find_game_cfg_dir(steam), "quellmark.cfg"))));
    auto cfg = read_file(game_cfg / "quellmark.cfg");
    ASSERT_TRUE(cfg);
    EXPECT_EQ(*cfg, build_program_cfg_text(std::nullopt, cs2.scripts));

    // A save that did part of its work says which part: the bindings are written all the same.
    ASSERT_TRUE(remove_file(game_cfg / "autoexec.cfg"));
    // A directory in autoexec.cfg's place makes reading it fail after the bindings are written.
    // The result is an error, yet the file and saved() already hold F7.
    test::mkdirs(game_cfg / "autoexec.cfg");
    set_bind(editor.current.edit(), "F7", "slot2");
    auto no_autoexec = save_binds_to_account(editor, needed_program_cfg(cs2), env());
    ASSERT_FALSE(no_autoexec);
    const std::string said = no_autoexec.error().display();
    EXPECT_TRUE(said.starts_with(fmt::format("Binds saved. Wrote {}, but could not add it to autoexec.cfg: reading {}: ",
                                             path_display(join_path(*find_game_cfg_dir(steam), "quellmark.cfg")),
                                             path_display(join_path(*find_game_cfg_dir(steam), "autoexec.cfg")))))
        << said;
    EXPECT_EQ(read_key_bindings(keys)->at("F7"), "slot2");
    EXPECT_EQ(editor.saved(), editor.current);

    std::error_code ec;
    // With the install folder gone, the program cfg cannot be placed; the bindings are still
    // written and the message leads with "Binds saved."
    fs::remove_all(games, ec);
    set_bind(editor.current.edit(), "F6", "slot1");
    auto no_game = save_binds_to_account(editor, needed_program_cfg(cs2), env());
    ASSERT_FALSE(no_game);
    EXPECT_EQ(no_game.error().display(), "Binds saved. Writing quellmark.cfg failed: CS2 install folder not found");
    EXPECT_EQ(read_key_bindings(keys)->at("F6"), "slot1");
    EXPECT_EQ(editor.saved(), editor.current);
}

TEST_F(BindsSaveTest, RefusedWhileTheGameRuns) {
    load();
    set_bind(editor.current.edit(), "F5", "+jump");
    BindsSaveEnv e = env();
    // The predicate says whether an exe is running; this one reports the game's exe as running, so
    // the save is refused with the file, snapshots and unsaved edits as they were.
    e.check_game_closed = [] { return check_cs2_closed([](std::string_view exe) { return exe == "cs2.exe"; }); };
    auto r = save_binds_to_account(editor, needed_program_cfg(cs2), e);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "CS2 is running - it rewrites its config files on exit. Close the game first.");
    EXPECT_EQ(keys_text(), original);
    EXPECT_TRUE(list_snapshots("cs2").empty());
    EXPECT_NE(editor.saved(), editor.current);
}

TEST_F(BindsSaveTest, RefusedWithoutAnAccount) {
    load();
    BindsSaveEnv e = env();
    e.account.reset();
    // A missing account and a missing Steam folder give the same refusal.
    EXPECT_EQ(save_binds_to_account(editor, needed_program_cfg(cs2), e).error().display(), "no account selected");
    e = env();
    e.steam_dir.reset();
    EXPECT_EQ(save_binds_to_account(editor, needed_program_cfg(cs2), e).error().display(), "no account selected");
    EXPECT_EQ(keys_text(), original);
}

TEST_F(BindsSaveTest, RefusedAfterAFailedLoad) {
    // The load failed (the file was briefly unreadable); by save time it reads again, and
    // writing the empty stand-in would wipe every binding.
    ASSERT_TRUE(write_file_atomic(keys, "\"config\" {"));
    load();
    ASSERT_TRUE(editor.load_failed());
    ASSERT_TRUE(write_file_atomic(keys, original));
    set_bind(editor.current.edit(), "F5", "+jump");
    auto r = save_binds_to_account(editor, needed_program_cfg(cs2), env());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), kBindsNotLoadedMessage);
    EXPECT_EQ(keys_text(), original);
    EXPECT_TRUE(list_snapshots("cs2").empty());

    // Reloaded, it saves.
    load();
    set_bind(editor.current.edit(), "F5", "+jump");
    EXPECT_TRUE(save_binds_to_account(editor, needed_program_cfg(cs2), env()));
    // The reload read the restored fixture, so keys other than F5, such as SPACE, keep their
    // commands.
    EXPECT_EQ(read_key_bindings(keys)->at("SPACE"), "+jump");
}

TEST_F(BindsSaveTest, BindTheGameCannotReadIsRefusedBeforeTheSnapshot) {
    load();
    // format_bind_line turns a double quote into a single quote, but the bindings file writer
    // refuses it. The refusal comes before the snapshot, so no snapshot is left behind.
    set_bind(editor.current.edit(), "F5", "say \"gg\"");
    auto r = save_binds_to_account(editor, needed_program_cfg(cs2), env());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), fmt::format("writing {}: the value of \"F5\" holds a double quote, which the game's "
                                               "files cannot hold",
                                               path_display(keys)));
    EXPECT_EQ(keys_text(), original);
    EXPECT_TRUE(list_snapshots("cs2").empty());
    EXPECT_NE(editor.saved(), editor.current);

    // The loaded bare backslash key is written back as the game wrote it.
    set_bind(editor.current.edit(), "F5", "say gg");
    ASSERT_TRUE(save_binds_to_account(editor, needed_program_cfg(cs2), env()));
    // The fixture's bare backslash key is written back unescaped between its quotes.
    EXPECT_NE(keys_text().find("\t\t\"\\\"\t\t\"teammenu\"\n"), std::string::npos) << keys_text();
}

// A command the game wrote with a carriage return at its end shows unchanged, and an edit
// of it saves: without the return, the other keys' returns kept as the game wrote them.
TEST_F(BindsSaveTest, ACommandTheGameEndedWithACarriageReturn) {
    const std::string game_wrote = test::fixture("cs2_user_keys_cr.vcfg");
    ASSERT_TRUE(write_file_atomic(keys, game_wrote));
    load();
    ASSERT_FALSE(editor.error()) << *editor.error();
    std::vector<Script> scripts;
    editor.selected_key = "x";
    editor.sync_edit_text();
    EXPECT_EQ(editor.edit_text, "slam_play");
    // saved_command drops the trailing carriage return, so the key does not show as changed.
    EXPECT_EQ(saved_command(editor, "x"), "slam_play");  // no MODIFIED on the Key card
    apply_key_command(editor, scripts, "x", "slam_play; say x");
    EXPECT_EQ(editor.changes(), 1u);
    // Revert key gives the command back, and nothing is left to save.
    apply_key_command(editor, scripts, "x", saved_command(editor, "x"));
    EXPECT_EQ(editor.changes(), 0u);
    // With no changes, the save rewrites the file byte for byte, carriage returns included.
    ASSERT_TRUE(save_binds_to_account(editor, needed_program_cfg(cs2), env()));
    EXPECT_EQ(keys_text(), game_wrote);

    apply_key_command(editor, scripts, "x", "slam_play; say x");
    auto r = save_binds_to_account(editor, needed_program_cfg(cs2), env());
    ASSERT_TRUE(r) << r.error().display();
    // Only x's value changes; the other keys keep the carriage returns the game wrote.
    EXPECT_EQ(keys_text(), test::replace_all(game_wrote, "\"slam_play\r\"", "\"slam_play; say x\""));
}

TEST_F(BindsSaveTest, SaveAfterAMissingFileCreatesIt) {
    ASSERT_TRUE(remove_file(keys));
    // Something else in the folder for the snapshot to copy.
    ASSERT_TRUE(write_file_atomic(keys.parent_path() / "config.cfg", "x"));
    load();
    set_bind(editor.current.edit(), "SPACE", "+jump");
    auto r = save_binds_to_account(editor, needed_program_cfg(cs2), env());
    ASSERT_TRUE(r) << r.error().display();
    // A new file gets the config and bindings blocks with tab indentation and only the edited key.
    EXPECT_EQ(keys_text(), "\"config\"\n{\n\t\"bindings\"\n\t{\n\t\t\"SPACE\"\t\t\"+jump\"\n\t}\n}\n");
}

TEST_F(BindsSaveTest, FailedSnapshotWritesNothing) {
    load();
    set_bind(editor.current.edit(), "F5", "+jump");
    // The settings folder cannot be made: a file stands where its parent should be.
    ASSERT_TRUE(write_file_atomic(tmp / "blocker", "x"));
    test::ScopedEnv blocked{"APPDATA", path_display(tmp / "blocker" / "appdata")};
    auto r = save_binds_to_account(editor, needed_program_cfg(cs2), env());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().display().starts_with("safety backup failed; nothing was changed: ")) << r.error().display();
    EXPECT_EQ(keys_text(), original);
    EXPECT_NE(editor.saved(), editor.current);
    EXPECT_EQ(refreshes, 0);

    BindsSaveEnv no_store = env();
    // With no safety_backup at all, the save fails with the same prefix, so it never writes
    // without a snapshot.
    no_store.safety_backup = nullptr;
    EXPECT_TRUE(save_binds_to_account(editor, needed_program_cfg(cs2), no_store).error().display().starts_with(
        "safety backup failed; nothing was changed: "));
    EXPECT_EQ(keys_text(), original);
}

}  // namespace
}  // namespace qm
