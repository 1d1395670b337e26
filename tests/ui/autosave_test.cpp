#include <gtest/gtest.h>

#include "ui/app_fixture.hpp"
#include "ui/autosave.hpp"
#include "scripts/page.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;

class AutosaveTest : public test::AppFixture {
protected:
    std::optional<Channel<WatcherMsg>::Receiver> watcher_rx;

    App& make_with_watcher() {
        make();
        auto [tx, rx] = Channel<WatcherMsg>::make();
        AppTestAccess::listen_as_watcher(*app, tx);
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
    EXPECT_FALSE(AppTestAccess::saving(*app).last_change.has_value());
}

TEST_F(AutosaveTest, SavesOnceAFrameComes750msAfterTheLastChange) {
    make_with_watcher();
    frame();
    // Ten edits 500 ms apart restart the wait each time.
    for (int i = 0; i < 10; ++i) {
        app->config.ui.accent = {static_cast<uint8_t>(i), 0, 0};
        frame();
        EXPECT_EQ(AppTestAccess::saving(*app).last_change, clock);
        EXPECT_EQ(AppTestAccess::saving(*app).saved, app->config);  // the copy is taken at the change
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
    EXPECT_FALSE(AppTestAccess::saving(*app).last_change.has_value());
    EXPECT_EQ(sent(), "");  // the accent is not the watcher's business
    advance(5s);
    frame();
    EXPECT_EQ(saves.size(), 1u);
}

// An idle window runs a frame every 500 ms: the one that saves is asked for when it is due.
TEST_F(AutosaveTest, TheWindowIsAskedForAFrameWhenTheSaveIsDue) {
    make();
    frame();
    frame();
    EXPECT_EQ(runner->frame.repaint_after, 500ms);
    app->config.ui.accent = {1, 2, 3};
    frame();
    EXPECT_EQ(runner->frame.repaint_after, 500ms);  // the idle frame comes first
    advance(300ms);
    frame();
    EXPECT_EQ(runner->frame.repaint_after, 450ms);
    // Never before it is due: part of a millisecond left asks for the whole one.
    clock += 449ms + 600us;
    frame();
    EXPECT_TRUE(saves.empty());
    EXPECT_EQ(runner->frame.repaint_after, 1ms);
    advance(1ms);
    frame();
    EXPECT_EQ(saves.size(), 1u);
    EXPECT_EQ(runner->frame.repaint_after, 500ms);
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
        EXPECT_TRUE(AppTestAccess::saving(*app).last_change.has_value()) << c.what;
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
    EXPECT_FALSE(AppTestAccess::saving(*app).last_change.has_value());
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

// The window closes; or the display goes away within a frame, after an edit of that frame,
// and the process ends with the App in place.
TEST_F(AutosaveTest, EndingSoonAfterAnEditWritesIt) {
    for (const bool display_lost : {false, true}) {
        SCOPED_TRACE(display_lost ? "display lost" : "closed");
        saves.clear();
        if (!runner) new_window();
        make();
        frame();
        app->config.cs2.preview_background = "map:de_inferno";
        frame();
        advance(100ms);
        frame();
        EXPECT_TRUE(saves.empty());
        app->config.ui.accent = {220, 60, 60};
        if (display_lost)
            app->save_before_abrupt_end();
        else
            destroy();
        ASSERT_EQ(saves.size(), 1u);
        EXPECT_EQ(saves[0].cs2.preview_background, "map:de_inferno");
        EXPECT_EQ(saves[0].ui.accent, (Rgb{220, 60, 60}));
        destroy();
    }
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


// The long lists are compared a slice a frame when the frame had no input: a change made
// without input (a job's result, a direct edit) is still found within the scan period.
// An edit of the settings' long lists, named for the failure message.
struct ListEdit {
    const char* what;
    void (*edit)(Config&);
};

class AutosaveLongListTest : public AutosaveTest {
protected:
    static constexpr size_t kScripts = 5000;

    // The App with many scripts and saved crosshairs, saved, with nothing pending.
    void make_long() {
        make_with_watcher();
        frame();
        for (size_t i = 0; i < kScripts; ++i) {
            Script s = new_script_of_kind(i % 5);
            s.name = "Script " + std::to_string(i);
            app->config.cs2.scripts.push_back(std::move(s));
            app->config.cs2.crosshair_library.push_back({"Crosshair " + std::to_string(i), "CSGO-aaaaa"});
        }
        frame();
        advance(kSaveDelay);
        frame();
        ASSERT_EQ(saves.size(), 1u);
        saves.clear();
        ASSERT_EQ(AppTestAccess::saving(*app).saved, app->config);
    }
    // Frames 100 ms apart until a change is found; the time that took.
    std::chrono::milliseconds frames_until_found() {
        std::chrono::milliseconds waited{0};
        while (!AppTestAccess::saving(*app).last_change && waited <= 2 * kListScanPeriod) {
            advance(100ms);
            waited += 100ms;
            frame();
        }
        return waited;
    }
};

TEST_F(AutosaveLongListTest, ChangeWithoutInputIsFoundWithinTheScanPeriodAndSaved) {
    make_long();
    const ListEdit cases[] = {
        {"script far down renamed", [](Config& c) { c.cs2.scripts[kScripts - 7].name = "renamed"; }},
        {"script key set", [](Config& c) { c.cs2.scripts[2500].key = "F7"; }},
        {"crosshair code", [](Config& c) { c.cs2.crosshair_library[4000].code = "CSGO-bbbbb"; }},
        {"two lists at once", [](Config& c) {
             c.cs2.scripts[1].name = "first";
             c.cs2.crosshair_library[kScripts - 1].name = "last";
         }},
    };
    for (const ListEdit& c : cases) {
        c.edit(app->config);
        EXPECT_LE(frames_until_found(), kListScanPeriod + 100ms) << c.what;
        ASSERT_TRUE(AppTestAccess::saving(*app).last_change.has_value()) << c.what;
        EXPECT_EQ(AppTestAccess::saving(*app).saved, app->config) << c.what;
        advance(kSaveDelay);
        frame();
        ASSERT_EQ(saves.size(), 1u) << c.what;
        EXPECT_EQ(saves[0], app->config) << c.what;
        EXPECT_EQ(sent(), "") << c.what;
        saves.clear();
    }
}

TEST_F(AutosaveLongListTest, FrameWithInputFindsAnyChangeAtOnce) {
    make_long();
    const ListEdit cases[] = {
        {"renamed in the middle", [](Config& c) { c.cs2.scripts[2500].name = "renamed"; }},
        {"first removed", [](Config& c) { c.cs2.scripts.erase(c.cs2.scripts.begin()); }},
        {"last removed", [](Config& c) { c.cs2.scripts.pop_back(); }},
        {"inserted in the middle", [](Config& c) {
             c.cs2.scripts.insert(c.cs2.scripts.begin() + 100, new_script_of_kind(2));
         }},
        {"two removed, one changed between",
         [](Config& c) {
             c.cs2.scripts.erase(c.cs2.scripts.begin() + 10);
             c.cs2.scripts[20].name = "x";
             c.cs2.scripts.erase(c.cs2.scripts.begin() + 30);
         }},
        {"swapped", [](Config& c) { std::swap(c.cs2.crosshair_library[3], c.cs2.crosshair_library[4000]); }},
        {"one changed, one appended", [](Config& c) {
             c.cs2.crosshair_library[0].name = "zero";
             c.cs2.crosshair_library.push_back({"new", "CSGO-ccccc"});
         }},
        {"emptied", [](Config& c) { c.cs2.crosshair_library.clear(); }},
    };
    for (const ListEdit& c : cases) {
        c.edit(app->config);
        advance(1ms);  // no time for a slice to reach far
        frame({InputEvent{InputEvent::Kind::Key, Key::LeftShift}});
        EXPECT_EQ(AppTestAccess::saving(*app).last_change, clock) << c.what;
        EXPECT_EQ(AppTestAccess::saving(*app).saved, app->config) << c.what;
        advance(kSaveDelay);
        frame();
        ASSERT_EQ(saves.size(), 1u) << c.what;
        EXPECT_EQ(saves[0], app->config) << c.what;
        saves.clear();
    }
}

TEST_F(AutosaveLongListTest, FrameWithMouseInputFindsAnyChangeAtOnce) {
    make_long();
    runner->mouse_move(-100.0f, -100.0f);  // away from every control
    InputEvent wheel{InputEvent::Kind::Wheel};
    wheel.wheel_y = 1.0f;
    struct Case {
        const char* what;
        bool held_before, held_now;
        std::vector<InputEvent> events;
    };
    // A held or released button shows only in the toolkit's state: the frame has no event.
    const Case cases[] = {
        {"a drag: the button held since an earlier frame", true, true, {}},
        {"the button let go", true, false, {}},
        {"a wheel step", false, false, {wheel}},
    };
    int n = 0;
    for (const Case& c : cases) {
        runner->mouse_button(c.held_before);
        frame();
        app->config.cs2.scripts[2500].name = "edit " + std::to_string(++n);
        advance(1ms);  // no time for a slice to reach far
        runner->mouse_button(c.held_now);
        frame(c.events);
        EXPECT_EQ(AppTestAccess::saving(*app).last_change, clock) << c.what;
        EXPECT_EQ(AppTestAccess::saving(*app).saved, app->config) << c.what;
        runner->mouse_button(false);
        frame();
    }
}

TEST_F(AutosaveLongListTest, ClosingBeforeTheScanFoundAChangeWritesIt) {
    make_long();
    app->config.cs2.scripts[kScripts - 1].name = "unseen";
    frame();
    EXPECT_FALSE(AppTestAccess::saving(*app).last_change.has_value());  // the slice was elsewhere
    destroy();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].cs2.scripts[kScripts - 1].name, "unseen");
}

}  // namespace
}  // namespace qm
