#include <gtest/gtest.h>

#include <thread>

#include "fakes/fake_vibrance.hpp"
#include "ui/app_fixture.hpp"
#include "ui/pages/visuals_tab.hpp"
#include "support/wait.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::flat_button_rects;

TEST(VisualsRules, AddingKeepsOneRulePerProgramAndStartsAt80Enabled) {
    VibranceSettings v = default_vibrance_settings();
    EXPECT_FALSE(add_vibrance_rule(v, "CS2.EXE"));
    EXPECT_TRUE(add_vibrance_rule(v, "game.exe"));
    EXPECT_FALSE(add_vibrance_rule(v, "Game.Exe"));
    ASSERT_EQ(v.rules.size(), 2u);
    EXPECT_EQ(v.rules[1], (VibranceRule{"game.exe", 80, true}));

    EXPECT_EQ(pending_program_name("  game.exe \t"), "game.exe");
    EXPECT_EQ(pending_program_name("\xE3\x80\x80game.exe\xC2\xA0"), "game.exe");  // Unicode white space
    EXPECT_FALSE(pending_program_name(" \n "));

    EXPECT_EQ(vibrance_rule_label({"CS2.exe", 80, true}), "Counter-Strike 2  (cs2.exe)");
    EXPECT_EQ(vibrance_rule_label({"game.exe", 80, true}), "game.exe");
}

TEST(VisualsRules, RunningAppTitlesAreCutBy36Characters) {
    EXPECT_EQ(running_app_label({"a.exe", "short"}), "a.exe  \xE2\x80\x94  short");
    const std::string long_title(40, 'x');
    EXPECT_EQ(running_app_label({"a.exe", long_title}), "a.exe  \xE2\x80\x94  " + std::string(36, 'x'));
    // 40 two-byte letters: 36 whole characters, never half of one.
    std::string umlauts;
    for (int i = 0; i < 40; ++i) umlauts += "\xC3\xA4";
    EXPECT_EQ(running_app_label({"a.exe", umlauts}), "a.exe  \xE2\x80\x94  " + umlauts.substr(0, 72));
}

TEST(VisualsDisplays, CardViewFollowsTheWatcherState) {
    WatcherState s;
    DisplaysCardView v = displays_card_view(s);
    EXPECT_EQ(v.backend, DisplaysCardView::Backend::Detecting);
    EXPECT_EQ(v.backend_text, "Detecting GPU\xE2\x80\xA6");
    EXPECT_TRUE(v.rows.empty());
    EXPECT_EQ(v.focused_line, "Focused: \xE2\x80\x94");

    s.backend_status = BackendStatus::unavailable("nvapi64.dll not found (no NVIDIA driver installed)");
    s.foreground = Foreground{"explorer.exe", "\\\\.\\DISPLAY2"};
    v = displays_card_view(s);
    EXPECT_EQ(v.backend, DisplaysCardView::Backend::Unavailable);
    EXPECT_EQ(v.backend_text, "nvapi64.dll not found (no NVIDIA driver installed)");
    EXPECT_EQ(v.focused_line, "Focused: explorer.exe on DISPLAY2");

    s.backend_status = BackendStatus::ready("NVIDIA");
    s.displays = {{"\\\\.\\DISPLAY1", 0, 0, 63}, {"\\\\.\\DISPLAY2", 63, 0, 63}, {"flat", 7, 5, 5}};
    s.focused = FocusedProgram{"cs2.exe", "\\\\.\\display2", 100};
    v = displays_card_view(s);
    EXPECT_EQ(v.backend_text, "NVIDIA driver");
    ASSERT_EQ(v.rows.size(), 3u);
    EXPECT_EQ(v.rows[0].name, "DISPLAY1");
    EXPECT_EQ(v.rows[0].badge, "DESKTOP");
    EXPECT_FALSE(v.rows[0].focused);
    EXPECT_EQ(v.rows[0].fill, 0.0f);
    EXPECT_EQ(v.rows[0].levels, "50%  (raw 0 of 0..63)");
    EXPECT_EQ(v.rows[1].badge, "CS2.EXE");
    EXPECT_TRUE(v.rows[1].focused);
    EXPECT_EQ(v.rows[1].fill, 1.0f);
    EXPECT_EQ(v.rows[1].levels, "100%  (raw 63 of 0..63)");
    EXPECT_EQ(v.rows[2].fill, 0.0f);  // an empty range shows an empty bar
    EXPECT_EQ(v.rows[2].levels, "50%  (raw 7 of 5..5)");
    EXPECT_EQ(short_display_name("\\\\.\\\\\\.\\X"), "X");
}

class VisualsTabTest : public test::AppFixture {
protected:
    std::optional<std::filesystem::path> picked_file;
    std::vector<std::pair<std::string, std::string>> dialogs;
    std::vector<RunningApp> running = {{"game.exe", "A game"}, {"tool.exe", "Tool"}};
    std::optional<WatcherSeams> watcher_seams;

    AppSeams seams() override {
        AppSeams s = AppFixture::seams();
        s.open_file = [this](std::string_view f, std::string_view e) {
            dialogs.emplace_back(f, e);
            return picked_file;
        };
        s.list_running_apps = [this] { return running; };
        s.watcher = watcher_seams;
        return s;
    }
    App& open_visuals() { return open(Tab::Visuals); }
    // The page's flat buttons in reading order.
    std::vector<ui::Rect> buttons() {
        std::vector<ui::Rect> r = flat_button_rects(content_window()->DrawList);
        std::sort(r.begin(), r.end(), [](const ui::Rect& a, const ui::Rect& b) {
            return a.min.y != b.min.y ? a.min.y < b.min.y : a.min.x < b.min.x;
        });
        return r;
    }
    std::vector<std::string> exes() {
        std::vector<std::string> out;
        for (const VibranceRule& r : app->config.vibrance.rules) out.push_back(r.exe);
        return out;
    }
};

TEST_F(VisualsTabTest, AddBrowseAndRemovePrograms) {
    open_visuals();
    // Default rule only: no remove button; Add, Browse…, Pick running app….
    ASSERT_EQ(buttons().size(), 3u);
    app->vibrance_new_exe = "  game.exe  ";
    click(buttons()[0].center());
    EXPECT_EQ(exes(), (std::vector<std::string>{"cs2.exe", "game.exe"}));
    EXPECT_EQ(app->config.vibrance.rules[1], (VibranceRule{"game.exe", 80, true}));
    EXPECT_TRUE(app->vibrance_new_exe.empty());

    // The same name in capitals adds nothing and still empties the field.
    app->vibrance_new_exe = "CS2.EXE";
    frame();
    ASSERT_EQ(buttons().size(), 4u);  // the new rule's remove button comes first
    click(buttons()[1].center());
    EXPECT_EQ(exes().size(), 2u);
    EXPECT_TRUE(app->vibrance_new_exe.empty());

    // Browse: a cancelled dialog changes nothing; a picked file adds its file name only.
    click(buttons()[2].center());
    EXPECT_EQ(dialogs, (std::vector<std::pair<std::string, std::string>>{{"Programs", "exe"}}));
    EXPECT_EQ(exes().size(), 2u);
    picked_file = tmp / "Games" / "Other Game.exe";
    click(buttons()[2].center());
    EXPECT_EQ(exes(), (std::vector<std::string>{"cs2.exe", "game.exe", "Other Game.exe"}));

    // Remove the first removable rule at once.
    frame();
    click(buttons()[0].center());
    EXPECT_EQ(exes(), (std::vector<std::string>{"cs2.exe", "Other Game.exe"}));
}

TEST_F(VisualsTabTest, PickRunningAppOffersTheListAndAddsTheChoice) {
    open_visuals();
    running = {{"tool.exe", "Tool"}};
    click(buttons()[2].center());
    EXPECT_EQ(app->running_apps, running);  // refreshed on the click
    frame();  // an auto-sized popup takes its size in its second frame
    ImGuiWindow* popup = window_named("##Popup");
    ASSERT_NE(popup, nullptr);
    const ImVec2 first(popup->DC.CursorStartPos.x + 10.0f, popup->DC.CursorStartPos.y + 4.0f);
    EXPECT_GT(popup->Size.x, ImGui::CalcTextSize("tool.exe").x);
    click(first);
    EXPECT_EQ(exes(), (std::vector<std::string>{"cs2.exe", "tool.exe"}));
}

TEST_F(VisualsTabTest, WithoutADriverTheAppsWatcherReportsUnavailableAndStopsWithTheApp) {
    auto driver = std::make_shared<test::FakeDriver>();
    bool with_driver = false;
    WatcherSeams ws;
    ws.open_backend = [&]() -> Result<std::unique_ptr<VibranceBackend>> {
        if (!with_driver) return Error("nvapi64.dll not found (no NVIDIA driver installed)");
        return std::unique_ptr<VibranceBackend>(std::make_unique<test::FakeBackend>(driver));
    };
    ws.foreground = [] { return std::optional<Foreground>(Foreground{"cs2.exe", "\\\\.\\DISPLAY1"}); };
    ws.read_active_steam_user = [] { return std::optional<uint32_t>(); };
    ws.find_steam_dir = [] { return std::optional<std::filesystem::path>(); };
    ws.list_steam_accounts = [](const std::filesystem::path&) { return std::vector<SteamAccount>(); };
    ws.now = [] { return std::chrono::steady_clock::now(); };
    watcher_seams = ws;
    open_visuals();
    ASSERT_TRUE(app->watcher);
    ASSERT_TRUE(test::wait_until([&] { return app->watcher_shared->lock()->foreground.has_value(); }));
    frame();
    {
        auto s = app->watcher_shared->lock();
        EXPECT_EQ(s->backend_status.text, "nvapi64.dll not found (no NVIDIA driver installed)");
        EXPECT_TRUE(s->foreground);
        EXPECT_FALSE(s->focused);
    }
    destroy();

    // With a driver: the display gets the rule's level and goes back to the desktop level
    // when the window closes.
    with_driver = true;
    driver->displays = {{"\\\\.\\DISPLAY1", 0, 0, 63}};
    new_window();
    open_visuals();
    ASSERT_TRUE(test::wait_until([&] { return app->watcher_shared->lock()->focused; }));
    frame();
    destroy();
    EXPECT_EQ(driver->level("\\\\.\\DISPLAY1"), 0);
    EXPECT_EQ(driver->writes.size(), 2u);
}

}  // namespace
}  // namespace qm
