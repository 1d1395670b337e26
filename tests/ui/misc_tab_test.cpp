#include <gtest/gtest.h>

#include "ui/app_fixture.hpp"
#include "ui/color.hpp"
#include "ui/pages/misc_tab.hpp"
#include "ui/services.hpp"

namespace qm {
namespace {

using test::flat_button_rects;

class MiscTabTest : public test::AppFixture {
protected:
    App& open_misc() {
        return open(Tab::Misc);
    }
    std::vector<ui::Rect> buttons() { return flat_button_rects(content_window()->DrawList); }
    // The swatches as drawn: 22 x 16 gradients whose top is a palette colour.
    std::vector<ui::Rect> swatches() {
        std::vector<ui::Rect> out;
        const ImDrawList* dl = content_window()->DrawList;
        for (const AccentSwatch& s : kAccentPalette) {
            for (int i = 0; i + 2 < dl->VtxBuffer.Size; ++i) {
                const ImDrawVert* v = &dl->VtxBuffer[i];
                ui::Rect r{v[0].pos, v[2].pos};
                if (v[0].col == ui::rgb(s.color) && v[1].col == v[0].col && r.width() == 22.0f && r.height() == 16.0f) {
                    out.push_back(r);
                    break;
                }
            }
        }
        return out;
    }
    // Swatches with the light outline in the last frame.
    int light_outlines() {
        std::vector<ui::Rect> sw = swatches();
        int n = 0;
        for (const ui::Rect& r : sw) {
            for (const ImDrawVert& v : content_window()->DrawList->VtxBuffer) {
                if (v.col == ui::col::kHovered && v.pos.x >= r.min.x - 1 && v.pos.x <= r.max.x + 1 &&
                    v.pos.y >= r.min.y - 1 && v.pos.y <= r.max.y + 1) {
                    ++n;
                    break;
                }
            }
        }
        return n;
    }
    void put_game() {
        std::filesystem::create_directories(*steam / "steamapps/common/Counter-Strike Global Offensive/game/csgo/cfg");
    }
};

TEST_F(MiscTabTest, FilesCardShowsTheFoldersThatAreKnown) {
    struct Case {
        const char* what;
        bool steam;
        bool game;
        bool account;
        size_t buttons;
    };
    const Case cases[] = {
        // "Check now" of the Updates card comes first.
        {"no Steam", false, false, false, 3},
        {"Steam, account, no game", true, false, true, 4},
        {"Steam, game, no account", true, true, false, 4},
        {"everything", true, true, true, 5},
    };
    for (const Case& c : cases) {
        steam.reset();
        if (c.steam) {
            steam = make_steam(c.account ? std::vector<std::pair<uint32_t, std::string>>{{11, "Bob"}}
                                         : std::vector<std::pair<uint32_t, std::string>>{});
            if (c.game) put_game();
        }
        open_misc();
        refresh_steam(*app);
        frame();
        EXPECT_EQ(buttons().size(), c.buttons) << c.what;
        destroy();
        new_window();
        tmp.remove_when_free("steam");
    }
}

TEST_F(MiscTabTest, FolderButtonsOpenTheirFolders) {
    steam = make_steam({{11, "Bob"}});
    put_game();
    open_misc();
    auto b = buttons();
    ASSERT_EQ(b.size(), 5u);  // "Check now" first
    for (int i = 1; i < 4; ++i) click(b[i].center());
    const std::vector<std::filesystem::path> expected = {
        settings_dir(), *find_game_cfg_dir(*steam), account_cfg_dir(*steam, 11)};
    EXPECT_EQ(opened_folders, expected);
    // The settings folder is made first, so that there is something to open.
    EXPECT_TRUE(path_is_dir(settings_dir()));
    EXPECT_FALSE(app->toast.has_value());

    // Nothing to open folders with: the page says what is missing.
    open_error = "no program to open folders with found - install xdg-utils (xdg-open)";
    click(b[2].center());
    ASSERT_TRUE(app->toast.has_value());
    EXPECT_FALSE(app->toast->ok);
    EXPECT_EQ(app->toast->text, *open_error);
}

TEST_F(MiscTabTest, RescanReportsTheAccountsAndKeepsTheSelection) {
    steam = make_steam({{11, "Bob"}});
    open_misc();
    make_steam({{11, "Bob"}, {22, "Alice"}});
    active_user = 22;
    click(buttons().back().center());
    EXPECT_EQ(app->accounts.size(), 2u);
    EXPECT_EQ(app->config.ui.account, 11u);
    ASSERT_TRUE(app->toast.has_value());
    EXPECT_EQ(app->toast->text, "Found 2 Steam account(s).");
    EXPECT_EQ(log_lines().at(0).substr(10), "Found 2 Steam account(s).");

    steam.reset();
    click(buttons().back().center());
    EXPECT_EQ(app->toast->text, "Found 0 Steam account(s).");
}

TEST_F(MiscTabTest, StartupSwitch) {
    open_misc();
    auto chip_center = [&] {
        // The chip's square is painted 8 x 8 with the resting look when off; the Updates
        // card's chip comes first.
        int seen = 0;
        for (const ImDrawVert& v : content_window()->DrawList->VtxBuffer)
            if (v.col == ui::rgb(0x464646) || v.col == ui::rgb(0x555555) || v.col == ui::accent_color()) {
                const ImDrawVert* q = &v;
                ui::Rect r{q[0].pos, q[2].pos};
                if (r.width() == 8.0f && r.height() == 8.0f && seen++ == 1) return r.center();
            }
        return ImVec2(-1.0f, -1.0f);
    };
    ImVec2 chip = chip_center();
    ASSERT_GT(chip.x, 0.0f);
    click(chip);
    EXPECT_EQ(autostart_calls, std::vector<bool>{true});
    EXPECT_TRUE(app->misc_page.autostart());
    EXPECT_FALSE(app->toast.has_value());

    autostart_error = "Access is denied. (os error 5)";
    click(chip);
    EXPECT_EQ(autostart_calls, (std::vector<bool>{true, false}));
    // The switch shows the real state again.
    EXPECT_TRUE(app->misc_page.autostart());
    ASSERT_TRUE(app->toast.has_value());
    EXPECT_EQ(app->toast->text, "Changing autostart failed: Access is denied. (os error 5)");
    EXPECT_FALSE(app->toast->ok);
}

TEST_F(MiscTabTest, SwatchesSetTheAccent) {
    open_misc();
    auto sw = swatches();
    ASSERT_EQ(sw.size(), 6u);
    EXPECT_EQ(light_outlines(), 1);  // Lime, the default
    click(sw[1].center());
    EXPECT_EQ(app->config.ui.accent, kAccentPalette[1].color);
    frame();
    EXPECT_EQ(light_outlines(), 1);
    // Back to Lime: in the frame of the click no swatch is outlined light.
    click(sw[0].center());
    EXPECT_EQ(app->config.ui.accent, kAccentPalette[0].color);
    EXPECT_EQ(light_outlines(), 0);
    frame();
    EXPECT_EQ(light_outlines(), 1);
    // A colour of no swatch: all outlined in black.
    app->config.ui.accent = {1, 2, 3};
    frame();
    EXPECT_EQ(light_outlines(), 0);
}

TEST_F(MiscTabTest, ActivityLinesInRedForFailures) {
    open_misc();
    auto log_has_red = [&] {
        ImGuiWindow* log = window_named("/log_");
        return log && test::draw_list_has_color(log->DrawList, ui::col::kError);
    };
    EXPECT_EQ(window_named("/log_"), nullptr);  // an empty log shows nothing
    // User text in a line is neither a format nor an id.
    log_activity_str(app->watcher_shared, "Failed: %s%n ###x");
    frame();
    EXPECT_NE(window_named("/log_"), nullptr);
    EXPECT_FALSE(log_has_red());
    log_activity_str(app->watcher_shared, "ERROR nothing");
    frame();
    EXPECT_TRUE(log_has_red());
    // The area grows with the log up to 560 px.
    for (int i = 0; i < 200; ++i) log_activity_str(app->watcher_shared, "line");
    frame();
    EXPECT_EQ(window_named("/log_")->Size.y, 560.0f);
}

}  // namespace
}  // namespace qm
