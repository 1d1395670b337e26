#include "ui/pages/crosshair_tab.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>


#include "core/fs.hpp"
#include "core/text.hpp"
#include "crosshair/share_code.hpp"
#include "steam/game_files.hpp"
#include "steam/steam.hpp"
#include "platform/file_dialog.hpp"
#include "ui/app_fixture.hpp"

namespace qm {
namespace {

using ui::Rect;

constexpr std::string_view kConvars =
    "\"config\"\n{\n\t\"convars\"\n\t{\n\t\t\"cl_crosshair_length\"\t\t\"3\"\n\t\t\"sensitivity\"\t\t\"2.1\"\n\t}\n}\n";

// The whole App on the Crosshair tab, over a temporary Steam folder with one account and a
// CS2 install.
class CrosshairTabTest : public test::AppFixture {
protected:
    std::filesystem::path cfg;
    std::filesystem::path game_cfg;

    void SetUp() override {
        steam = make_steam({{2, "Alice"}});
        active_user = 2;
        cfg = account_cfg_dir(*steam, 2);
        tmp.write(std::filesystem::relative(cfg / "cs2_user_convars_0_slot0.vcfg", tmp.path()), kConvars);
        game_cfg = *steam / "steamapps" / "common" / std::string(kCs2InstallFolder) / "game" / "csgo" / "cfg";
        std::filesystem::create_directories(game_cfg);
        make();
        // Tall enough that every card of the right column is on screen.
        runner->set_display_size(1060.0f, 2400.0f);
        app->crosshair_page.state.pick_image = [] { return std::optional<std::filesystem::path>(); };
        frame();
        // The background lists arrive from a job and add a line to the Preview card: wait for
        // them so that the cards stay where the tests find them.
        EXPECT_TRUE(frames_until([&] { return !app->crosshair_page.state.lists_loading(); }));
    }
    std::vector<Rect> buttons() { return test::flat_button_rects(content_window()->DrawList); }
    Rect button_of_width(float w, int nth = 0) {
        std::vector<Rect> row;
        for (const Rect& r : buttons())
            if (r.width() == w) row.push_back(r);
        std::stable_sort(row.begin(), row.end(),
                         [](const Rect& a, const Rect& b) { return a.min.y < b.min.y || (a.min.y == b.min.y && a.min.x < b.min.x); });
        if (static_cast<size_t>(nth) < row.size()) return row[nth];
        ADD_FAILURE() << "no button " << w;
        return {};
    }
    // 110 px buttons: Copy code, Commands, Import, Save current.
    Rect copy_code() { return button_of_width(110.0f, 0); }
    Rect import_button() { return button_of_width(110.0f, 2); }
    Rect save_current() { return button_of_width(110.0f, 3); }
    // 150 px buttons: Load from account, Save to account, (Write cfg now).
    Rect load_button() { return button_of_width(150.0f, 0); }
    Rect save_button() { return button_of_width(150.0f, 1); }
    // Filled rectangles of one colour (four vertices of it), in drawing order.
    std::vector<Rect> fills(ImU32 color) {
        const ImDrawList* dl = content_window()->DrawList;
        const ImDrawVert* v = dl->VtxBuffer.Data;
        std::vector<Rect> out;
        for (int i = 0; i + 3 < dl->VtxBuffer.Size; ++i)
            if (v[i].col == color && v[i + 1].col == color && v[i + 2].col == color && v[i + 3].col == color) {
                out.push_back(Rect{v[i].pos, v[i + 2].pos});
                i += 3;
            }
        return out;
    }
};

TEST_F(CrosshairTabTest, SaveToAccountTakesASnapshotAndWritesTheConvars) {
    app->config.cs2.crosshair.length = 12;
    frame();
    click(save_button().center());
    ASSERT_TRUE(app->pending_confirm);
    EXPECT_EQ(app->pending_confirm->title, "Save crosshair?");
    EXPECT_EQ(app->pending_confirm->message,
              "Write this crosshair into Alice (login2)'s CS2 config?\n\nThe current config is backed up first (Configs tab).");
    EXPECT_EQ(app->pending_confirm->button, "Save");
    EXPECT_EQ(read_convars(cfg)->at("cl_crosshair_length"), "3");

    std::function<void(App&)> action = std::move(app->pending_confirm->action);
    app->pending_confirm.reset();
    action(*app);
    ASSERT_TRUE(writes_done());
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(app->toast->text, kCrosshairSaved);
    const ConvarMap convars = *read_convars(cfg);
    EXPECT_EQ(convars.at("cl_crosshair_length"), "12");
    EXPECT_EQ(convars.at("sensitivity"), "2.1");
    EXPECT_EQ(convars.at("cl_crosshairdot"), "false");
    ASSERT_EQ(app->snapshots.size(), 1u);
    EXPECT_EQ(app->snapshots[0].meta.name, kCrosshairSaveReason);
    // The snapshot holds the file as it was before the save.
    EXPECT_NE(read_file(app->snapshots[0].path / "files" / "local" / "cfg" / "cs2_user_convars_0_slot0.vcfg")->find("\"3\""),
              std::string::npos);
}

// The page's refusals are its own tests; here the App's process probe reaches the save.
TEST_F(CrosshairTabTest, SaveRefusesWhileTheGameRuns) {
    app->seams.is_process_running = [](std::string_view) { return true; };
    click(save_button().center());
    ASSERT_TRUE(app->pending_confirm);
    std::function<void(App&)> action = std::move(app->pending_confirm->action);
    app->pending_confirm.reset();
    action(*app);
    ASSERT_TRUE(writes_done());
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(app->toast->text, kCs2RunningMessage);
    EXPECT_FALSE(app->toast->ok);
    EXPECT_TRUE(app->snapshots.empty());
    EXPECT_EQ(read_convars(cfg)->at("cl_crosshair_length"), "3");
}

TEST_F(CrosshairTabTest, LoadFromAccountReplacesTheCrosshair) {
    app->config.cs2.crosshair.gap = 9;
    click(load_button().center());
    EXPECT_EQ(app->toast->text, "Loaded crosshair from the account's config.");
    Crosshair expected;
    expected.length = 3;
    EXPECT_EQ(app->config.cs2.crosshair, expected);
}

TEST_F(CrosshairTabTest, ShareCodeCopyAndImportThroughTheCard) {
    Crosshair other;
    other.style = 2;
    other.gap = -5;
    other.color = {1, 2, 3, 200};
    const std::string code = encode_share_code(other);

    click(copy_code().center());
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), encode_share_code(Crosshair{}));
    EXPECT_TRUE(app->toast->ok);

    app->crosshair_page.state.import_text = "  " + code + "\n";
    click(import_button().center());
    EXPECT_EQ(app->toast->text, "Crosshair imported.");
    EXPECT_EQ(app->config.cs2.crosshair, other);
    EXPECT_EQ(app->crosshair_page.state.import_text, "  " + code + "\n");  // the field keeps its text

    // Lower-case "cs" goes down the commands road.
    std::string lower = code;
    lower[0] = 'c';
    lower[1] = 's';
    app->crosshair_page.state.import_text = lower;
    frame();  // the imported style moved the cards
    click(import_button().center());
    EXPECT_EQ(app->toast->text, kNoCrosshairFound);
    EXPECT_FALSE(app->toast->ok);
    EXPECT_EQ(app->config.cs2.crosshair, other);

    frame();
    app->crosshair_page.state.import_text = "CL_CROSSHAIR_GAP 2; cl_crosshair_drawoutline \"0\"";
    click(import_button().center());
    EXPECT_EQ(app->toast->text, "Crosshair imported from console commands.");
    EXPECT_EQ(app->config.cs2.crosshair.gap, 2);
    EXPECT_EQ(app->config.cs2.crosshair.outline_mode, 0);
}

TEST_F(CrosshairTabTest, LibrarySaveUseAndDelete) {
    app->config.cs2.crosshair_library = {{"a", "CSbad"}, {"b", encode_share_code(Crosshair{})}, {"c", "x"}};
    app->crosshair_page.state.library_name = "   ";
    frame();
    click(save_current().center());
    ASSERT_EQ(app->config.cs2.crosshair_library.size(), 4u);
    EXPECT_EQ(app->config.cs2.crosshair_library[3].name, "Crosshair 4");
    EXPECT_EQ(app->config.cs2.crosshair_library[3].code, encode_share_code(app->config.cs2.crosshair));

    // "b" is the first row whose code decodes: its swatch, then its name as a link; its
    // "✕" at the row's right end.
    app->config.cs2.crosshair.gap = 9;
    frame();
    std::vector<Rect> swatches;
    for (const Rect& r : fills(ui::rgb(0x3c3c3c)))
        if (r.width() == 26.0f && r.height() == 18.0f) swatches.push_back(r);
    ASSERT_EQ(swatches.size(), 2u);  // "b" and "Crosshair 4"
    const Rect b = swatches[0];
    click(ImVec2(b.max.x + 12.0f, b.center().y));
    EXPECT_EQ(app->config.cs2.crosshair, Crosshair{});
    std::optional<Rect> remove_b;
    for (const Rect& r : fills(ImGui::GetColorU32(ImGuiCol_Button)))
        if (r.min.y == b.min.y) remove_b = r;
    ASSERT_TRUE(remove_b);
    click(remove_b->center());
    std::vector<std::string> names;
    for (const SavedCrosshair& e : app->config.cs2.crosshair_library) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "Crosshair 4"}));
}

// Importing, loading, drawing and switching tabs leave every field as it came, inside the
// tracks' ranges or not; only the user's drag moves one.
TEST_F(CrosshairTabTest, DrawingNeverChangesTheCrosshair) {
    auto crosshair = [](int16_t gap, uint8_t style, auto edit) {
        Crosshair c;
        c.gap = gap;
        c.style = style;
        edit(c);
        return c;
    };
    auto same = [](Crosshair&) {};
    struct Case {
        std::string name;
        std::string code;      // imported through the card; else loaded from the account
        std::string convars;   // the account's crosshair convars for a load
        std::optional<Crosshair> expect;
    };
    std::vector<Case> cases;
    for (const char* fixture : {"own_default", "legacy_classic"}) {
        const std::string code(trim(*read_file(path_from_utf8(std::string(QM_TEST_DATA) + "/fuzz/fuzz_share_code/" + fixture))));
        cases.push_back({fixture, code, "", std::nullopt});
    }
    cases.push_back({"own code spelling CSGO", "CSGO7ZLsLpoe8yBSDidPkTvknOJSvqPFwPGtdxbNAVyowM", "", std::nullopt});
    cases.push_back({"gap -6 style 0 from the account", "",
                     "\t\t\"cl_crosshair_gap\"\t\t\"-6\"\n\t\t\"cl_crosshairstyle\"\t\t\"0\"\n", crosshair(-6, 0, same)});
    cases.push_back({"spread limit 10", "", "", crosshair(4, 0, [](Crosshair& c) { c.dynamic_spread_limit = 10; })});
    cases.push_back({"length 200", "", "", crosshair(4, 4, [](Crosshair& c) { c.length = 200; })});
    cases.push_back({"style 2 gap -20", "", "", crosshair(-20, 2, same)});
    cases.push_back({"gap -3 style 4", "", "", crosshair(-3, 4, same)});

    const ChromeLayout chrome = chrome_layout(ImVec2(1060.0f, 2400.0f));
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.code.empty() && c.convars.empty()) c.code = encode_share_code(*c.expect);
        if (!c.code.empty()) {
            c.expect = decode_share_code(c.code)->crosshair;
            app->crosshair_page.state.import_text = c.code;
            click(import_button().center());
        } else {
            tmp.write(std::filesystem::relative(cfg / "cs2_user_convars_0_slot0.vcfg", tmp.path()),
                      "\"config\"\n{\n\t\"convars\"\n\t{\n" + c.convars + "\t}\n}\n");
            click(load_button().center());
        }
        ASSERT_TRUE(app->toast && app->toast->ok) << (app->toast ? app->toast->text : "");
        ASSERT_EQ(app->config.cs2.crosshair, *c.expect);
        for (int i = 0; i < 5; ++i) frame();
        click(chrome.sidebar_row(static_cast<int>(Tab::Binds)).center());
        click(chrome.sidebar_row(static_cast<int>(Tab::Crosshair)).center());
        ASSERT_EQ(app->tab, Tab::Crosshair);
        EXPECT_EQ(app->config.cs2.crosshair, *c.expect);
        EXPECT_EQ(encode_share_code(app->config.cs2.crosshair), encode_share_code(*c.expect));
    }

    // The Gap track of the left column (Length, Thickness, Gap) dragged past its left end.
    std::vector<Rect> tracks;
    const ImDrawList* dl = content_window()->DrawList;
    const ImDrawVert* v = dl->VtxBuffer.Data;
    for (int i = 0; i + 3 < dl->VtxBuffer.Size; ++i)
        if (v[i].col == ui::rgb(0x282828) && v[i + 1].col == ui::rgb(0x282828) && v[i + 2].col == ui::rgb(0x373737) &&
            v[i + 3].col == ui::rgb(0x373737))
            tracks.push_back(Rect{v[i].pos, v[i + 2].pos});
    ASSERT_GE(tracks.size(), 3u);
    const float left = std::min_element(tracks.begin(), tracks.end(), [](const Rect& a, const Rect& b) {
                           return a.min.x < b.min.x;
                       })->min.x;
    std::erase_if(tracks, [&](const Rect& r) { return r.min.x != left; });
    std::sort(tracks.begin(), tracks.end(), [](const Rect& a, const Rect& b) { return a.min.y < b.min.y; });
    const Rect gap = tracks[2];
    runner->mouse_move(gap.center().x, gap.center().y);
    frame();
    runner->mouse_button(true);
    frame();
    runner->mouse_move(gap.min.x - 40.0f, gap.center().y);
    frame();
    runner->mouse_button(false);
    frame();
    EXPECT_EQ(app->config.cs2.crosshair.gap, -10);
    EXPECT_EQ(app->config.cs2.crosshair.style, 4);
}

TEST_F(CrosshairTabTest, PreviewListsAndLoadsAnImageFile) {
    // No pak01_dir.vpk in the install: the map list fails, the message is kept.
    ASSERT_TRUE(std::holds_alternative<std::string>(app->crosshair_page.state.map_list()));
    EXPECT_NE(std::get<std::string>(app->crosshair_page.state.map_list()).find("reading pak01_dir.vpk"), std::string::npos);

    // A PNG as a "file:" background loads on the image job.
    auto fixture = [](const char* name) { return *read_file(path_from_utf8(std::string(QM_TEST_DATA) + "/images/" + name)); };
    const std::filesystem::path file = tmp.write("pic.png", fixture("red.png"));
    app->config.cs2.preview_background = "file:" + path_display(file);
    frame();
    ASSERT_TRUE(app->crosshair_page.state.image_loading());
    ASSERT_TRUE(frames_until([&] { return app->crosshair_page.background_texture().has_value(); }));
    EXPECT_EQ(app->crosshair_page.background_texture()->first->width(), 3);
    EXPECT_EQ(app->crosshair_page.background_texture()->second, app->config.cs2.preview_background);

    // A file that is not a PNG or JPEG, or one made to break the decoder, fails once and is
    // not retried; a 16-bit greymap named like a screenshot crashed here before.
    for (const auto& [name, bytes] : {std::pair<const char*, std::string>{"notes.png", "hello"},
                                      {"20240101_1.png", fixture("grey16.pnm")},
                                      {"20240102_1.jpg", fixture("dht4080.jpg")},
                                      {"art.png", fixture("crafted.psd")}}) {
        SCOPED_TRACE(name);
        app->config.cs2.preview_background = "file:" + path_display(tmp.write(name, bytes));
        frame();
        ASSERT_TRUE(frames_until([&] {
            return app->crosshair_page.state.image_error() &&
                   app->crosshair_page.state.image_error()->first == app->config.cs2.preview_background;
        }));
        frame();
        EXPECT_FALSE(app->crosshair_page.state.image_loading());
    }
    // The view says the image is unavailable; its 1:1 box shows only its own tag.
    const Rect view = drawn_rect("preview");
    const Rect inset = Rect::from_size(ImVec2(view.max.x - 112.0f, view.min.y + 8.0f), ImVec2(104.0f, 78.0f));
    const std::vector<std::string> rows = test::drawn_rows(content_window()->DrawList, view);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "imageunavailable"), rows.end());
    EXPECT_EQ(test::drawn_rows(content_window()->DrawList, inset), std::vector<std::string>{"1:1"});
}

#ifndef _WIN32
// Neither zenity nor kdialog on the PATH: "Image…" says so in an error toast.
TEST_F(CrosshairTabTest, ImageWithoutAFileChooserSaysWhatToInstall) {
    test::ScopedEnv path{"PATH", path_display(tmp / "empty-bin")};
    app->crosshair_page.state.pick_image = [] { return open_file_dialog("Images", "png jpg jpeg"); };
    std::vector<ui::DrawnItem> items;
    ui::record_items(&items);
    frame();
    ui::record_items(nullptr);
    auto image = std::find_if(items.begin(), items.end(), [](const ui::DrawnItem& i) { return i.label == "Image\xE2\x80\xA6"; });
    ASSERT_NE(image, items.end());
    const std::string before = app->config.cs2.preview_background;
    click(image->rect.center());
    ASSERT_TRUE(app->toast);
    EXPECT_FALSE(app->toast->ok);
    EXPECT_EQ(app->toast->text, "no file chooser found - install zenity or kdialog");
    EXPECT_EQ(app->config.cs2.preview_background, before);
}
#endif

}  // namespace
}  // namespace qm
