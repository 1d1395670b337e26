#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "core/fs.hpp"
#include "settings/config.hpp"
#include "support/servers_page_access.hpp"
#include "ui/app.hpp"
#include "ui/app_fixture.hpp"
#include "ui/color.hpp"
#include "ui/tabs.hpp"

namespace qm {
namespace {

using ui::Rect;
using ui::rgb;

// The App with a process probe that counts its calls and a settable screen height.
class AppTest : public test::AppFixture {
protected:
    // Shared with the probe's job thread, which may outlive the test.
    struct Probe {
        std::atomic<bool> game_running = false;
        std::atomic<bool> hold = false;
        std::atomic<int> started = 0;
        std::atomic<int> count = 0;  // answered
        std::atomic<std::thread::id> thread;
    };
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    int screen = 1080;

    AppTest() { autostart_on = true; }
    AppSeams seams() override {
        AppSeams s = AppFixture::seams();
        s.is_process_running = [p = probe](std::string_view exe) {
            EXPECT_EQ(exe, "cs2.exe");
            p->thread = std::this_thread::get_id();
            ++p->started;
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (p->hold && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++p->count;
            return p->game_running.load();
        };
        s.screen_height = screen;
        return s;
    }
    const ImDrawList* root_list() { return window_named("##quellmark")->DrawList; }
};

TEST_F(AppTest, CreationState) {
    start_offline = false;
    args = {"quellmark", "--updated-from=0.1.9", "--updated-from=0.1.5"};
    screen = 0;
    App& a = make();
    EXPECT_EQ(a.tab, Tab::Crosshair);
    EXPECT_EQ(a.login_state.kind, LoginState::Kind::SignedOut);
    EXPECT_EQ(a.config, test::fixture_config());
    EXPECT_EQ(AppTestAccess::saving(a).saved, a.config);
    EXPECT_TRUE(a.misc_page.autostart());
    // The first probe waits for the first frame.
    EXPECT_EQ(probe->started, 0);
    EXPECT_EQ(a.game_probe.checked_at(), clock);
    EXPECT_EQ(a.display_height, 480.0f);
    EXPECT_FALSE(AppTestAccess::applied_accent(a).has_value());
    ASSERT_TRUE(a.toast.has_value());
    EXPECT_EQ(a.toast->text, "Updated from v0.1.9 to v0.2.0.");
    EXPECT_TRUE(a.toast->ok);
    EXPECT_TRUE(ui::fonts_installed());
}

// Standard error is seen by no one on Windows: a settings file not used is told in the
// window as an error, naming the copy kept aside, and the activity log keeps the line.
TEST_F(AppTest, SettingsFileNotUsedIsReportedAtStart) {
    const std::filesystem::path file = tmp.write("elsewhere/config.toml", "[ui]\naccent = 1\n");
    app = &runner->create([&](CreationContext& cc) {
        AppSeams s = seams();
        s.load_config = [file] {
            LoadedConfig loaded;
            loaded.config = load_config_from(file, &loaded.notice, &loaded.report);
            return loaded;
        };
        return create_app(cc, false, std::move(s));
    });
    EXPECT_EQ(app->config, default_config());
    ASSERT_TRUE(app->toast);
    EXPECT_FALSE(app->toast->ok);
    EXPECT_EQ(app->toast->text, "ignoring invalid " + path_display(file) +
                                    ": line 2, column 10: invalid type: integer `1`, expected an array of length 3 - "
                                    "started with the default settings; the file is kept as " +
                                    path_display(file) + ".bad");
    EXPECT_EQ(log_lines().at(0).substr(10), "ERROR " + app->toast->text);
}

// The fonts are baked while the window is made: no page's first frame, at the content scale,
// bakes more (the sign-in page, every tab, the signed-in user's badge). The atlas reads the mapped font files in
// place rather than keeping a copy of a file for every size.
TEST_F(AppTest, FontsAreReadyBeforeAnyPagesFirstFrame) {
    for (float scale : {1.0f, 1.5f}) {
        runner = std::make_unique<HeadlessRunner>();  // an atlas of its own, as the window has
        runner->frame.scale = scale;
        runner->make_current();
        prepare_app(scale);
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        const int baked = atlas->Fonts.Size;
        start_offline = false;
        make();
        frame();
        EXPECT_EQ(app->login_state.kind, LoginState::Kind::SignedOut);
        app->login_state = LoginState{LoginState::Kind::Offline, std::nullopt};
        for (int t = 0; t < kTabCount; ++t) open(static_cast<Tab>(t), 1);
        // The user badge in the title bar.
        app->login_state = LoginState{LoginState::Kind::SignedIn, Session{"t", User{1, "tester"}, 0}};
        open(Tab::Crosshair, 1);
        EXPECT_EQ(atlas->Fonts.Size, baked) << "scale " << scale;
        for (const ImFontConfig& c : atlas->ConfigData) EXPECT_FALSE(c.FontDataOwnedByAtlas);
        destroy();
    }
}

TEST_F(AppTest, UpdateNoticeAndScreenHeightEdges) {
    struct Case {
        std::vector<std::string> args;
        int screen;
        std::optional<std::string> toast;
        float height;
    };
    const std::vector<Case> cases = {
        {{"q", "--updated-from="}, 300, "Updated from v to v0.2.0.", 480.0f},
        {{"q", "--updated-from"}, 1440, std::nullopt, 1440.0f},
        {{"q", "x--updated-from=1"}, 480, std::nullopt, 480.0f},
    };
    for (const Case& c : cases) {
        args = c.args;
        screen = c.screen;
        HeadlessRunner r(1060.0f, 720.0f, test::shared_font_atlas());
        App& a = r.create([&](CreationContext& cc) { return create_app(cc, false, seams()); });
        EXPECT_EQ(a.display_height, c.height);
        EXPECT_EQ(a.toast ? std::optional<std::string>(a.toast->text) : std::nullopt, c.toast);
    }
}

TEST_F(AppTest, EveryFrameAsksForTheNextWithin500ms) {
    make();
    frame();
    frame();  // the start-up work's frame, asked for at once by the first
    EXPECT_TRUE(app->started_up());
    EXPECT_EQ(runner->frame.repaint_after, std::chrono::milliseconds(500));
    ASSERT_TRUE(frames_until([&] { return probe->count == 1; }));
    // Minimised: nothing is drawn, the timers still run.
    runner->set_display_size(0.0f, 0.0f);
    clock += std::chrono::seconds(3);
    frame();
    EXPECT_EQ(runner->frame.repaint_after, std::chrono::milliseconds(500));
    EXPECT_EQ(app->game_probe.checked_at(), clock);  // the probe started
    EXPECT_EQ(window_named("##quellmark"), nullptr);
}

TEST_F(AppTest, MinimisesOnceWhenStartedMinimised) {
    make(true);
    frame();
    frame();
    frame();
    EXPECT_EQ(runner->frame.minimize_requests, 1);
    EXPECT_FALSE(AppTestAccess::start_up(*app).minimize);
}

// The probe lists processes, which takes milliseconds: it runs on a job thread, a slow one
// holds up no frame, and its answer is taken in the first frame after it came.
TEST_F(AppTest, GameProbeEveryTwoSecondsOffTheWindowThread) {
    make();
    frame();
    ASSERT_TRUE(frames_until([&] { return probe->count == 1; }));
    probe->game_running = true;
    clock += std::chrono::seconds(2);
    frame();
    EXPECT_EQ(probe->count, 1);  // exactly 2 s is not enough
    EXPECT_FALSE(app->game_probe.running());
    EXPECT_FALSE(test::draw_list_has_color(root_list(), ui::col::kRunning));

    probe->hold = true;
    clock += std::chrono::milliseconds(1);
    const Instant probed_at = clock;
    frame();  // returns while the probe is held
    EXPECT_EQ(app->game_probe.checked_at(), probed_at);
    ASSERT_TRUE(frames_until([&] { return probe->started == 2; }));
    clock += std::chrono::seconds(3);
    frame();
    frame();  // no second probe while one is under way
    EXPECT_EQ(probe->started, 2);
    EXPECT_EQ(app->game_probe.checked_at(), probed_at);
    EXPECT_FALSE(app->game_probe.running());
    probe->hold = false;
    ASSERT_TRUE(frames_until([&] { return app->game_probe.running(); }));
    EXPECT_NE(probe->thread.load(), std::this_thread::get_id());
    EXPECT_TRUE(test::draw_list_has_color(root_list(), ui::col::kRunning));
    // The next one was due meanwhile: it starts in the frame that took the answer.
    EXPECT_EQ(app->game_probe.checked_at(), clock);
    EXPECT_TRUE(frames_until([&] { return probe->count == 3; }));
}

TEST_F(AppTest, ThemeFollowsTheAccent) {
    make();
    frame();
    EXPECT_EQ(AppTestAccess::applied_accent(*app), (Rgb{149, 184, 6}));
    EXPECT_EQ(ui::accent_color(), rgb(Rgb{149, 184, 6}));
    EXPECT_EQ(ImGui::GetStyle().ItemSpacing.x, 6.0f);
    app->config.ui.accent = {55, 177, 218};
    frame();
    EXPECT_EQ(ui::accent_color(), rgb(Rgb{55, 177, 218}));
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_CheckMark]), rgb(Rgb{55, 177, 218}));
    // The dim accent: each channel times 0.75, truncated.
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_Header]), rgb(Rgb{41, 132, 163}));
    // The selected sidebar icon and the word mark take the new accent in that frame.
    EXPECT_TRUE(test::draw_list_has_color(root_list(), rgb(Rgb{55, 177, 218})));
    // The same colour again rebuilds nothing: a change made to the style survives.
    ImGui::GetStyle().ItemSpacing.x = 9.0f;
    frame();
    EXPECT_EQ(ImGui::GetStyle().ItemSpacing.x, 9.0f);
    ui::set_accent_color(ui::kDefaultAccent);
}

TEST_F(AppTest, SidebarClickSelectsTheTabInThatFrame) {
    make();
    frame();
    ChromeLayout l = chrome_layout(ImVec2(1060.0f, 720.0f));
    for (int r : {5, 1, 7, 0}) {
        click(l.sidebar_row(r).center());
        EXPECT_EQ(static_cast<int>(app->tab), r);
        // Only the new row carries the selection fill in the frame of the click.
        for (int other = 0; other < kTabCount; ++other) {
            ImVec2 corner = l.sidebar_row(other).min;
            ImVec2 opposite = l.sidebar_row(other).max;
            bool filled = false;
            const auto& vb = root_list()->VtxBuffer;
            for (int i = 0; i + 2 < vb.Size; ++i)
                if (vb[i].col == ui::col::kWindow && vb[i].pos.x == corner.x && vb[i].pos.y == corner.y &&
                    vb[i + 2].pos.x == opposite.x && vb[i + 2].pos.y == opposite.y)
                    filled = true;
            EXPECT_EQ(filled, other == r) << r << " " << other;
        }
        ImGuiWindow* content = content_window();
        ASSERT_NE(content, nullptr);
    }
}

TEST_F(AppTest, EachTabKeepsItsOwnScrollPosition) {
    make();
    // A low window, so that the cards overflow the content area.
    runner->set_display_size(1060.0f, 200.0f);
    frame();
    frame();
    ImGuiWindow* crosshair = content_window();
    ASSERT_NE(crosshair, nullptr);
    crosshair->Scroll.y = 40.0f;
    app->tab = Tab::Misc;
    frame();
    ImGuiWindow* misc = content_window();
    ASSERT_NE(misc, crosshair);
    EXPECT_EQ(misc->Scroll.y, 0.0f);
    app->tab = Tab::Crosshair;
    frame();
    EXPECT_EQ(content_window(), crosshair);
    EXPECT_GT(crosshair->Scroll.y, 0.0f);
}

// The cards' frames as drawn: each card's fill is one quad of 0x171717.
std::map<float, std::vector<Rect>> card_columns(const ImDrawList* dl) {
    std::map<float, std::vector<Rect>> cols;
    const ImDrawVert* v = dl->VtxBuffer.Data;
    for (int i = 0; i + 3 < dl->VtxBuffer.Size; ++i) {
        if (v[i].col != ui::col::kCardFill || v[i + 2].col != ui::col::kCardFill) continue;
        Rect r{v[i].pos, v[i + 2].pos};
        if (r.width() < 100.0f || r.height() < 24.0f || v[i + 1].pos.y != r.min.y || v[i + 3].pos.x != r.min.x) continue;
        cols[r.min.x].push_back(r);
        i += 3;
    }
    return cols;
}

TEST_F(AppTest, ColumnWidthsAt1060x720) {
    make();
    // The Configs page shows its columns only once a Steam folder is known.
    app->steam_dir = std::filesystem::path("no-such-steam");
    // Content area: 16 px right of the sidebar, 10 px below the header, to 12 px inside the
    // frame on the right and 8 px above its bottom.
    ChromeLayout l = chrome_layout(ImVec2(1060.0f, 720.0f));
    EXPECT_EQ(l.content, (Rect{ImVec2(101.0f, 49.0f), ImVec2(1042.0f, 706.0f)}));
    EXPECT_EQ(l.header, (Rect{ImVec2(7.0f, 9.0f), ImVec2(1053.0f, 39.0f)}));
    EXPECT_EQ(l.close_button, (Rect{ImVec2(1023.0f, 13.0f), ImVec2(1047.0f, 33.0f)}));
    EXPECT_EQ(l.min_button, (Rect{ImVec2(995.0f, 13.0f), ImVec2(1019.0f, 33.0f)}));
    EXPECT_EQ(l.top_bar, (Rect{ImVec2(207.0f, 13.0f), ImVec2(985.0f, 35.0f)}));
    EXPECT_EQ(l.sidebar_row(0), (Rect{ImVec2(7.0f, 54.0f), ImVec2(85.0f, 120.0f)}));

    // Inside the scroll area 941 - 6 (bar) - 4 (gap) = 931 px are left for the columns.
    const float width = 931.0f;
    struct Case {
        Tab tab;
        float fraction;
        bool full_width_card;
    };
    for (Case c : {Case{Tab::Crosshair, 0.42f, false}, Case{Tab::Binds, 0.56f, true}, Case{Tab::Scripts, 0.34f, false},
                   Case{Tab::Servers, 0.38f, false}, Case{Tab::Cloud, 0.42f, false}, Case{Tab::Visuals, 0.5f, false},
                   Case{Tab::Configs, 0.4f, false}, Case{Tab::Misc, 0.42f, false}}) {
        // The Cloud tab's columns show while signed in; offline it is one card.
        app->login_state = LoginState{LoginState::Kind::SignedIn, Session{"t", User{1, "u"}, 0}};
        app->tab = c.tab;
        frame();
        ImGuiWindow* content = content_window();
        ASSERT_NE(content, nullptr);
        auto cols = card_columns(content->DrawList);
        ASSERT_EQ(cols.size(), 2u) << static_cast<int>(c.tab);
        const float left_w = c.fraction * (width - 14.0f);
        const auto& left = cols.begin()->second;
        const auto& right = cols.rbegin()->second;
        EXPECT_FLOAT_EQ(cols.begin()->first, 101.0f);
        // The right column starts on the whole pixel.
        EXPECT_EQ(cols.rbegin()->first, std::floor(101.0f + left_w + 14.0f)) << static_cast<int>(c.tab);
        for (const Rect& r : right) EXPECT_NEAR(r.max.x, 101.0f + width, 0.01f);
        int full = 0;
        for (const Rect& r : left) {
            if (r.width() == width) {
                ++full;
                continue;
            }
            EXPECT_NEAR(r.width(), left_w, 0.01f) << static_cast<int>(c.tab);
        }
        EXPECT_EQ(full, c.full_width_card ? 1 : 0);
        // The first card's frame begins 4 + 7 px below the content area's top.
        EXPECT_FLOAT_EQ(left.front().min.y, 49.0f + 11.0f);
    }
}

// At 150 % the layout in points stays and is drawn 1.5 times as large: every card of every
// tab, in the framebuffer's pixels, with the fonts baked at that scale.
TEST_F(AppTest, CardsFollowTheContentScale) {
    auto cards_in_pixels = [&](float scale) {
        runner = std::make_unique<HeadlessRunner>(1060.0f, 720.0f);  // its own fonts, at this scale
        runner->frame.scale = scale;
        auto reported = std::make_shared<std::atomic<int>>(0);
        runner->frame.repaint = std::make_shared<RepaintHandle>([reported] { ++*reported; });
        make();
        app->steam_dir = std::filesystem::path("no-such-steam");
        app->login_state = LoginState{LoginState::Kind::SignedIn, Session{"t", User{1, "u"}, 0}};
        std::vector<std::vector<Rect>> tabs;
        for (int t = 0; t < kTabCount; ++t) {
            app->tab = static_cast<Tab>(t);
            // The activity log fills from other threads at their own pace: the same (empty) log in both.
            app->watcher_shared->lock()->log.clear();
            const int jobs_before = *reported;
            frame();
            if (app->tab == Tab::Crosshair) {
                EXPECT_TRUE(frames_until([&] { return !app->crosshair_page.state.lists_loading(); }));
            }
            if (app->tab == Tab::Servers) {
                // Its first draw starts the relay list and, where there is a firewall, its
                // listing, which answer at their own pace and in either order: all in, and the
                // same line on top in both.
                ServersPage& p = app->servers_page;
                // The relay list has answered once it left locations or its own failure.
                const auto relays_in = [&] { return !p.locations().empty() || (p.status() && p.status() != p.firewall_error()); };
                const int jobs = p.has_firewall() ? 2 : 1;
                EXPECT_TRUE(frames_until([&] {
                    return *reported >= jobs_before + jobs && (p.firewall_error() || !p.has_firewall()) && relays_in();
                }));
                ServersPageTestAccess::status(p) = p.firewall_error();
            }
            frame();
            const float px = ImGui::GetDrawData()->FramebufferScale.x;
            std::vector<Rect>& cards = tabs.emplace_back();
            for (const auto& [x, column] : card_columns(content_window()->DrawList))
                for (const Rect& r : column)
                    cards.push_back(Rect{ImVec2(r.min.x * px, r.min.y * px), ImVec2(r.max.x * px, r.max.y * px)});
        }
        destroy();
        return tabs;
    };
    const auto at_1 = cards_in_pixels(1.0f);
    const auto at_15 = cards_in_pixels(1.5f);
    for (int t = 0; t < kTabCount; ++t) {
        ASSERT_FALSE(at_1[t].empty()) << t;
        ASSERT_EQ(at_15[t].size(), at_1[t].size()) << t;
        for (size_t i = 0; i < at_1[t].size(); ++i) {
            const Rect& a = at_1[t][i];
            const Rect& b = at_15[t][i];
            EXPECT_NEAR(b.min.x, a.min.x * 1.5f, 0.5f) << t << " " << i;
            EXPECT_NEAR(b.min.y, a.min.y * 1.5f, 0.5f) << t << " " << i;
            EXPECT_NEAR(b.width(), a.width() * 1.5f, 0.5f) << t << " " << i;
            EXPECT_NEAR(b.height(), a.height() * 1.5f, 0.5f) << t << " " << i;
        }
    }
}

TEST_F(AppTest, ScriptSelectionIsKeptInRange) {
    make();
    app->tab = Tab::Scripts;
    ASSERT_FALSE(app->config.cs2.scripts.empty());
    app->scripts_page.selected_script.reset();
    frame();
    EXPECT_EQ(app->scripts_page.selected_script, 0u);
    app->config.cs2.scripts.resize(3);
    app->scripts_page.selected_script = 5;
    frame();
    EXPECT_EQ(app->scripts_page.selected_script, 0u);
    app->scripts_page.selected_script = 2;
    frame();
    EXPECT_EQ(app->scripts_page.selected_script, 2u);
    app->config.cs2.scripts.clear();
    frame();
    EXPECT_FALSE(app->scripts_page.selected_script.has_value());
}

TEST_F(AppTest, WindowButtonsAndHeaderDrag) {
    make();
    frame();
    ChromeLayout l = chrome_layout(ImVec2(1060.0f, 720.0f));
    click(l.close_button.center());
    EXPECT_EQ(runner->frame.close_requests, 1);
    click(l.min_button.center());
    EXPECT_EQ(runner->frame.minimize_requests, 1);
    EXPECT_EQ(runner->frame.drag_starts, 0);
    // The header outside its buttons and widgets moves the window.
    runner->mouse_move(150.0f, 20.0f);
    frame();
    runner->mouse_button(true);
    frame();
    EXPECT_EQ(runner->frame.drag_starts, 1);
    frame();
    EXPECT_EQ(runner->frame.drag_starts, 1);
    runner->mouse_button(false);
    frame();
    EXPECT_EQ(runner->frame.close_requests, 1);
    // A quick click, its press and release before one frame (a touchpad's tap): the frame
    // that sees the press starts no drag, the release having come already.
    runner->mouse_button(true);
    runner->mouse_button(false);
    frame();
    frame();
    EXPECT_EQ(runner->frame.drag_starts, 1);
}

TEST_F(AppTest, SignedOutShowsNoSidebarAndNoTab) {
    make();
    app->login_state.kind = LoginState::Kind::SignedOut;
    frame();
    frame();
    EXPECT_EQ(content_window(), nullptr);
    app->login_state.kind = LoginState::Kind::Offline;
    frame();
    EXPECT_NE(content_window(), nullptr);
}

TEST_F(AppTest, ReportSlotsLeaveTheirRecordsAlone) {
    make();
    app->toast = Toast{"Binds saved.", true, clock};
    int runs = 0;
    app->pending_confirm = PendingConfirm{"Save binds?", "Write 1 change(s)?", "Save", [&](App&) { ++runs; }};
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(app->toast.has_value());
    EXPECT_TRUE(app->pending_confirm.has_value());
    EXPECT_EQ(runs, 0);
}

TEST_F(AppTest, DestroyingTheAppSavesOnlyAPendingChange) {
    {
        HeadlessRunner r(1060.0f, 720.0f, test::shared_font_atlas());
        App& a = r.create([&](CreationContext& cc) { return create_app(cc, false, seams()); });
        r.run();
        (void)a;
    }
    EXPECT_EQ(saves.size(), 0u);
    {
        HeadlessRunner r(1060.0f, 720.0f, test::shared_font_atlas());
        App& a = r.create([&](CreationContext& cc) { return create_app(cc, false, seams()); });
        r.run();
        AppTestAccess::saving(a).last_change = clock;
    }
    EXPECT_EQ(saves.size(), 1u);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST_F(AppTest, AccountPickerChoosesFromTheList) {
    make();
    SteamAccount alice;
    alice.persona_name = "Alice";
    alice.account_id = 11;
    SteamAccount bob;
    bob.persona_name = "%s ### bob";
    bob.account_name = "bob";
    bob.account_id = 22;
    app->accounts = {alice, bob};
    app->config.ui.account = 11;
    frame();
    ChromeLayout l = chrome_layout(ImVec2(1060.0f, 720.0f));
    click(ImVec2(l.top_bar.max.x - 100.0f, l.top_bar.center().y));
    frame();  // the pop-up takes its place and size
    ImGuiWindow* popup = window_named("##Combo_");
    ASSERT_NE(popup, nullptr);
    // The second entry: one line and the item spacing below the first.
    const float line = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
    ImVec2 p(popup->ContentRegionRect.Min.x + 20.0f, popup->ContentRegionRect.Min.y + line + 2.0f);
    click(p);
    EXPECT_EQ(app->config.ui.account, 22u);
    frame();
    EXPECT_EQ(window_named("##Combo_"), nullptr);
}

}  // namespace
}  // namespace qm
