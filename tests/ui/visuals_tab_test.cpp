#include <gtest/gtest.h>

#include <thread>

#include "fakes/fake_vibrance.hpp"
#include "ui/app_fixture.hpp"
#include "ui/pages/visuals_tab.hpp"
#include "ui/system_words.hpp"
#include "support/wait.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::flat_button_rects;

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
    // A watcher whose foreground is cs2.exe on DISPLAY1, without Steam and without a backend.
    static WatcherSeams quiet_watcher() {
        WatcherSeams ws;
        ws.foreground = [] { return std::optional<Foreground>(Foreground{"cs2.exe", "\\\\.\\DISPLAY1"}); };
        ws.read_active_steam_user = [] { return std::optional<uint32_t>(); };
        ws.find_steam_dir = [] { return std::optional<std::filesystem::path>(); };
        ws.list_steam_accounts = [](const std::filesystem::path&) { return std::vector<SteamAccount>(); };
        ws.now = [] { return std::chrono::steady_clock::now(); };
        return ws;
    }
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
    app->visuals_page.new_exe = "  game.exe  ";
    click(buttons()[0].center());
    EXPECT_EQ(exes(), (std::vector<std::string>{"cs2.exe", "game.exe"}));
    EXPECT_EQ(app->config.vibrance.rules[1], (VibranceRule{"game.exe", 80, true}));
    EXPECT_TRUE(app->visuals_page.new_exe.empty());

    // The same name in capitals adds nothing and still empties the field.
    app->visuals_page.new_exe = "CS2.EXE";
    frame();
    ASSERT_EQ(buttons().size(), 4u);  // the new rule's remove button comes first
    click(buttons()[1].center());
    EXPECT_EQ(exes().size(), 2u);
    EXPECT_TRUE(app->visuals_page.new_exe.empty());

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
    EXPECT_EQ(app->visuals_page.running_apps(), running);  // refreshed on the click
    frame();  // an auto-sized popup takes its size in its second frame
    ImGuiWindow* popup = window_named("##Popup");
    ASSERT_NE(popup, nullptr);
    const ImVec2 first(popup->DC.CursorStartPos.x + 10.0f, popup->DC.CursorStartPos.y + 4.0f);
    EXPECT_GT(popup->Size.x, ImGui::CalcTextSize("tool.exe").x);
    click(first);
    EXPECT_EQ(exes(), (std::vector<std::string>{"cs2.exe", "tool.exe"}));

    // Nothing to offer (always so on Linux): the pop-up says why, not an empty box.
    running.clear();
    frame();
    ASSERT_EQ(buttons().size(), 4u);
    click(buttons()[3].center());  // after the new rule's remove button
    EXPECT_TRUE(app->visuals_page.running_apps().empty());
    frame();
    popup = window_named("##Popup");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(test::draw_list_shows(popup->DrawList, words::kNoRunningApps));
}

TEST_F(VisualsTabTest, WithoutADriverTheAppsWatcherReportsUnavailableAndStopsWithTheApp) {
    auto driver = std::make_shared<test::FakeDriver>();
    bool with_driver = false;
    WatcherSeams ws = quiet_watcher();
    ws.open_backend = [&]() -> Result<std::unique_ptr<VibranceBackend>> {
        if (!with_driver) return Error("nvapi64.dll not found (no NVIDIA driver installed)");
        return std::unique_ptr<VibranceBackend>(std::make_unique<test::FakeBackend>(driver));
    };
    watcher_seams = ws;
    open_visuals();
    ASSERT_TRUE(AppTestAccess::watcher_runs(*app));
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

// Where the system can have no NVIDIA driver (the Linux build) the Displays card says so in
// grey, as a fact of the build, and nothing shows red whether vibrance is on or off.
TEST_F(VisualsTabTest, WhereNoDriverCanBeTheCardSaysSoPlainly) {
    watcher_seams = quiet_watcher();  // no backend to open
    open_visuals();
    ASSERT_TRUE(test::wait_until([&] { return app->watcher_shared->lock()->foreground.has_value(); }));
    EXPECT_EQ(app->watcher_shared->lock()->backend_status, BackendStatus::not_here());
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        app->config.vibrance.enabled = enabled;
        frame();
        frame();
        EXPECT_FALSE(test::draw_list_has_color(content_window()->DrawList, IM_COL32(230, 80, 80, 255)));
        EXPECT_TRUE(test::draw_list_shows(content_window()->DrawList, words::kNoVibrance));
    }
    // Nor is it an event of the activity log.
    for (const std::string& line : log_lines()) EXPECT_EQ(line.find("Vibrance"), std::string::npos) << line;
}

}  // namespace
}  // namespace qm
