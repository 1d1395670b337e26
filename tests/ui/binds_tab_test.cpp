#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <set>

#include "core/fs.hpp"
#include "snapshots/backup.hpp"
#include "binds/binds.hpp"
#include "steam/game_files.hpp"
#include "binds/key_layout.hpp"
#include "steam/steam.hpp"
#include "ui/app_fixture.hpp"
#include "ui/pages/binds_tab.hpp"
#include "ui/pages/key_grid.hpp"
#include "ui/runner/keys.hpp"
#include "ui/ui_harness.hpp"

namespace qm {
namespace {

using ui::Rect;
using ui::rgb;

InputEvent wheel(float y, float x = 0.0f) {
    InputEvent e;
    e.kind = InputEvent::Kind::Wheel;
    e.wheel_x = x;
    e.wheel_y = y;
    return e;
}

InputEvent button(int b) {
    InputEvent e;
    e.kind = InputEvent::Kind::MouseButton;
    e.button = b;
    return e;
}

TEST(DetectKey, FirstQualifyingEventWins) {
    using test::key;
    struct Case {
        std::vector<InputEvent> events;
        std::optional<std::string_view> name;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{wheel(1.0f), key(Key::F5)}, "MWHEELUP"},
        {{wheel(-0.5f)}, "MWHEELDOWN"},
        // A sideways wheel step and the primary button name nothing; the next event counts.
        {{wheel(0.0f, 1.0f), button(mouse::kPrimary), key(Key::Space)}, "SPACE"},
        {{button(mouse::kSecondary)}, "MOUSE2"},
        {{button(mouse::kMiddle)}, "MOUSE3"},
        {{button(mouse::kButton4)}, "MOUSE4"},
        {{button(mouse::kButton5)}, "MOUSE5"},
        {{button(5)}, std::nullopt},
        {{key(Key::F13), key(Key::PrintScreen), key(Key::KeypadEqual), key(Key::F5)}, "F5"},
        {{key(Key::W, true)}, "w"},
        {{key(Key::Semicolon)}, "SEMICOLON"},
        {{key(Key::Keypad5)}, "KP_5"},
        {{key(Key::RightShift)}, "RSHIFT"},
    };
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(ui::capture_bind_input(cases[i].events), cases[i].name) << i;
}

TEST(DetectKey, EveryCapButThePrimaryButtonCanBeCaptured) {
    std::set<std::string_view> reachable;
    // Through the window's translation of its key codes.
    for (int k = 0; k <= GLFW_KEY_LAST; ++k)
        if (auto name = ui::input_key_to_cfg_key(key_from_glfw(k))) {
            EXPECT_EQ(canonical_key_name(*name), *name);
            EXPECT_TRUE(reachable.insert(*name).second) << *name;
        }
    for (int b = 0; b <= GLFW_MOUSE_BUTTON_LAST; ++b)
        if (auto name = ui::capture_bind_input(std::vector<InputEvent>{button(b)})) reachable.insert(*name);
    reachable.insert(*ui::capture_bind_input(std::vector<InputEvent>{wheel(1.0f)}));
    reachable.insert(*ui::capture_bind_input(std::vector<InputEvent>{wheel(-1.0f)}));

    std::set<std::string_view> caps;
    for (const KeyCap& c : build_keyboard_layout()) caps.insert(c.key);
    for (const KeyCap& c : build_mouse_layout()) caps.insert(c.key);
    caps.erase("MOUSE1");
    EXPECT_EQ(reachable, caps);
}

TEST(KeyGrid, CellColours) {
    using ui::key_cell_fill;
    using ui::key_cell_fill_top;
    const ui::Rgb movement = ui::rgb_of(ui::category_color(BindCategory::Movement));
    EXPECT_EQ(key_cell_fill(std::nullopt, false, true), (ui::Rgb{0x1c, 0x1c, 0x1c}));
    EXPECT_EQ(key_cell_fill_top(key_cell_fill(std::nullopt, false, true)), (ui::Rgb{0x27, 0x27, 0x27}));
    EXPECT_EQ(key_cell_fill(std::nullopt, true, true), (ui::Rgb{0x2e, 0x2e, 0x2e}));
    EXPECT_EQ(key_cell_fill_top(key_cell_fill(std::nullopt, true, true)), (ui::Rgb{0x38, 0x38, 0x38}));
    EXPECT_EQ(key_cell_fill(movement, false, true), (ui::Rgb{0x2b, 0x40, 0x60}));
    EXPECT_EQ(key_cell_fill_top(key_cell_fill(movement, false, true)), (ui::Rgb{0x35, 0x49, 0x67}));
    // Dimmed by the search: 40 %, truncated.
    EXPECT_EQ(key_cell_fill(std::nullopt, false, false), (ui::Rgb{11, 11, 11}));
    EXPECT_EQ(ui::category_color(BindCategory::Script), ui::accent_color());
}

// The picture alone in a host 552 px wide: one unit is 20 px.
class KeyGridTest : public ::testing::Test {
protected:
    test::WidgetHost host{552.0f};
    KeyBindings bindings = {{"w", "+forward"}, {"SPACE", "+forward; +jump"}, {"a", "<unbound>"}};
    AliasMap aliases;
    std::vector<std::string> alias_names;
    std::optional<std::string> selected;
    std::string search;
    std::optional<std::string> clicked;
    Rect area;

    std::function<void()> body() {
        return [this] {
            const ImVec2 start = ui::cursor();
            clicked = ui::draw_key_grid(ui::KeyGridInput{bindings, search, aliases, alias_names, selected});
            area = Rect{start, ImVec2(start.x + 552.0f, ui::cursor().y - ImGui::GetStyle().ItemSpacing.y)};
        };
    }
    // The centre of a cap of the keyboard.
    ImVec2 cap_center(std::string_view key) {
        for (const KeyCap& c : build_keyboard_layout())
            if (c.key == key) return ImVec2(host.origin.x + (c.x + c.w * 0.5f) * 20.0f, host.origin.y + (c.y + c.h * 0.5f) * 20.0f);
        ADD_FAILURE() << key;
        return {};
    }
    bool has(ImU32 c) { return test::draw_list_has_color(host.draw_list(), c); }
};

TEST_F(KeyGridTest, SizeColoursAndWarnings) {
    host.frame(body());
    EXPECT_EQ(area.height(), 125.0f);
    // The bound Movement key: its gradient and its top bar.
    EXPECT_TRUE(has(rgb(0x354967)));
    EXPECT_TRUE(has(rgb(0x2b4060)));
    EXPECT_TRUE(has(rgb(0x5096ff)));
    // The multi-input bind's red inner line and "!".
    EXPECT_TRUE(has(ui::col::kError));
    selected = "SPACE";
    search = "zzz";
    host.frame(body());
    EXPECT_FALSE(has(rgb(0x5096ff)));
    EXPECT_TRUE(has(ui::scale_rgb(rgb(0x5096ff), 0.4f)));
    EXPECT_TRUE(has(ui::accent_color()));
}

TEST_F(KeyGridTest, ClickReportsTheCap) {
    host.frame(body());
    const ImVec2 p = cap_center("a");
    host.hover(p, body());
    EXPECT_FALSE(clicked);
    host.press(p, body());
    host.release(p, body());
    EXPECT_EQ(clicked, "a");
    host.frame(body());
    EXPECT_FALSE(clicked);
    // The mouse block sits right of the keyboard, 1.25 units down.
    const ImVec2 m2(host.origin.x + (23.4f + 2.6f + 0.8f) * 20.0f, host.origin.y + (1.25f + 1.0f) * 20.0f);
    host.hover(m2, body());
    host.press(m2, body());
    host.release(m2, body());
    EXPECT_EQ(clicked, "MOUSE2");
}

// The whole App on the Binds tab, over a temporary Steam folder with one account.
class BindsTabTest : public test::AppFixture {
protected:
    std::filesystem::path keys;

    void SetUp() override {
        steam = make_steam({{2, "Alice"}});
        active_user = 2;
        keys = keys_vcfg_path(account_cfg_dir(*steam, 2));
        tmp.write(std::filesystem::relative(keys, tmp.path()),
                  "\"config\"\n{\n\t\"bindings\"\n\t{\n\t\t\"SPACE\"\t\t\"+jump\"\n\t\t\"w\"\t\t\"+forward\"\n\t}\n"
                  "\t\"analogbindings\"\n\t{\n\t\t\"MOUSE_X\"\t\t\"yaw\"\n\t}\n}\n");
        make();
        app->tab = Tab::Binds;
        frame();
    }
    std::vector<Rect> buttons() { return test::flat_button_rects(content_window()->DrawList); }
    // The nth button of this width from the top.
    Rect button_of_width(float w, int nth = 0) {
        for (const Rect& r : buttons())
            if (r.width() == w && nth-- == 0) return r;
        ADD_FAILURE() << "no button " << w;
        return {};
    }
    // The button of this width on the row of `ref`, the nth from the left.
    Rect beside(const Rect& ref, float w, int nth = 0) {
        std::vector<Rect> row;
        for (const Rect& r : buttons())
            if (r.width() == w && r.min.y == ref.min.y) row.push_back(r);
        std::sort(row.begin(), row.end(), [](const Rect& a, const Rect& b) { return a.min.x < b.min.x; });
        if (static_cast<size_t>(nth) < row.size()) return row[nth];
        ADD_FAILURE() << "no button " << w << " beside";
        return {};
    }
    // The binds file card's buttons: Save to account and Copy as bind commands are the two
    // 140 px ones; Revert all and Reload stand beside them.
    Rect save_button() { return button_of_width(140.0f, 0); }
    Rect copy_button() { return button_of_width(140.0f, 1); }
    Rect revert_all_button() { return beside(save_button(), 90.0f); }
    Rect reload_button() { return beside(copy_button(), 90.0f); }
};

TEST_F(BindsTabTest, LoadsTheAccountAndSavesThroughTheConfirmation) {
    EXPECT_EQ(app->binds_page.current.at("SPACE"), "+jump");
    EXPECT_FALSE(app->binds_page.error());
    ASSERT_EQ(buttons().size(), 5u);

    // The count of unsaved changes reads as words do, one and more.
    auto counted = [&](const char* glyphs) {
        frame();
        const std::vector<std::string> rows = test::drawn_rows(content_window()->DrawList);
        return std::find(rows.begin(), rows.end(), glyphs) != rows.end();
    };
    set_bind(app->binds_page.current.edit(), "F5", "slot1");
    EXPECT_TRUE(counted("1unsavedchange"));
    click(save_button().center());
    ASSERT_TRUE(app->pending_confirm);
    EXPECT_EQ(app->pending_confirm->title, "Save binds?");
    EXPECT_EQ(app->pending_confirm->message,
              "Write 1 change(s) into Alice (login2)'s key bindings?\n\nThe current config is backed up first (Configs tab).");
    EXPECT_EQ(app->pending_confirm->button, "Save");
    // Nothing is written before the answer.
    EXPECT_FALSE(read_key_bindings(keys)->count("F5"));

    std::function<void(App&)> action = std::move(app->pending_confirm->action);
    app->pending_confirm.reset();
    action(*app);
    ASSERT_TRUE(writes_done());
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(app->toast->text, "Binds saved.");
    EXPECT_TRUE(app->toast->ok);
    EXPECT_EQ(read_key_bindings(keys)->at("F5"), "slot1");
    EXPECT_NE(read_file(keys)->find("\"MOUSE_X\"\t\t\"yaw\""), std::string::npos);
    ASSERT_EQ(app->snapshots.size(), 1u);
    EXPECT_EQ(app->snapshots[0].meta.name, "Before binds change");
    EXPECT_EQ(count_binds_changes(app->binds_page.current, app->binds_page.saved()), 0u);
    set_bind(app->binds_page.current.edit(), "F6", "slot2");
    set_bind(app->binds_page.current.edit(), "F7", "slot3");
    EXPECT_TRUE(counted("2unsavedchanges"));
}

TEST_F(BindsTabTest, DetectKeyCapturesTheNextInput) {
    click(button_of_width(110.0f).center());
    EXPECT_TRUE(app->binds_page.detect_key);
    // The primary button clicks the page (here where nothing is) and is no bind.
    runner->mouse_move(1056.0f, 716.0f);
    frame({button(mouse::kPrimary)});
    frame();
    EXPECT_TRUE(app->binds_page.detect_key);
    frame({test::key(Key::F5)});
    EXPECT_FALSE(app->binds_page.detect_key);
    EXPECT_EQ(app->binds_page.selected_key, "F5");
    // The focus shows on the key detected, though the button was clicked.
    EXPECT_EQ(focused(), "kbF5");
    // Clicking the button again ends the waiting without a key.
    click(button_of_width(110.0f).center());
    click(button_of_width(110.0f).center());
    EXPECT_FALSE(app->binds_page.detect_key);
    EXPECT_EQ(app->binds_page.selected_key, "F5");
}

TEST_F(BindsTabTest, KeyCardUnbindRevertAndCopy) {
    app->binds_page.selected_key = "SPACE";
    frame();
    EXPECT_EQ(app->binds_page.edit_text, "+jump");
    ASSERT_EQ(buttons().size(), 7u);
    // Unbind and Revert key: the 90 px pair in the left column.
    Rect unbind;
    for (const Rect& r : buttons())
        if (r.width() == 90.0f && r.min.x < save_button().min.x) {
            unbind = r;
            break;
        }
    click(unbind.center());
    EXPECT_EQ(app->binds_page.current.at("SPACE"), "<unbound>");
    EXPECT_EQ(app->binds_page.edit_text, "");
    click(beside(unbind, 90.0f, 1).center());  // Revert key
    EXPECT_EQ(app->binds_page.current.at("SPACE"), "+jump");
    EXPECT_EQ(app->binds_page.edit_text, "+jump");

    set_bind(app->binds_page.current.edit(), "b", "say \"hi\"");
    set_bind(app->binds_page.current.edit(), "c", "");
    frame();
    click(copy_button().center());
    EXPECT_STREQ(ImGui::GetClipboardText(),
                 "bind \"SPACE\" \"+jump\"\nbind \"b\" \"say 'hi'\"\nbind \"w\" \"+forward\"\n");
    EXPECT_EQ(app->toast->text, "All binds copied as console commands.");

    click(revert_all_button().center());
    EXPECT_EQ(app->binds_page.current, app->binds_page.saved());
}

TEST_F(BindsTabTest, ReloadShowsABrokenFileAndSaveIsRefused) {
    app->binds_page.selected_key = "w";
    tmp.write(std::filesystem::relative(keys, tmp.path()), "\"config\" {");
    frame();
    click(reload_button().center());
    EXPECT_EQ(app->binds_page.error(), "could not parse key bindings file");
    EXPECT_TRUE(app->binds_page.current.empty());
    EXPECT_EQ(app->binds_page.selected_key, "w");
    frame();
    EXPECT_EQ(app->binds_page.edit_text, "");
    EXPECT_TRUE(test::draw_list_has_color(content_window()->DrawList, ui::col::kError));

    save_binds(app->binds_page, app->config.cs2, app->page_context());
    ASSERT_TRUE(writes_done());
    ASSERT_TRUE(app->toast);
    EXPECT_FALSE(app->toast->ok);
    EXPECT_EQ(app->toast->text, kBindsNotLoadedMessage);
    EXPECT_EQ(*read_file(keys), "\"config\" {");
    EXPECT_TRUE(app->snapshots.empty());
}

// An account that never started the game has no config folder: the page says so and what to
// do, in the window's words on both systems (not "No such file" nor "Path not found"), and a save
// is refused before a safety snapshot is tried.
using NeverPlayedTest = test::AppFixture;
TEST_F(NeverPlayedTest, BindsPageAndSaveSayWhatToDo) {
    steam = make_steam({{2, "Alice"}});
    active_user = 2;
    std::filesystem::remove_all(*steam / "userdata" / "2" / "730");
    open(Tab::Binds);
    const std::string said = std::string(kNoAccountConfig) + " " + std::string(kNoAccountConfigHint);
    EXPECT_EQ(app->binds_page.error(), said);
    EXPECT_TRUE(test::draw_list_shows(content_window()->DrawList, kNoAccountConfig));
    EXPECT_TRUE(test::draw_list_shows(content_window()->DrawList, kNoAccountConfigHint));

    set_bind(app->binds_page.current.edit(), "F5", "slot1");
    save_binds(app->binds_page, app->config.cs2, app->page_context());
    ASSERT_TRUE(writes_done());
    ASSERT_TRUE(app->toast);
    EXPECT_FALSE(app->toast->ok);
    EXPECT_EQ(app->toast->text, said);
    EXPECT_FALSE(path_exists(*steam / "userdata" / "2" / "730"));
}

TEST_F(BindsTabTest, TypingDoesNotFollowTheSelectionToAnotherKey) {
    app->binds_page.selected_key = "SPACE";
    frame();
    ImGuiWindow* field = window_named("/##field_");
    ASSERT_NE(field, nullptr);
    click(ImVec2(field->Pos.x + 10.0f, field->Pos.y + 8.0f));
    ASSERT_NE(ImGui::GetActiveID(), 0u);
    // Waiting for a key while the field has the focus: the key typed selects "x" and the
    // character must not land in x's command.
    app->binds_page.detect_key = true;
    ImGui::GetIO().AddInputCharacter('x');
    frame({test::key(Key::X)});
    EXPECT_EQ(app->binds_page.selected_key, "x");
    frame();
    EXPECT_FALSE(get_bind(app->binds_page.current, "x"));
    EXPECT_EQ(app->binds_page.current.at("SPACE"), "+jump");
    EXPECT_EQ(app->binds_page.edit_text, "");
}

TEST_F(BindsTabTest, AllBindsListSelectsAndSkipsUnbound) {
    set_bind(app->binds_page.current.edit(), "a", "");
    app->binds_page.detect_key = true;
    frame();
    ImGuiWindow* list = window_named("/all_binds_");
    ASSERT_NE(list, nullptr);
    // Rows: SPACE, w ("a" is an explicit unbind and has no row).
    const float row = std::max(ui::text_size(ui::bold_font(10.0f), "Ag").y,
                               ui::text_size(ui::font_of(ui::Family::Proportional, 10.5f), "Ag").y);
    click(ImVec2(list->Pos.x + 4.0f, list->Pos.y + row + 3.0f + row * 0.5f));
    EXPECT_EQ(app->binds_page.selected_key, "w");
    EXPECT_TRUE(app->binds_page.detect_key);
    EXPECT_LT(list->Size.y, 2.0f * (row + 3.0f));
}

}  // namespace
}  // namespace qm
