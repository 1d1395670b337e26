#include <gtest/gtest.h>

#include "ui/app_fixture.hpp"
#include "ui/autosave.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;

class AutosaveTest : public test::AppFixture {
protected:
    std::optional<Channel<WatcherMsg>::Receiver> watcher_rx;

    App& make_with_watcher() {
        make();
        auto [tx, rx] = Channel<WatcherMsg>::make();
        app->watcher_tx = tx;
        watcher_rx = rx;
        return *app;
    }
    // The kinds of the messages sent since the last call ('V', 'A'); with `current`, each
    // must carry the live settings.
    std::string sent(bool current = false) {
        std::string out;
        while (auto m = watcher_rx->try_recv()) {
            if (auto* v = std::get_if<WatcherMsg::Vibrance>(&m->value)) {
                if (current) { EXPECT_EQ(v->settings, app->config.vibrance); }
                out += 'V';
            } else if (auto* a = std::get_if<WatcherMsg::AutoRestore>(&m->value)) {
                if (current) {
                    EXPECT_EQ(a->settings, app->config.auto_restore);
                    EXPECT_EQ(a->games, app->config.games);
                }
                out += 'A';
            } else {
                out += '?';
            }
        }
        return out;
    }
};

TEST_F(AutosaveTest, SteadySettingsSendAndSaveNothing) {
    make_with_watcher();
    for (int i = 0; i < 5; ++i) {
        frame();
        advance(1s);
    }
    EXPECT_TRUE(saves.empty());
    EXPECT_EQ(sent(), "");
    EXPECT_FALSE(app->last_change.has_value());
}

TEST_F(AutosaveTest, SavesOnceAFrameComes750msAfterTheLastChange) {
    make_with_watcher();
    frame();
    // Ten edits 500 ms apart restart the wait each time.
    for (int i = 0; i < 10; ++i) {
        app->config.ui.accent = {static_cast<uint8_t>(i), 0, 0};
        frame();
        EXPECT_EQ(app->last_change, clock);
        EXPECT_EQ(app->saved_config, app->config);  // the copy is taken at the change
        advance(500ms);
        frame();
    }
    EXPECT_TRUE(saves.empty());
    advance(249ms);
    frame();
    EXPECT_TRUE(saves.empty());
    advance(1ms);
    frame();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].ui.accent, (Rgb{9, 0, 0}));
    EXPECT_FALSE(app->last_change.has_value());
    EXPECT_EQ(sent(), "");  // the accent is not the watcher's business
    advance(5s);
    frame();
    EXPECT_EQ(saves.size(), 1u);
}

TEST_F(AutosaveTest, WhatTheWatcherHears) {
    struct Case {
        const char* what;
        void (*edit)(Config&);
        const char* sent;
    };
    const Case cases[] = {
        {"rule added", [](Config& c) { c.vibrance.rules.push_back({"game.exe", 80, true}); }, "V"},
        {"exe letter case", [](Config& c) { c.vibrance.rules.at(0).exe = "CS2.exe"; }, "V"},
        {"poll interval", [](Config& c) { c.vibrance.poll_ms = 500; }, "V"},
        {"auto-restore on", [](Config& c) { c.auto_restore.enabled = true; }, "A"},
        {"link added", [](Config& c) { c.auto_restore.links.push_back({"cs2", "snap", 5}); }, "A"},
        {"game edited", [](Config& c) { c.games.at(0).paths.push_back("local/extra"); }, "A"},
        {"both", [](Config& c) {
             c.auto_restore.enabled = !c.auto_restore.enabled;
             c.vibrance.enabled = !c.vibrance.enabled;
         }, "VA"},
        {"accent", [](Config& c) { c.ui.accent = {1, 2, 3}; }, ""},
        {"crosshair", [](Config& c) { c.cs2.crosshair_in_cfg = true; }, ""},
    };
    make_with_watcher();
    frame();
    for (const Case& c : cases) {
        c.edit(app->config);
        frame();
        EXPECT_EQ(sent(true), c.sent) << c.what;
        EXPECT_TRUE(app->last_change.has_value()) << c.what;
        // Sent once: the next frame finds the copy equal.
        frame();
        EXPECT_EQ(sent(), "") << c.what;
        advance(1s);
        frame();
    }
    EXPECT_EQ(saves.size(), std::size(cases));
}

TEST_F(AutosaveTest, ChangeUndoneWithinTheFrameIsNoChange) {
    make_with_watcher();
    frame();
    app->config.vibrance.desktop_percent = 70;
    app->config.vibrance.desktop_percent = 50;
    frame();
    EXPECT_EQ(sent(), "");
    EXPECT_FALSE(app->last_change.has_value());
    // Undone in a later frame: a second change.
    app->config.vibrance.desktop_percent = 70;
    frame();
    advance(100ms);
    app->config.vibrance.desktop_percent = 50;
    frame();
    EXPECT_EQ(sent(), "VV");
    advance(750ms);
    frame();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].vibrance.desktop_percent, 50);
}

TEST_F(AutosaveTest, StartUpAccountSelectionIsSaved) {
    steam = make_steam({{11, "Alice"}, {22, "Bob"}});
    make_with_watcher();
    EXPECT_EQ(app->config.ui.account, 11u);
    frame();
    advance(750ms);
    frame();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].ui.account, 11u);
}

TEST_F(AutosaveTest, FailedSaveIsReportedOnceAndTriedAgainLater) {
    save_error = "disk full";
    make();
    frame();
    app->config.ui.accent = {1, 1, 1};
    frame();
    advance(750ms);
    frame();
    ASSERT_EQ(saves.size(), 1u);
    ASSERT_TRUE(app->toast.has_value());
    EXPECT_EQ(app->toast->text, "Saving settings failed: disk full");
    EXPECT_FALSE(app->toast->ok);
    EXPECT_EQ(log_lines().at(0).substr(10), "ERROR Saving settings failed: disk full");
    // No attempt on every frame while nothing changes.
    for (int i = 0; i < 5; ++i) {
        advance(1s);
        frame();
    }
    EXPECT_EQ(saves.size(), 1u);
    EXPECT_EQ(log_lines().size(), 1u);
    // The next change tries again, with everything unsaved.
    app->config.ui.accent = {2, 2, 2};
    frame();
    advance(750ms);
    frame();
    EXPECT_EQ(saves.size(), 2u);
    // Still failing: closing the window tries once more, and that one works.
    save_error.reset();
    destroy();
    ASSERT_EQ(saves.size(), 3u);
    EXPECT_EQ(saves[2].ui.accent, (Rgb{2, 2, 2}));
}

TEST_F(AutosaveTest, ClosingSoonAfterAnEditWritesIt) {
    make();
    frame();
    app->config.cs2.preview_background = "map:de_inferno";
    frame();
    advance(100ms);
    frame();
    EXPECT_TRUE(saves.empty());
    destroy();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].cs2.preview_background, "map:de_inferno");
}

TEST_F(AutosaveTest, WritesConfigTomlThroughTheSettingsWriter) {
    make();
    app->seams.save_config = [](const Config& c) { return save_config(c); };
    frame();
    app->config.ui.accent = {220, 60, 60};
    frame();
    EXPECT_FALSE(path_exists(config_path()));
    advance(750ms);
    frame();
    std::string notice;
    Config back = load_config_from(config_path(), &notice);
    EXPECT_EQ(notice, "");
    EXPECT_EQ(back.ui.accent, (Rgb{220, 60, 60}));
}

}  // namespace
}  // namespace qm
