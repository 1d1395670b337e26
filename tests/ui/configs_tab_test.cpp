#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "snapshots/backup.hpp"
#include "binds/binds.hpp"
#include "binds/binds_editor.hpp"
#include "core/fs.hpp"
#include "ui/app_fixture.hpp"
#include "ui/color.hpp"
#include "ui/pages/binds_tab.hpp"
#include "ui/pages/configs_tab.hpp"
#include "ui/services.hpp"
#include "ui/widgets.hpp"

namespace qm {
namespace {

using test::flat_button_rects;

class ConfigsTabTest : public test::AppFixture {
protected:
    // Steam with Bob (11, one cfg file) and Alice (22, an older copy of it and a file of her own).
    void steam_with_two_accounts() {
        steam = make_steam({{11, "Bob"}, {22, "Alice"}});
        tmp.write("steam/userdata/11/730/local/cfg/config.cfg", "bob");
        tmp.write("steam/userdata/22/730/local/cfg/config.cfg", "alice");
        tmp.write("steam/userdata/22/730/local/cfg/own.cfg", "own");
        active_user = 11;
    }
    App& open_configs() {
        return open(Tab::Configs);
    }
    std::filesystem::path cfg(uint32_t account) { return account_cfg_dir(*steam, account); }
    SnapshotEntry snapshot_of(uint32_t account, std::string_view name, bool automatic = false) {
        auto r = create_snapshot(*steam, cs2_game(*app), find_account(app->accounts, account), name, automatic);
        EXPECT_TRUE(r.ok());
        refresh_snapshots(*app);
        return *r;
    }

    // The page's own buttons, split by column, each top to bottom.
    // Drawn afresh first: a click's own frame still shows the page as it was before it.
    std::vector<ui::Rect> column_buttons(bool left) {
        frame();
        std::vector<ui::Rect> all = flat_button_rects(content_window()->DrawList), out;
        const float middle = content_window()->Pos.x + content_window()->Size.x * 0.4f;
        for (const ui::Rect& r : all)
            if ((r.max.x < middle) == left) out.push_back(r);
        return out;
    }
    // The buttons of one snapshot row, left to right: ["Restore"], "Update", "Delete".
    std::vector<ui::Rect> row_buttons(size_t row) {
        frame();
        ImGuiWindow* w = window_named("/snaps_");
        if (!w) return {};
        std::vector<ui::Rect> all = flat_button_rects(w->DrawList);
        std::vector<float> tops;
        for (const ui::Rect& r : all)
            if (tops.empty() || tops.back() != r.min.y) tops.push_back(r.min.y);
        if (row >= tops.size()) return {};
        std::vector<ui::Rect> out;
        for (const ui::Rect& r : all)
            if (r.min.y == tops[row]) out.push_back(r);
        std::sort(out.begin(), out.end(), [](const ui::Rect& a, const ui::Rect& b) { return a.min.x < b.min.x; });
        return out;
    }
    void confirm_dialog() {
        frame();
        ASSERT_NE(confirm_window(), nullptr);
        click(flat_button_rects(confirm_window()->DrawList).at(0).center());
    }
    std::string toast_text() { return app->toast ? app->toast->text : std::string("<none>"); }
};

TEST_F(ConfigsTabTest, WithoutSteamOnlyTheSteamCardUntilRetryFindsIt) {
    open_configs();
    auto buttons = flat_button_rects(content_window()->DrawList);
    ASSERT_EQ(buttons.size(), 1u);  // "Retry"
    EXPECT_EQ(buttons[0].width(), 100.0f);
    EXPECT_TRUE(test::draw_list_has_color(content_window()->DrawList, ui::col::kError));

    steam_with_two_accounts();
    click(buttons[0].center());
    frame();
    EXPECT_EQ(app->steam_dir, steam);
    EXPECT_EQ(app->accounts.size(), 2u);
    // "Back up now" and "Link" on the left, "Open folder" on the right.
    EXPECT_EQ(column_buttons(true).size(), 2u);
    EXPECT_EQ(column_buttons(false).size(), 1u);
}

TEST_F(ConfigsTabTest, BackUpNow) {
    steam_with_two_accounts();
    std::filesystem::create_directories(*steam / "userdata/33/730/local/cfg");
    open_configs();
    auto red_note = [&] { return test::draw_list_has_color(content_window()->DrawList, ui::col::kError); };
    ASSERT_TRUE(frames_until([&] { return app->configs_page.config_checked_for() == 11u; }));
    EXPECT_FALSE(red_note());

    // Only spaces: named after the account and the time, and the field is emptied.
    app->configs_page.backup_name = "   ";
    click(column_buttons(true).at(0).center());
    ASSERT_TRUE(writes_done());
    ASSERT_EQ(app->snapshots.size(), 1u);
    const SnapshotMeta& m = app->snapshots[0].meta;
    EXPECT_EQ(m.name.rfind("Bob (login11) ", 0), 0u) << m.name;
    EXPECT_FALSE(m.automatic);
    EXPECT_EQ(m.source_account_id, 11u);
    EXPECT_EQ(toast_text(), fmt::format("Backed up 1 file from Bob (login11) as \"{}\"", m.name));
    EXPECT_TRUE(app->configs_page.backup_name.empty());

    app->configs_page.backup_name = "Tournament";
    click(column_buttons(true).at(0).center());
    ASSERT_TRUE(writes_done());
    ASSERT_EQ(app->snapshots.size(), 2u);
    EXPECT_EQ(toast_text(), "Backed up 1 file from Bob (login11) as \"Tournament\"");

    // An account without config: the note shows and the backup fails, keeping the name.
    app->config.ui.account = 33;
    app->configs_page.backup_name = "empty";
    EXPECT_TRUE(frames_until(red_note));
    click(column_buttons(true).at(0).center());
    ASSERT_TRUE(writes_done());
    EXPECT_FALSE(app->toast->ok);
    EXPECT_EQ(toast_text(), "no Counter-Strike 2 config files found for this account in " +
                                path_display(app_userdata_dir(*steam, 33, 730)));
    EXPECT_EQ(app->configs_page.backup_name, "empty");
    EXPECT_EQ(app->snapshots.size(), 2u);

    app->config.ui.account.reset();
    frame();
    click(column_buttons(true).at(0).center());
    EXPECT_EQ(toast_text(), "no account selected");
    EXPECT_EQ(log_lines().at(0).substr(10), "ERROR no account selected");
}

TEST_F(ConfigsTabTest, BackUpCardReadsSteamAndTheDiskEvery2sNotEveryFrame) {
    steam_with_two_accounts();
    std::filesystem::create_directories(*steam / "userdata/33/730/local/cfg");
    open_configs();
    ASSERT_TRUE(frames_until([&] { return app->configs_page.active_user() == 11u; }));
    auto reads = std::make_shared<std::atomic<int>>(0);
    app->seams.read_active_steam_user = [reads, user = active_user.reader()] {
        ++*reads;
        return user();
    };
    auto red_note = [&] { return test::draw_list_has_color(content_window()->DrawList, ui::col::kError); };
    // Another account: its folders are read at once, Steam's registry not before it is due.
    app->config.ui.account = 33;
    ASSERT_TRUE(frames_until(red_note));
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(*reads, 0);

    // The account's first config file shows once the next reading is due.
    tmp.write("steam/userdata/33/730/local/cfg/config.cfg", "x");
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_TRUE(red_note());
    advance(std::chrono::milliseconds(2100));
    EXPECT_TRUE(frames_until([&] { return !red_note(); }));
    EXPECT_EQ(*reads, 1);
}

// The readings scan folders and read Steam's registry: they run on a job thread, one at a
// time; a held one holds up no frame, and its answer is taken in the first frame after it came.
TEST_F(ConfigsTabTest, BackUpReadingsOffTheWindowThreadOneAtATime) {
    struct Reader {
        std::atomic<bool> hold = true;
        std::atomic<int> started = 0;
        std::atomic<std::thread::id> thread;
    };
    auto reader = std::make_shared<Reader>();
    steam_with_two_accounts();
    std::filesystem::create_directories(*steam / "userdata/33/730/local/cfg");
    make();
    app->seams.read_active_steam_user = [reader] {
        reader->thread = std::this_thread::get_id();
        ++reader->started;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (reader->hold && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::optional<uint32_t>(11);
    };
    auto red_note = [&] { return test::draw_list_has_color(content_window()->DrawList, ui::col::kError); };
    open_configs();  // its frames return while the reading is held
    ASSERT_TRUE(frames_until([&] { return reader->started == 1; }));
    const Instant started_at = clock;
    EXPECT_EQ(app->configs_page.steam_read_at(), started_at);
    EXPECT_EQ(app->configs_page.active_user(), std::nullopt);

    // Due again and another account chosen: still the one reading.
    advance(std::chrono::seconds(3));
    app->config.ui.account = 33;
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(reader->started, 1);
    EXPECT_EQ(app->configs_page.steam_read_at(), started_at);
    EXPECT_FALSE(red_note());  // 33's folders are not read yet

    reader->hold = false;
    ASSERT_TRUE(frames_until([&] { return app->configs_page.active_user() == 11u; }));
    EXPECT_NE(reader->thread.load(), std::this_thread::get_id());
    // The answer was about 11's folders: it says nothing about 33.
    EXPECT_NE(app->configs_page.config_checked_for(), 33u);
    // The next one was due meanwhile: it starts in the frame that took the answer, and reads 33.
    EXPECT_EQ(app->configs_page.steam_read_at(), clock);
    ASSERT_TRUE(frames_until([&] { return app->configs_page.config_checked_for() == 33u; }));
    EXPECT_EQ(reader->started, 2);
    EXPECT_TRUE(red_note());
}

TEST_F(ConfigsTabTest, LinkEditing) {
    steam_with_two_accounts();
    open_configs();
    const SnapshotEntry manual = snapshot_of(11, "Main");
    const SnapshotEntry automatic = snapshot_of(11, "Before binds change", true);
    const SnapshotEntry gone = snapshot_of(11, "Gone");
    ASSERT_TRUE(delete_snapshot(gone).ok());
    refresh_snapshots(*app);
    frame();
    ConfigsPage& page = app->configs_page;
    AutoRestoreSettings& ar = app->config.auto_restore;
    auto press_link = [&] { click(column_buttons(true).back().center()); };

    press_link();  // nothing chosen
    EXPECT_TRUE(ar.links.empty());
    EXPECT_FALSE(ar.enabled);

    page.link_snapshot = manual.id;
    press_link();
    press_link();  // the same choice again adds nothing
    ASSERT_EQ(ar.links, (std::vector<AutoRestoreLink>{{"cs2", manual.id, std::nullopt}}));
    EXPECT_TRUE(ar.enabled);
    page.link_account = 22;
    press_link();
    EXPECT_EQ(ar.links.size(), 2u);
    EXPECT_EQ(ar.links[1], (AutoRestoreLink{"cs2", manual.id, 22u}));
    // The pickers keep their choices.
    EXPECT_EQ(page.link_snapshot, manual.id);
    EXPECT_EQ(page.link_account, 22u);

    // Automatic snapshots and snapshots no longer listed are never linked.
    for (const std::string& id : {automatic.id, gone.id}) {
        page.link_snapshot = id;
        press_link();
        EXPECT_EQ(ar.links.size(), 2u) << id;
    }

    // The settings reach the watcher and config.toml through autosave.
    advance(std::chrono::milliseconds(800));
    frame();
    ASSERT_FALSE(saves.empty());
    EXPECT_EQ(saves.back().auto_restore, ar);

    // Links of other games are kept and not shown; "✕" removes by position in the whole list.
    ar.links.insert(ar.links.begin(), AutoRestoreLink{"other", "x", std::nullopt});
    frame();
    auto left = column_buttons(true);
    ASSERT_EQ(left.size(), 4u);  // "Back up now", the two "✕", "Link"
    EXPECT_EQ(left[1].width(), 22.0f);
    click(left[1].center());
    EXPECT_EQ(ar.links, (std::vector<AutoRestoreLink>{{"other", "x", std::nullopt}, {"cs2", manual.id, 22u}}));
    click(column_buttons(true).at(1).center());
    EXPECT_EQ(ar.links, (std::vector<AutoRestoreLink>{{"other", "x", std::nullopt}}));
    // Removing the last link leaves the switch as it was.
    EXPECT_TRUE(ar.enabled);
}

TEST_F(ConfigsTabTest, RestoreThroughTheDialog) {
    steam_with_two_accounts();
    open_configs();
    const SnapshotEntry bob = snapshot_of(11, "Bob's setup");
    frame();
    // "Restore to" starts at the selected account and then keeps its own choice.
    EXPECT_EQ(app->configs_page.restore_target, 11u);
    app->configs_page.restore_target = 22;
    app->config.ui.account = 11;
    frame();
    auto row = row_buttons(0);
    ASSERT_EQ(row.size(), 3u);
    click(row[0].center());
    ASSERT_TRUE(app->pending_confirm.has_value());
    EXPECT_EQ(app->pending_confirm->title, "Restore snapshot?");
    EXPECT_EQ(app->pending_confirm->message,
              "Copy \"Bob's setup\" over Alice (login22)'s CS2 config?\n\nTheir current files are backed up first.");
    EXPECT_EQ(app->pending_confirm->button, "Restore");
    confirm_dialog();
    ASSERT_TRUE(writes_done());

    EXPECT_EQ(toast_text(), "Restored \"Bob's setup\" to Alice (login22) (1 file)");
    EXPECT_TRUE(app->toast->ok);
    EXPECT_EQ(read_file(cfg(22) / "config.cfg").value(), "bob");
    EXPECT_EQ(read_file(cfg(22) / "own.cfg").value(), "own");
    // The safety snapshot of Alice shows in the refreshed list.
    ASSERT_EQ(app->snapshots.size(), 2u);
    EXPECT_EQ(app->snapshots[0].meta.name, "Before restore of \"Bob's setup\" to Alice (login22)");
    EXPECT_TRUE(app->snapshots[0].meta.automatic);
    EXPECT_EQ(app->snapshots[0].meta.source_account_id, 22u);
    EXPECT_EQ(log_lines().at(0).substr(10), "Restored \"Bob's setup\" to Alice (login22) (1 file)");

    // Failures reach the toast as well.
    run_restore_snapshot(page_needs(*app, app->configs_page), app->page_context(), "no-such-snapshot", 22);
    ASSERT_TRUE(writes_done());
    EXPECT_EQ(toast_text(), "snapshot missing");
    EXPECT_FALSE(app->toast->ok);
    // The App's own game check is the one the restore asks.
    app->seams.is_process_running = [](std::string_view exe) { return exe == "cs2.exe"; };
    run_restore_snapshot(page_needs(*app, app->configs_page), app->page_context(), bob.id, 22);
    ASSERT_TRUE(writes_done());
    EXPECT_EQ(toast_text(),
              "Counter-Strike 2 is running (cs2.exe); close it first or it will overwrite the restored files on exit");
    EXPECT_EQ(app->snapshots.size(), 2u);
    app->steam_dir.reset();
    run_restore_snapshot(page_needs(*app, app->configs_page), app->page_context(), bob.id, 22);
    ASSERT_TRUE(writes_done());
    EXPECT_EQ(toast_text(), "Steam not found");
}

// The watcher's own restore adds a safety snapshot; the open tab lists it without any action.
class ConfigsTabWatcherTest : public ConfigsTabTest {
protected:
    std::atomic<uint32_t> steam_user{22};
    std::atomic<int> user_reads{0};
    std::optional<SnapshotEntry> linked;
    AppSeams seams() override {
        AppSeams s = ConfigsTabTest::seams();
        s.load_config = [this] {
            Config c = default_config();
            c.auto_restore.enabled = true;
            c.auto_restore.links.push_back({"cs2", linked->id, 11});
            return c;
        };
        WatcherSeams ws;
        ws.open_backend = []() -> Result<std::unique_ptr<VibranceBackend>> { return Error("no driver"); };
        ws.foreground = [] { return std::optional<Foreground>(); };
        ws.read_active_steam_user = [this] {
            ++user_reads;
            return std::optional<uint32_t>(steam_user.load());
        };
        ws.find_steam_dir = [this] { return steam; };
        ws.list_steam_accounts = [](const std::filesystem::path& dir) { return list_steam_accounts(dir); };
        // Every wake-up is a check of the Steam account.
        ws.now = [t = std::chrono::steady_clock::time_point{}]() mutable { return t += std::chrono::seconds(3); };
        s.watcher = ws;
        return s;
    }
};

TEST_F(ConfigsTabWatcherTest, AnAutoRestoreShowsItsSafetySnapshot) {
    steam_with_two_accounts();
    auto made = create_snapshot(*steam, default_games().front(), SteamAccount{std::nullopt, std::nullopt, 22}, "Alice's",
                                false);
    ASSERT_TRUE(made);
    linked = *made;
    open_configs();
    // The list is read after the first frame.
    ASSERT_TRUE(frames_until([&] { return app->snapshots.size() == 1; }));
    // The account the watcher meets at its start never triggers a restore.
    ASSERT_TRUE(frames_until([&] { return user_reads > 0; }));
    steam_user = 11;
    ASSERT_TRUE(frames_until([&] { return app->snapshots.size() == 2; })) << ::testing::PrintToString(log_lines());
    EXPECT_EQ(app->snapshots[0].meta.name, "Before restore of \"Alice's\" to Bob (login11)");
    EXPECT_EQ(read_file(cfg(11) / "config.cfg").value(), "alice");
}

TEST_F(ConfigsTabTest, RestoreReloadsTheBindsOfTheSelectedAccountOnly) {
    steam_with_two_accounts();
    tmp.write("steam/userdata/22/730/local/cfg/cs2_user_keys_0_slot0.vcfg",
              "\"config\"\n{\n\t\"bindings\"\n\t{\n\t\t\"f\"\t\"+lookatweapon\"\n\t}\n}\n");
    open_configs();
    const SnapshotEntry alice = snapshot_of(22, "Alice");
    app->config.ui.account = 11;
    reload_binds(*app);
    EXPECT_FALSE(app->binds_page.current.contains("f"));
    // Into another account: the binds editor's unsaved change is not thrown away.
    set_bind(app->binds_page.current.edit(), "g", "+use");
    run_restore_snapshot(page_needs(*app, app->configs_page), app->page_context(), alice.id, 22);
    ASSERT_TRUE(writes_done());
    EXPECT_TRUE(app->toast->ok) << toast_text();
    EXPECT_EQ(get_bind(app->binds_page.current, "g"), "+use");
    run_restore_snapshot(page_needs(*app, app->configs_page), app->page_context(), alice.id, 11);
    ASSERT_TRUE(writes_done());
    EXPECT_EQ(toast_text(), "Restored \"Alice\" to Bob (login11) (3 files)");
    EXPECT_EQ(app->binds_page.current.at("f"), "+lookatweapon");
}

TEST_F(ConfigsTabTest, DeleteThroughTheDialogRemovesItsLinks) {
    steam_with_two_accounts();
    open_configs();
    const SnapshotEntry keep = snapshot_of(11, "Keep");
    const SnapshotEntry drop = snapshot_of(11, "Drop");
    app->config.auto_restore.links = {{"cs2", drop.id, std::nullopt}, {"cs2", keep.id, 22u}, {"cs2", drop.id, 22u}};
    frame();
    ASSERT_EQ(app->snapshots[0].id, drop.id);
    click(row_buttons(0).back().center());
    ASSERT_TRUE(app->pending_confirm.has_value());
    EXPECT_EQ(app->pending_confirm->title, "Delete snapshot?");
    EXPECT_EQ(app->pending_confirm->message, "Permanently delete \"Drop\"?");
    EXPECT_EQ(app->pending_confirm->button, "Delete");
    confirm_dialog();
    ASSERT_TRUE(writes_done());

    EXPECT_EQ(toast_text(), "Deleted \"Drop\"");
    EXPECT_FALSE(path_exists(drop.path));
    ASSERT_EQ(app->snapshots.size(), 1u);
    EXPECT_EQ(app->snapshots[0].id, keep.id);
    EXPECT_EQ(app->config.auto_restore.links, (std::vector<AutoRestoreLink>{{"cs2", keep.id, 22u}}));

    // Already gone: nothing to report, but its links still go.
    app->toast.reset();
    app->config.auto_restore.links.push_back({"cs2", drop.id, std::nullopt});
    run_delete_snapshot(page_needs(*app, app->configs_page), app->page_context(), drop.id);
    ASSERT_TRUE(writes_done());
    EXPECT_FALSE(app->toast.has_value());
    EXPECT_EQ(app->config.auto_restore.links, (std::vector<AutoRestoreLink>{{"cs2", keep.id, 22u}}));
}

TEST_F(ConfigsTabTest, UpdateRecapturesWithoutADialog) {
    steam_with_two_accounts();
    open_configs();
    const SnapshotEntry old = snapshot_of(11, "Old");
    snapshot_of(22, "Newer");
    tmp.write("steam/userdata/11/730/local/cfg/extra.cfg", "x");
    frame();
    ASSERT_EQ(app->snapshots[1].id, old.id);
    click(row_buttons(1)[1].center());
    EXPECT_FALSE(app->pending_confirm.has_value());
    ASSERT_TRUE(writes_done());
    EXPECT_EQ(toast_text(), "Updated \"Old\" (2 files)");
    EXPECT_EQ(app->snapshots[0].id, old.id);
    EXPECT_EQ(app->snapshots[0].meta.files, 2u);
}

TEST_F(ConfigsTabTest, RowsWithoutATargetHaveNoRestoreAndTheFolderOpens) {
    steam_with_two_accounts();
    active_user.reset();
    make();
    app->config.ui.account.reset();
    app->configs_page.restore_target.reset();
    snapshot_of(11, "One");
    open_configs();
    EXPECT_EQ(row_buttons(0).size(), 2u);  // "Update" and "Delete"

    click(column_buttons(false).at(0).center());
    ASSERT_EQ(opened_folders.size(), 1u);
    EXPECT_EQ(opened_folders[0], backups_dir("cs2"));
    EXPECT_TRUE(path_is_dir(opened_folders[0]));
    EXPECT_FALSE(app->toast.has_value());
}

TEST_F(ConfigsTabTest, LongListsScrollAt420) {
    steam_with_two_accounts();
    open_configs();
    for (int i = 0; i < 3; ++i) snapshot_of(11, fmt::format("s{}", i));
    frame();
    ImGuiWindow* w = window_named("/snaps_");
    ASSERT_NE(w, nullptr);
    EXPECT_LT(w->Size.y, 420.0f);
    EXPECT_EQ(w->ScrollMax.y, 0.0f);
    for (int i = 3; i < 12; ++i) snapshot_of(11, fmt::format("s{}", i));
    frame();
    frame();
    w = window_named("/snaps_");
    EXPECT_EQ(w->Size.y, 420.0f);
    EXPECT_GT(w->ScrollMax.y, 0.0f);
}

TEST_F(ConfigsTabTest, SnapshotPickerOffersNoAutomaticSnapshots) {
    steam_with_two_accounts();
    open_configs();
    const SnapshotEntry older = snapshot_of(11, "Older");
    snapshot_of(11, "Before binds change", true);
    snapshot_of(11, "Newer");
    snapshot_of(11, "Before crosshair change", true);
    const ui::Rect link = column_buttons(true).back();
    // The snapshot picker sits above the account picker, which sits above "Link".
    const ImGuiStyle& style = runner->context()->Style;
    const float fh = content_window()->CalcFontSize() + style.FramePadding.y * 2.0f;
    click(ImVec2(link.min.x + 30.0f, link.min.y - 2.0f * style.ItemSpacing.y - 1.5f * fh));
    frame();
    ImGuiWindow* popup = window_named("##Combo_");
    ASSERT_NE(popup, nullptr);
    const float line = popup->CalcFontSize() + style.ItemSpacing.y;
    EXPECT_NEAR(popup->ContentSize.y, 2.0f * line - style.ItemSpacing.y, 1.0f);  // "Newer", "Older"
    const ImVec2 first = popup->DC.CursorStartPos;
    click(ImVec2(first.x + 10.0f, first.y + line * 1.5f));
    EXPECT_EQ(app->configs_page.link_snapshot, older.id);
}


// A game check the test holds: the binds save waits in it on its job thread until released.
struct HeldCheck {
    std::atomic<bool> hold = true;
    std::atomic<int> entered = 0;
};
std::function<bool(std::string_view)> held_probe(std::shared_ptr<HeldCheck> h) {
    // Only the first check holds: the later writes ask the same App check and must go ahead.
    return [h](std::string_view) {
        if (++h->entered > 1) return false;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (h->hold && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    };
}

class AccountWriteTest : public ConfigsTabTest {
protected:
    std::shared_ptr<HeldCheck> held = std::make_shared<HeldCheck>();
    std::filesystem::path keys(uint32_t account) { return keys_vcfg_path(cfg(account)); }
    // Saves a changed bind into Bob (11) and waits until the save holds in its game check.
    void start_held_binds_save() {
        app->config.ui.account = 11;
        reload_binds(*app);
        set_bind(app->binds_page.current.edit(), "F5", "slot1");
        app->seams.is_process_running = held_probe(held);
        save_binds(app->binds_page, app->config.cs2, app->page_context());  // what the "Save binds?" dialog runs
        ASSERT_TRUE(frames_until([&] { return held->entered == 1; }));
    }
    // Whether a control of this label is drawn in one more frame.
    bool drawn(std::string_view label) {
        const std::vector<ui::DrawnItem> items = drawn_items();
        return std::any_of(items.begin(), items.end(), [&](const ui::DrawnItem& i) { return i.label == label; });
    }
};

// While a write runs the window goes on, its button says so, and a second write to the same
// account is refused with its message; another account's write goes ahead meanwhile.
TEST_F(AccountWriteTest, OneWritePerAccountAtATimeOffTheWindowThread) {
    steam_with_two_accounts();
    open_configs();
    const SnapshotEntry bob = snapshot_of(11, "Bob's setup");
    start_held_binds_save();
    const std::string busy = "A change to Bob (login11)'s config is still being written - try again when it finishes.";

    app->tab = Tab::Binds;
    EXPECT_TRUE(drawn("Saving\xE2\x80\xA6"));
    EXPECT_FALSE(drawn("Save to account"));
    app->tab = Tab::Configs;
    frame();

    // "Back up now" for Bob: refused, nothing made.
    click(column_buttons(true).at(0).center());
    EXPECT_EQ(toast_text(), busy);
    EXPECT_FALSE(app->toast->ok);
    EXPECT_TRUE(drawn("Back up now"));
    // A restore into Bob: refused as well, his files untouched.
    tmp.write("steam/userdata/11/730/local/cfg/config.cfg", "bob's newer");
    app->configs_page.restore_target = 11;
    click(row_buttons(0).at(0).center());
    confirm_dialog();
    EXPECT_EQ(toast_text(), busy);
    EXPECT_EQ(read_file(cfg(11) / "config.cfg").value(), "bob's newer");

    // Alice's restore runs and ends while Bob's save still waits.
    app->configs_page.restore_target = 22;
    click(row_buttons(0).at(0).center());
    confirm_dialog();
    ASSERT_TRUE(frames_until([&] { return app->account_writes.size() == 1; }));
    EXPECT_EQ(toast_text(), "Restored \"Bob's setup\" to Alice (login22) (1 file)");
    EXPECT_EQ(read_file(cfg(22) / "config.cfg").value(), "bob");
    EXPECT_FALSE(read_key_bindings(keys(11)).ok());  // not written yet

    held->hold = false;
    ASSERT_TRUE(writes_done());
    EXPECT_EQ(toast_text(), "Binds saved.");
    EXPECT_EQ(read_key_bindings(keys(11))->at("F5"), "slot1");
    EXPECT_EQ(count_binds_changes(app->binds_page.current, app->binds_page.saved()), 0u);
    // Both safety snapshots are listed.
    std::vector<std::string> names;
    for (const SnapshotEntry& s : app->snapshots) names.push_back(s.meta.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "Before binds change"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Before restore of \"Bob's setup\" to Alice (login22)"), names.end());
    // Free again.
    app->tab = Tab::Binds;
    EXPECT_TRUE(drawn("Save to account"));
}

// Closing the window while a write runs: the App ends only after the write did, so the file
// is whole and written when the window is gone.
TEST_F(AccountWriteTest, ClosingWaitsForTheWriteInFlight) {
    steam_with_two_accounts();
    open_configs();
    start_held_binds_save();
    // Let go only by the close itself, as it begins to wait: a close that does not wait ends
    // with the write still held and the file unwritten.
    int waits = 0;
    app->seams.close_waits_for_write = [&waits, h = held] {
        ++waits;
        h->hold = false;
    };
    // Held in its game check: nothing written yet.
    EXPECT_FALSE(read_key_bindings(keys(11)).ok());
    destroy();
    EXPECT_GE(waits, 1);
    EXPECT_FALSE(held->hold);
    EXPECT_EQ(read_key_bindings(keys(11))->at("F5"), "slot1");
    held->hold = false;  // a close that did not wait left it held
}

// A file the backup could not copy (a dangling link) is named in an error report, not passed
// over, with the reader's words for it.
TEST_F(AccountWriteTest, BackUpNowNamesTheFilesItLeftOut) {
#ifdef _WIN32
    const std::string kDanglingSays = "it is a link to something that does not exist";
#else
    const std::string kDanglingSays = "it is a link to " + path_display(tmp / "nowhere.cfg") + ", which does not exist";
#endif
    steam_with_two_accounts();
    std::error_code ec;
    std::filesystem::create_symlink(tmp / "nowhere.cfg", cfg(11) / "gone.cfg", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    open_configs();
    click(column_buttons(true).at(0).center());
    ASSERT_TRUE(writes_done());
    ASSERT_EQ(app->snapshots.size(), 1u);
    EXPECT_FALSE(app->toast->ok);
    EXPECT_EQ(toast_text(), fmt::format("Backed up 1 file from Bob (login11) as \"{}\" (skipped local/cfg/gone.cfg: {})",
                                        app->snapshots[0].meta.name, kDanglingSays));
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

class ConfigsKeysTest : public ConfigsTabTest {
protected:
    // `n` listed snapshots that exist only in the list (for drawing and the keys).
    void list_of(size_t n) {
        app->snapshots.clear();
        for (size_t i = 0; i < n; ++i) {
            SnapshotEntry s;
            s.id = fmt::format("snap{}", i);
            s.meta.name = fmt::format("Snapshot {}", i);
            s.meta.source_label = "Bob (login11)";
            app->snapshots.push_back(std::move(s));
        }
    }
};

// From the name field, Tab goes to "Back up now" and Space presses it; Enter in the field
// backs up as well.
TEST_F(ConfigsKeysTest, TabThenSpaceFromTheNameFieldBacksUp) {
    steam_with_two_accounts();
    open_configs();
    ASSERT_TRUE(frames_until([&] { return app->configs_page.config_checked_for() == 11u; }));
    app->configs_page.backup_name = "Keys";
    click(drawn_rect("backup_name").center());
    press({Key::Tab});
    EXPECT_EQ(focused(), "Back up now");
    EXPECT_EQ(app->configs_page.backup_name, "Keys");  // no space typed into it
    press({Key::Space});
    ASSERT_TRUE(writes_done());
    ASSERT_EQ(app->snapshots.size(), 1u);
    EXPECT_EQ(app->snapshots[0].meta.name, "Keys");

    app->configs_page.backup_name = "Entered";
    click(drawn_rect("backup_name").center());
    press({Key::Enter});
    ASSERT_TRUE(writes_done());
    ASSERT_EQ(app->snapshots.size(), 2u);
    EXPECT_EQ(app->snapshots[0].meta.name, "Entered");
}

// A row is reached and selected before its buttons; after a delete through the dialog the
// focus is on the next row itself, so Enter then selects it and asks nothing.
TEST_F(ConfigsKeysTest, KeyboardDeleteLeavesTheFocusOnTheNextRow) {
    steam_with_two_accounts();
    open_configs();
    snapshot_of(11, "One");
    snapshot_of(11, "Two");
    snapshot_of(11, "Three");
    frame();
    ASSERT_TRUE(tab_to("snapshot", 1));
    press({Key::Enter});
    EXPECT_EQ(app->configs_page.selected_snapshot, app->snapshots[1].id);
    EXPECT_FALSE(app->pending_confirm.has_value());
    press({Key::Right});
    press({Key::Right});
    press({Key::Right});
    ASSERT_EQ(focused(), "Delete");
    const std::string next = app->snapshots[2].id;
    press({Key::Enter});
    ASSERT_TRUE(app->pending_confirm.has_value());
    press({Key::Enter});
    ASSERT_TRUE(writes_done());
    ASSERT_EQ(app->snapshots.size(), 2u);
    frame();
    EXPECT_EQ(focused(), "snapshot");
    press({Key::Enter});
    EXPECT_FALSE(app->pending_confirm.has_value());
    EXPECT_EQ(app->configs_page.selected_snapshot, next);
}

// Thousands of snapshots: only the rows in view are drawn, the list scrolls its whole length,
// and the keys walk past the rows drawn.
TEST_F(ConfigsKeysTest, LongListsDrawOnlyTheRowsInView) {
    steam_with_two_accounts();
    open_configs();
    // The start-up's own readings of the store (its upkeep's and the list's) come first, or
    // they would replace the list.
    ASSERT_TRUE(frames_until([&] { return AppTestAccess::snapshots_reading(*app) > 0 && app->account_writes.empty(); }));
    list_of(10000);
    frame();
    frame();
    const std::vector<ui::DrawnItem> items = drawn_items();
    const auto rows = std::count_if(items.begin(), items.end(), [](const ui::DrawnItem& i) { return i.label == "snapshot"; });
    EXPECT_GT(rows, 3);
    EXPECT_LT(rows, 20);
    ImGuiWindow* w = window_named("/snaps_");
    ASSERT_NE(w, nullptr);
    const float step = w->ContentSize.y / 10000.0f;
    EXPECT_GT(step, 40.0f);
    EXPECT_LT(step, 80.0f);

    ASSERT_TRUE(tab_to("snapshot"));
    for (int i = 0; i < 30; ++i) press({Key::Down});
    EXPECT_EQ(focused(), "snapshot");
    press({Key::Enter});
    EXPECT_EQ(app->configs_page.selected_snapshot, "snap30");
    EXPECT_GT(w->Scroll.y, 20.0f * step);
    // Shift+Tab from a row's first control goes to the previous row's last, drawn or not.
    frame({test::key(Key::LeftShift), test::key(Key::Tab)});
    InputEvent up = test::key(Key::LeftShift);
    up.release = true;
    frame({up});
    EXPECT_EQ(focused(), "Delete");
}

}  // namespace
}  // namespace qm
