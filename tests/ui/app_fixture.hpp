// The whole App in a headless runner, with a hand-moved clock, fake Steam and system
// seams, settings saves that are recorded instead of written, and a temporary settings
// folder, plus helpers to find what a frame drew.
#pragma once

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"
#include "ui/app.hpp"
#include "ui/page_contexts.hpp"
#include "ui/ui_harness.hpp"

namespace qm {

// What tests look at of the App's own state: the start-up steps, the autosave's copy and
// timing, the theme's accent, the snapshot list's reading, and the watcher's channel (a test
// listens on it in place of the watcher thread).
struct AppTestAccess {
    static SettingsSaving& saving(App& a) { return a.saving_; }
    static const StartUpSteps& start_up(const App& a) { return a.start_up_; }
    static const std::optional<Rgb>& applied_accent(const App& a) { return a.applied_accent_; }
    static uint64_t snapshots_reading(const App& a) { return a.snapshots_reading_; }
    static bool watcher_runs(const App& a) { return a.watcher_ != nullptr; }
    static void listen_as_watcher(App& a, Channel<WatcherMsg>::Sender tx) { a.watcher_tx_ = std::move(tx); }
};

}  // namespace qm

namespace qm::test {

// A value the test sets and job threads read; it lives on for a job that outlives the test.
template <class T>
class SharedValue {
    struct State {
        std::mutex m;
        T v{};
    };
    std::shared_ptr<State> s_ = std::make_shared<State>();

public:
    SharedValue& operator=(T v) {
        std::lock_guard lk(s_->m);
        s_->v = std::move(v);
        return *this;
    }
    void reset() { *this = T{}; }
    // A reader that holds the value's state, not the fixture.
    std::function<T()> reader() const {
        return [s = s_] {
            std::lock_guard lk(s->m);
            return s->v;
        };
    }
};

// The settings the App starts with: the defaults, but no update check of its own, which fails
// without a network into an activity line that the pages' tests would count (the update tests
// start their own).
inline Config fixture_config() {
    Config c = default_config();
    c.online.auto_check_updates = false;
    return c;
}

class AppFixture : public ::testing::Test, protected DataHome {
protected:
    // The App goes first: its closing save still reaches the recorded saves below.
    ~AppFixture() override { runner.reset(); }

    std::unique_ptr<HeadlessRunner> runner = std::make_unique<HeadlessRunner>(1060.0f, 720.0f, shared_font_atlas());
    Instant clock = Instant{} + std::chrono::hours(1);

    // What the fake system holds.
    std::optional<std::filesystem::path> steam;
    SharedValue<std::optional<uint32_t>> active_user;  // read on the Configs tab's job thread
    bool autostart_on = false;
    std::optional<std::string> autostart_error;  // set_autostart fails with it
    std::optional<std::string> save_error;        // save_config fails with it
    std::optional<std::string> open_error;        // open_folder and open_url fail with it
    std::vector<std::string> args = {"quellmark"};
    bool start_offline = true;

    // What the App did.
    std::vector<Config> saves;
    std::vector<std::filesystem::path> opened_folders;
    std::vector<std::string> opened_urls;
    std::vector<bool> autostart_calls;
    App* app = nullptr;

    virtual AppSeams seams() {
        AppSeams s;
        s.is_process_running = [](std::string_view) { return false; };
        s.now = [this] { return clock; };
        s.load_config = [] { return fixture_config(); };
        s.save_config = [this](const Config& c) -> Status {
            saves.push_back(c);
            if (save_error) return Error(*save_error);
            return {};
        };
        s.autostart_enabled = [this] { return autostart_on; };
        s.set_autostart = [this](bool on) -> Status {
            autostart_calls.push_back(on);
            if (autostart_error) return Error(*autostart_error);
            autostart_on = on;
            return {};
        };
        s.find_steam_dir = [this] { return steam; };
        s.read_active_steam_user = active_user.reader();
        s.open_folder = [this](const std::filesystem::path& p) -> Status {
            opened_folders.push_back(p);
            if (open_error) return Error(*open_error);
            return {};
        };
        s.open_url = [this](std::string_view u) -> Status {
            opened_urls.emplace_back(u);
            if (open_error) return Error(*open_error);
            return {};
        };
        s.screen_height = 1080;
        s.args = args;
        return s;
    }
    App& make(bool minimized = false) {
        app = &runner->create([&](CreationContext& cc) { return create_app(cc, minimized, seams()); });
        // The pages are tested offline; the sign-in tests sign in themselves.
        if (start_offline) app->login_state = LoginState{LoginState::Kind::Offline, std::nullopt};
        return *app;
    }
    void frame(const std::vector<InputEvent>& events = {}) { runner->run(events); }
    // The App (made first when there is none) on `tab`, after `frames` frames.
    App& open(Tab tab, int frames = 2) {
        if (!app) make();
        app->tab = tab;
        for (int i = 0; i < frames; ++i) frame();
        return *app;
    }
    // Closes the window: the App is destroyed as at the end of the program.
    void destroy() {
        runner.reset();
        app = nullptr;
    }
    // A new window after destroy(), for the next App.
    void new_window() { runner = std::make_unique<HeadlessRunner>(1060.0f, 720.0f, shared_font_atlas()); }
    void advance(std::chrono::milliseconds d) { clock += d; }
    // Frames until the condition holds (false after test::kWaitLimit); the jobs run on real threads.
    bool frames_until(const std::function<bool()>& done);
    // Frames until every write to an account the App started has ended and been reported.
    bool writes_done() {
        return frames_until([this] { return app->account_writes.empty(); });
    }
    void click(ImVec2 p) {
        runner->mouse_move(p.x, p.y);
        frame();
        runner->mouse_button(true);
        frame();
        runner->mouse_button(false);
        frame();
    }

    // One frame with these keys pressed, then one without (the keys' releases).
    void press(std::initializer_list<Key> keys);
    // The controls one more frame draws, in drawing order.
    std::vector<ui::DrawnItem> drawn_items();
    // Where the control of this label is drawn in one more frame (a test failure when none is).
    ui::Rect drawn_rect(std::string_view label);
    // The label of the control that shows the keyboard focus after one more frame; "" when
    // none shows it.
    std::string focused();
    // Presses Tab until `label` has the focus (its `nth` one, counted in drawing order);
    // false when it never does.
    bool tab_to(std::string_view label, int nth = 0);

    ImGuiWindow* window_named(std::string_view part) { return active_window_named(runner->context(), part); }
    ImGuiWindow* content_window() { return window_named("/content_"); }
    ImGuiWindow* confirm_window() { return window_named("confirm"); }
    ImGuiWindow* toast_window() { return window_named("##toast"); }

    // The newest lines of the activity log, newest first.
    std::vector<std::string> log_lines() {
        auto s = app->watcher_shared->lock();
        return {s->log.begin(), s->log.end()};
    }

    // A Steam folder with these accounts (persona names in loginusers.vdf).
    std::filesystem::path make_steam(const std::vector<std::pair<uint32_t, std::string>>& accounts) {
        std::filesystem::path dir = tmp / "steam";
        std::string users = "\"users\"\n{\n";
        for (const auto& [id, persona] : accounts) {
            std::filesystem::create_directories(dir / "userdata" / std::to_string(id) / "730" / "local" / "cfg");
            users += "\t\"" + std::to_string(76561197960265728ull + id) + "\"\n\t{\n\t\t\"AccountName\"\t\"login" +
                     std::to_string(id) + "\"\n\t\t\"PersonaName\"\t\"" + persona + "\"\n\t}\n";
        }
        users += "}\n";
        tmp.write("steam/config/loginusers.vdf", users);
        return dir;
    }
};

}  // namespace qm::test
