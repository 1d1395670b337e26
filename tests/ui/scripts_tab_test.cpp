#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>

#include "binds/binds.hpp"
#include "core/fs.hpp"
#include "scripts/script_cfg.hpp"
#include "scripts/script_keys.hpp"
#include "settings/program_cfg.hpp"
#include "steam/game_fixtures.hpp"
#include "scripts/page.hpp"
#include "steam/steam.hpp"
#include "ui/app_fixture.hpp"
#include "ui/fonts.hpp"
#include "ui/pages/scripts_tab.hpp"

namespace qm {
namespace {

using ui::Rect;

// The whole App on the Scripts tab, over a temporary Steam folder with one account.
class ScriptsTabTest : public test::AppFixture {
protected:
    void SetUp() override {
        steam = make_steam({{2, "Alice"}});
        active_user = 2;
        make();
        app->tab = Tab::Scripts;
        frame();
    }
    std::vector<Script>& scripts() { return app->config.cs2.scripts; }

    // The plain buttons of the content (one fill colour, 4 vertices), top to bottom and left
    // to right; the rows' "✕" (18 px wide) left out.
    std::vector<Rect> plain_buttons() {
        const ImU32 fills[] = {ImGui::GetColorU32(ImGuiCol_Button), ImGui::GetColorU32(ImGuiCol_ButtonHovered)};
        const ImDrawList* dl = content_window()->DrawList;
        const ImDrawVert* v = dl->VtxBuffer.Data;
        std::vector<Rect> out;
        for (int i = 0; i + 3 < dl->VtxBuffer.Size; ++i) {
            if (std::find(std::begin(fills), std::end(fills), v[i].col) == std::end(fills)) continue;
            if (v[i + 1].col != v[i].col || v[i + 2].col != v[i].col || v[i + 3].col != v[i].col) continue;
            const Rect r{v[i].pos, v[i + 2].pos};
            if (r.width() <= 18.0f || r.height() <= 0.0f) continue;
            out.push_back(r);
            i += 3;
        }
        std::sort(out.begin(), out.end(), [](const Rect& a, const Rect& b) {
            return a.min.y != b.min.y ? a.min.y < b.min.y : a.min.x < b.min.x;
        });
        return out;
    }
    // The five "+" buttons of the left column.
    std::vector<Rect> new_buttons() {
        frame();  // the layout after the last frame's requests
        std::vector<Rect> out;
        const float right = content_window()->Pos.x + 330.0f;
        for (const Rect& r : plain_buttons())
            if (r.max.x < right) out.push_back(r);
        return out;
    }
};

TEST_F(ScriptsTabTest, StartsWithTheTemplatesAndTheFirstSelected) {
    EXPECT_EQ(scripts(), build_script_templates());
    EXPECT_EQ(app->scripts_page.selected_script, 0u);
    // Every kind's editor draws.
    for (size_t i = 0; i < scripts().size(); ++i) {
        app->scripts_page.selected_script = i;
        frame();
        EXPECT_EQ(app->scripts_page.selected_script, i);
    }
    // Out of range: back to the first.
    app->scripts_page.selected_script = 42;
    frame();
    EXPECT_EQ(app->scripts_page.selected_script, 0u);
}

TEST_F(ScriptsTabTest, NewButtonsAppendAndSelect) {
    scripts().clear();
    frame();
    EXPECT_FALSE(app->scripts_page.selected_script);
    std::vector<Rect> b = new_buttons();
    ASSERT_EQ(b.size(), 5u);
    click(b[1].center());  // + Toggle
    click(new_buttons()[1].center());
    ASSERT_EQ(scripts().size(), 2u);
    EXPECT_EQ(scripts()[0], new_script_of_kind(1));
    EXPECT_EQ(scripts()[1], new_script_of_kind(1));
    EXPECT_EQ(app->scripts_page.selected_script, 1u);
    click(new_buttons()[4].center());  // + Chat
    EXPECT_EQ(scripts().back().name, "New chat");
    EXPECT_EQ(app->scripts_page.selected_script, 2u);
}

// The warning is worked out from a map of all scripts that the page keeps between frames:
// every kind of change must reach it.
TEST_F(ScriptsTabTest, MultiInputWarningFollowsEveryChange) {
    // The warning is the page's only text in the error colour.
    auto warned = [&] {
        frame();
        return test::draw_list_has_color(content_window()->DrawList, ui::col::kError);
    };
    auto type = [&](std::string_view text) {
        std::vector<InputEvent> events;
        for (char c : text) events.push_back({.kind = InputEvent::Kind::Char, .codepoint = static_cast<unsigned>(c)});
        frame(events);
    };
    scripts().clear();
    frame();
    click(new_buttons()[3].center());  // + Alias, selected
    EXPECT_FALSE(warned());
    // Typed into the selected script: a word that is no alias yet.
    click(drawn_rect("body").center());
    type("qm_both");
    ASSERT_EQ(std::get<AliasScript>(scripts()[0].kind).body, "qm_both");
    EXPECT_FALSE(warned());
    // An import appends the alias it runs.
    scripts().push_back(Script{"Both", AliasScript{"+forward; +jump"}, std::nullopt});
    EXPECT_TRUE(warned());
    // Typed away and back.
    for (int i = 0; i < 7; ++i) press({Key::Backspace});
    ASSERT_EQ(std::get<AliasScript>(scripts()[0].kind).body, "");
    EXPECT_FALSE(warned());
    type("qm_both");
    EXPECT_TRUE(warned());
    // The alias deleted through its row's "x".
    std::vector<Rect> deletes;
    for (const ui::DrawnItem& item : drawn_items())
        if (item.label == "delete script") deletes.push_back(item.rect);
    ASSERT_EQ(deletes.size(), 2u);
    click(deletes[1].center());
    ASSERT_EQ(scripts().size(), 1u);
    EXPECT_FALSE(warned());
}

TEST_F(ScriptsTabTest, TemplateMenuAddsAFreshCopyEachTime) {
    for (int n = 0; n < 2; ++n) {
        // The combo box stands under the last row of "+" buttons, which may wrap.
        const std::vector<Rect> b = new_buttons();
        click(ImVec2(b.front().min.x + 20.0f, b.back().max.y + ImGui::GetStyle().ItemSpacing.y + 8.0f));
        ImGuiWindow* popup = window_named("##Combo_");
        ASSERT_NE(popup, nullptr);
        // The second entry: "[Buy] AWP buy".
        const float line = ImGui::GetTextLineHeightWithSpacing();
        click(ImVec2(popup->Pos.x + 20.0f, popup->Pos.y + ImGui::GetStyle().WindowPadding.y + line * 1.5f));
    }
    ASSERT_EQ(scripts().size(), 10u);
    EXPECT_EQ(scripts()[8], build_script_templates()[1]);
    EXPECT_EQ(scripts()[9], scripts()[8]);
    EXPECT_EQ(app->scripts_page.selected_script, 9u);
}

TEST_F(ScriptsTabTest, EditingAKeyedScriptRebindsItsKeyAndDeletingUnbindsIt) {
    scripts()[0].key = "F5";
    frame();
    EXPECT_EQ(app->binds_page.current.at("F5"), build_script_bind_command(scripts()[0]));
    std::get<BuyScript>(scripts()[0].kind).items = {"awp"};
    frame();
    EXPECT_EQ(app->binds_page.current.at("F5"), "buy awp");

    // Another script takes the key through the picker's request.
    Script before = scripts()[3];
    apply_script_key_handling(scripts(), 3, before, app->binds_page.key_binder(), KeyChoice{"F5"});
    app->scripts_page.selected_script = 3;
    frame();
    EXPECT_FALSE(scripts()[0].key);
    EXPECT_EQ(app->binds_page.current.at("F5"), "qm_volume");

    // Deleting it through the row's request leaves the key unbound, and the binds editor
    // (not the account's file) holds the change.
    apply_scripts_card_requests(scripts(), app->binds_page.key_binder(), app->scripts_page.selected_script, std::nullopt, 3);
    frame();
    EXPECT_EQ(app->binds_page.current.at("F5"), "<unbound>");
    EXPECT_EQ(scripts().size(), 7u);
    EXPECT_FALSE(path_exists(keys_vcfg_path(account_cfg_dir(*steam, 2))));
}

// Where a long line of the Generated box shows shortened with "…", a click, a selection and a
// copy still act on the characters the user sees, also after the box was scrolled sideways; the
// tooltip with the whole lines fits the window.
TEST_F(ScriptsTabTest, TheGeneratedBoxCopiesWhatIsSelected) {
    const auto practice = std::find_if(scripts().begin(), scripts().end(),
                                       [](const Script& s) { return s.name == "Practice mode"; });
    ASSERT_NE(practice, scripts().end());
    app->scripts_page.selected_script = static_cast<size_t>(practice - scripts().begin());
    frame();
    const std::string whole = generated_script_text(*practice);
    const size_t cut = whole.find('\n');
    ASSERT_NE(cut, std::string::npos);
    const std::string alias_line = whole.substr(0, cut), bind_line = whole.substr(cut + 1);
    // The characters of a line in the box, as the monospace font places them.
    const ui::Rect box = drawn_rect("generated");
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 glyph = ui::text_size(ui::monospace_text(), "M");
    auto at = [&](int line, size_t col) {
        return ImVec2(box.min.x + pad.x + (static_cast<float>(col) + 0.25f) * glyph.x,
                      box.min.y + pad.y + (static_cast<float>(line) + 0.5f) * glyph.y);
    };
    // How many characters of the alias line show before its "…"; the bind line shows whole.
    const size_t shown = static_cast<size_t>((box.width() - 2.0f * pad.x) / glyph.x) - 1;
    ASSERT_LT(shown, alias_line.size()) << "the alias line shows whole";
    ASSERT_GT(shown, bind_line.size());

    struct Case {
        const char* name;
        std::function<void()> select;
        std::string copied;
    };
    auto press_keys = [&](Key k) { return [&, k] { press({Key::LeftShift, k}); }; };
    const Case cases[] = {
        {"a click at the bind line's start, Shift+End",
         [&] {
             click(at(1, 0));
             press_keys(Key::End)();
         },
         bind_line},
        {"a click on the \xE2\x80\xA6, Shift+Home",
         [&] {
             click(at(0, shown));
             press_keys(Key::Home)();
         },
         alias_line.substr(0, shown)},
        {"a drag along the bind line",
         [&] {
             runner->mouse_move(at(1, 5).x, at(1, 5).y);
             frame();
             runner->mouse_button(true);
             frame();
             runner->mouse_move(at(1, 20).x, at(1, 20).y);
             frame();
             runner->mouse_button(false);
             frame();
         },
         bind_line.substr(5, 15)},
    };
    // Each from the box at rest, fresh or after End on the long line scrolled it sideways.
    for (const bool scrolled : {false, true}) {
        for (const Case& c : cases) {
            click(ImVec2(1056.0f, 716.0f));
            if (scrolled) {
                click(at(0, 0));
                press({Key::End});
                ASSERT_GT(ImGui::GetCurrentContext()->InputTextState.ScrollX, 0.0f) << "End scrolls the box sideways";
                click(ImVec2(1056.0f, 716.0f));
            }
            ImGui::SetClipboardText("");
            c.select();
            press({Key::LeftControl, Key::C});
            EXPECT_EQ(std::string(ImGui::GetClipboardText()), c.copied) << c.name << (scrolled ? ", scrolled before" : "");
        }
    }

    click(ImVec2(1056.0f, 716.0f));
    runner->mouse_move(at(0, 3).x, at(0, 3).y);
    frame();
    frame();
    const ImGuiWindow* tip = window_named("##Tooltip");
    ASSERT_NE(tip, nullptr);
    EXPECT_GE(tip->Pos.x, 0.0f);
    EXPECT_LE(tip->Pos.x + tip->Size.x, ImGui::GetIO().DisplaySize.x);
    EXPECT_TRUE(test::draw_list_shows(tip->DrawList, "mp_restartgame 1")) << "the alias line's end";
}

TEST_F(ScriptsTabTest, WriteQuellmarkCfg) {
    // No CS2 folder yet: the error toast.
    std::vector<Rect> install = test::flat_button_rects(content_window()->DrawList);
    ASSERT_EQ(install.size(), 1u);
    click(install[0].center());
    ASSERT_TRUE(app->toast);
    EXPECT_FALSE(app->toast->ok);
    EXPECT_EQ(app->toast->text, "CS2 install folder not found");

    const std::filesystem::path games = tmp / "Games";
    const std::filesystem::path cfg = test::install_game_cfg(*steam, games);
    scripts()[3].key = "F1";
    frame();
    click(test::flat_button_rects(content_window()->DrawList)[0].center());
    ASSERT_TRUE(app->toast);
    EXPECT_TRUE(app->toast->ok) << app->toast->text;
    const std::filesystem::path written = join_path(*find_game_cfg_dir(*steam), "quellmark.cfg");
    EXPECT_EQ(app->toast->text, "Wrote " + path_display(written) + " and added it to autoexec.cfg");
    EXPECT_EQ(*read_file(written), build_program_cfg_text(std::nullopt, scripts()));
    EXPECT_NE(read_file(written)->find("bind \"F1\" \"qm_volume\""), std::string::npos);
    EXPECT_EQ(*read_file(cfg / "autoexec.cfg"), "exec quellmark\n");
    EXPECT_GE(log_lines().size(), 2u);
}

TEST_F(ScriptsTabTest, WriteWithoutSteamFails) {
    steam.reset();
    app->steam_dir.reset();
    frame();
    click(test::flat_button_rects(content_window()->DrawList)[0].center());
    ASSERT_TRUE(app->toast);
    EXPECT_FALSE(app->toast->ok);
    EXPECT_EQ(app->toast->text, "Steam not found");
    EXPECT_EQ(log_lines().front().substr(log_lines().front().find("  ") + 2), "ERROR Steam not found");
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The keyboard reaches a script's row before its "✕"; after a delete by keyboard the focus is
// on the next row itself, so a second Enter selects that script instead of deleting it.
TEST_F(ScriptsTabTest, EnterAfterAKeyboardDeleteSelectsTheNextScript) {
    const std::vector<Script> before = scripts();
    ASSERT_GE(before.size(), 3u);
    ASSERT_TRUE(tab_to("script name", 1));
    // Enter on the row selects it; Down walks the rows, not the column of "✕".
    press({Key::Enter});
    EXPECT_EQ(app->scripts_page.selected_script, 1u);
    press({Key::Down});
    EXPECT_EQ(focused(), "script name");
    press({Key::Right});
    EXPECT_EQ(focused(), "delete script");

    press({Key::Enter});
    ASSERT_EQ(scripts().size(), before.size() - 1);
    EXPECT_EQ(scripts()[2], before[3]);
    EXPECT_EQ(focused(), "script name");
    press({Key::Enter});
    press({Key::Enter});
    EXPECT_EQ(scripts().size(), before.size() - 1);
    EXPECT_EQ(app->scripts_page.selected_script, 2u);

    // The last row deleted: the focus goes to the row now last.
    ASSERT_TRUE(tab_to("delete script", static_cast<int>(scripts().size()) - 1));
    press({Key::Space});
    ASSERT_EQ(scripts().size(), before.size() - 2);
    EXPECT_EQ(focused(), "script name");
    press({Key::Enter});
    EXPECT_EQ(scripts().size(), before.size() - 2);
    EXPECT_EQ(app->scripts_page.selected_script, scripts().size() - 1);
}

}  // namespace
}  // namespace qm
