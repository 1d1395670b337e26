#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <climits>
#include <thread>

#include "ui/runner/headless.hpp"
#include "ui/ui_harness.hpp"
#include "ui/color.hpp"
#include "ui/pages/crosshair_widgets.hpp"
#include "ui/layout.hpp"
#include "ui/text_field.hpp"
#include "ui/widgets.hpp"

namespace qm::ui {
namespace {

using test::key;
using test::WidgetHost;

TEST(WidgetGeometry, SizesAtTheCursor) {
    WidgetHost host(400.0f);
    Response button, wide, chip, slider, tag;
    bool flag = false;
    uint8_t v = 10;
    float sep_width = 0.0f, sep_height = 0.0f;
    host.frame([&] {
        button = flat_button("Save", 120.0f);
        wide = wide_button("Open settings folder");
        chip = toggle_chip(flag, "Enabled");
        slider = slider_row("", v, 0, 100, "%");
        badge("BUY", rgb(0xe65050));
        tag.rect = Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        two_tone_separator();
        sep_width = ImGui::GetItemRectSize().x;
        sep_height = ImGui::GetItemRectSize().y;
    });
    EXPECT_EQ(button.rect.min.x, 20.0f);
    EXPECT_EQ(button.rect.min.y, 30.0f);
    EXPECT_EQ(button.rect.size().x, 120.0f);
    EXPECT_EQ(button.rect.size().y, 22.0f);
    EXPECT_EQ(wide.rect.width(), 260.0f);
    // Item spacing of 5 between rows.
    EXPECT_EQ(wide.rect.min.y, button.rect.max.y + 5.0f);
    ImVec2 text = text_size(body_text(), "Enabled");
    EXPECT_FLOAT_EQ(chip.rect.width(), text.x + 16.0f);
    EXPECT_FLOAT_EQ(chip.rect.height(), std::max(text.y, 14.0f));
    EXPECT_EQ(slider.rect.width(), 220.0f + 56.0f);
    EXPECT_EQ(slider.rect.height(), 12.0f);
    ImVec2 tag_text = text_size(bold_font(9.0f), "BUY");
    EXPECT_FLOAT_EQ(tag.rect.width(), tag_text.x + 8.0f);
    EXPECT_FLOAT_EQ(tag.rect.height(), tag_text.y + 2.0f);
    EXPECT_EQ(sep_width, 400.0f);
    EXPECT_EQ(sep_height, 7.0f);
}

TEST(WidgetGeometry, SliderTrackAndWideButtonFollowTheWidth) {
    struct Case {
        float width;
        float row;     // slider row width: track + 56
        float button;  // wide button width
    };
    for (Case c : {Case{100.0f, 116.0f, 100.0f}, Case{200.0f, 200.0f, 200.0f}, Case{1000.0f, 276.0f, 260.0f}}) {
        WidgetHost host(c.width);
        uint8_t v = 0;
        Response s, b;
        host.frame([&] {
            s = slider_row("", v, 0, 10, "");
            b = wide_button("x");
        });
        EXPECT_EQ(s.rect.width(), c.row) << c.width;
        EXPECT_EQ(b.rect.width(), c.button) << c.width;
    }
}

TEST(WidgetGeometry, TitledCardFramesItsBody) {
    WidgetHost host(300.0f);
    Response inside;
    ImVec2 card_min, card_max, after;
    host.frame([&] {
        titled_card("Startup", [&] {
            fix_width(available_width());
            inside = flat_button("Go", 100.0f);
        });
        card_min = ImGui::GetItemRectMin();
        card_max = ImGui::GetItemRectMax();
        after = cursor();
    });
    // 7 px above the card, margins 12 left and right, 14 on top, 10 below.
    EXPECT_EQ(card_min.x, 20.0f);
    EXPECT_EQ(card_min.y, 37.0f);
    EXPECT_EQ(inside.rect.min.x, 32.0f);
    EXPECT_EQ(inside.rect.min.y, 51.0f);
    EXPECT_EQ(card_max.x, 320.0f);
    EXPECT_EQ(card_max.y, inside.rect.max.y + 10.0f);
    EXPECT_EQ(after.y, card_max.y + 5.0f);
}

TEST(WidgetGeometry, ColumnSplit) {
    ColumnWidths w = split_columns(514.0f, 0.42f);
    EXPECT_FLOAT_EQ(w.left, 210.0f);
    EXPECT_FLOAT_EQ(w.gap, 14.0f);
    EXPECT_FLOAT_EQ(w.right, 290.0f);
}

TEST(WidgetGeometry, RightToLeftRow) {
    RightToLeft row(500.0f, 20.0f, 6.0f);
    Rect a = row.take(ImVec2(220.0f, 18.0f));
    row.space(14.0f);
    Rect b = row.take(ImVec2(40.0f, 10.0f));
    EXPECT_EQ(a, (Rect{ImVec2(280.0f, 11.0f), ImVec2(500.0f, 29.0f)}));
    EXPECT_EQ(b, (Rect{ImVec2(220.0f, 15.0f), ImVec2(260.0f, 25.0f)}));
}

// The slider's row is 20..296 wide at 400 px: the bar runs from x 20 to 240, y 30..42.
class SliderTest : public ::testing::Test {
protected:
    WidgetHost host{400.0f};
    uint8_t value = 50;
    Response last;
    int64_t min = 0, max = 100;
    int changes = 0;  // frames that changed the value
    void draw() {
        last = slider_row("", value, min, max, "%");
        if (last.changed) ++changes;
    }
    std::function<void()> body() {
        return [this] { draw(); };
    }
};

TEST_F(SliderTest, DragPastEitherEndGivesTheLimits) {
    host.hover(ImVec2(100.0f, 36.0f), body());
    host.press(ImVec2(100.0f, 36.0f), body());
    EXPECT_EQ(value, 36);  // (100 - 20) / 220 of 100, rounded
    host.press(ImVec2(5.0f, 80.0f), body());
    EXPECT_EQ(value, 0);
    host.press(ImVec2(390.0f, 36.0f), body());
    EXPECT_EQ(value, 100);
    EXPECT_TRUE(last.changed);
    host.release(ImVec2(390.0f, 36.0f), body());
    EXPECT_EQ(value, 100);
}

TEST_F(SliderTest, DragEndingOnTheSameValueIsNoChange) {
    value = 36;
    host.hover(ImVec2(100.0f, 36.0f), body());
    host.press(ImVec2(100.0f, 36.0f), body());
    EXPECT_EQ(value, 36);
    EXPECT_FALSE(last.changed);
}

TEST_F(SliderTest, ArrowKeysStepWhileHovered) {
    struct Case {
        uint8_t start;
        std::vector<InputEvent> events;
        uint8_t expect;
        bool changed;
    };
    const std::vector<Case> cases = {
        {50, {key(Key::Right)}, 51, true},
        {50, {key(Key::Left)}, 49, true},
        // Several presses and repeats in one frame still step once.
        {50, {key(Key::Right), key(Key::Right, true), key(Key::Right, true)}, 51, true},
        // Both arrows before one frame: one after the other.
        {50, {key(Key::Left), key(Key::Right)}, 50, true},
        {100, {key(Key::Right)}, 100, false},
        {0, {key(Key::Left)}, 0, false},
        {50, {key(Key::Up)}, 50, false},
    };
    host.hover(ImVec2(100.0f, 36.0f), body());
    for (const Case& c : cases) {
        value = c.start;
        changes = 0;
        host.frame(body(), c.events);
        host.frame(body());  // the keys' releases, and a key that waited for a frame of its own
        EXPECT_EQ(value, c.expect) << int(c.start);
        EXPECT_EQ(changes > 0, c.changed) << int(c.start);
    }
    // Not hovered: keys do nothing.
    host.hover(ImVec2(600.0f, 500.0f), body());
    value = 50;
    host.frame(body(), {key(Key::Right)});
    EXPECT_EQ(value, 50);
}

TEST_F(SliderTest, OutOfRangeValueStaysUntilTheUserMovesIt) {
    value = 250;
    host.frame(body());
    host.frame(body());
    EXPECT_EQ(value, 250);
    EXPECT_FALSE(last.changed);
    // Shown at the track's end: the fill stops at the bar's right end (x 240).
    float fill_right = 0.0f;
    for (const ImDrawVert& v : host.draw_list()->VtxBuffer)
        if (v.col == accent_color()) fill_right = std::max(fill_right, v.pos.x);
    EXPECT_EQ(fill_right, 240.0f);
    // One arrow brings it into the range.
    host.hover(ImVec2(100.0f, 36.0f), body());
    EXPECT_EQ(value, 250);
    host.frame(body(), {key(Key::Left)});
    EXPECT_EQ(value, 100);
    EXPECT_TRUE(last.changed);

    min = 20;
    max = 20;
    value = 7;
    host.frame(body());
    EXPECT_EQ(value, 7);
    host.press(ImVec2(200.0f, 36.0f), body());
    EXPECT_EQ(value, 20);
}

// The picker edits the straight colour: its alpha bar leaves RGB alone, its hue bar alpha.
TEST(Widgets, ColorRowPickerKeepsStraightColours) {
    WidgetHost host(400.0f);
    Rgba color{255, 0, 0, 100};
    Rect swatch;
    auto body = [&] {
        color_edit_row("Crosshair", color);
        swatch = Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    };
    host.frame(body);
    host.hover(swatch.center(), body);
    host.press(swatch.center(), body);
    host.release(swatch.center(), body);
    host.frame(body);
    const ImDrawList* picker = nullptr;
    for (ImGuiWindow* w : host.runner.context()->Windows)
        if (w->Active && std::string_view(w->Name).starts_with("##Popup_")) picker = w->DrawList;
    ASSERT_TRUE(picker);
    // A vertical gradient between two colours (top pair, bottom pair) in the picker.
    auto gradient = [&](ImU32 top, ImU32 bottom) -> std::optional<Rect> {
        const ImDrawVert* v = picker->VtxBuffer.Data;
        for (int i = 0; i + 3 < picker->VtxBuffer.Size; ++i)
            if (v[i].col == top && v[i + 1].col == top && v[i + 2].col == bottom && v[i + 3].col == bottom)
                return Rect{v[i].pos, v[i + 2].pos};
        return std::nullopt;
    };
    const std::optional<Rect> alpha_bar = gradient(IM_COL32(255, 0, 0, 255), IM_COL32(255, 0, 0, 0));
    // The hue bar's first of six segments, red to yellow.
    const std::optional<Rect> hue_top = gradient(IM_COL32(255, 0, 0, 255), IM_COL32(255, 255, 0, 255));
    ASSERT_TRUE(alpha_bar && hue_top);

    host.press(alpha_bar->center(), body);
    host.press(ImVec2(alpha_bar->center().x, alpha_bar->min.y - 30.0f), body);
    host.release(ImVec2(alpha_bar->center().x, alpha_bar->min.y - 30.0f), body);
    EXPECT_EQ(color, (Rgba{255, 0, 0, 255}));

    color = {255, 0, 0, 100};
    const ImVec2 hue_mid(hue_top->center().x, hue_top->min.y + hue_top->height() * 3.0f);
    host.press(hue_mid, body);
    host.release(hue_mid, body);
    EXPECT_EQ(color[3], 100);
    EXPECT_NE(color, (Rgba{255, 0, 0, 100}));
}

TEST(Widgets, ToggleChipFlipsOncePerClickAndShowsTheNewState) {
    WidgetHost host;
    bool on = false;
    Response r;
    int flips = 0;
    auto body = [&] {
        r = toggle_chip(on, "Start with Windows (minimized)");
        if (r.changed) ++flips;
    };
    ImVec2 p(25.0f, 37.0f);
    host.hover(p, body);
    host.press(p, body);
    EXPECT_FALSE(on);
    host.release(p, body);
    EXPECT_TRUE(on);
    EXPECT_TRUE(r.changed);
    EXPECT_TRUE(test::draw_list_has_color(host.draw_list(), accent_color()));
    host.frame(body);
    host.frame(body);
    EXPECT_TRUE(on);
    EXPECT_EQ(flips, 1);
}

TEST(Widgets, FlatButtonHeldShowsPressedWithoutClick) {
    WidgetHost host;
    Response r;
    auto body = [&] { r = flat_button("Retry", 100.0f); };
    ImVec2 p(50.0f, 40.0f);
    host.hover(p, body);
    EXPECT_TRUE(r.hovered);
    host.press(p, body);
    host.frame(body);
    EXPECT_TRUE(r.pressed);
    EXPECT_FALSE(r.clicked);
    EXPECT_TRUE(test::draw_list_has_color(host.draw_list(), rgb(0x191919)));
    host.release(p, body);
    EXPECT_TRUE(r.clicked);
    // Released elsewhere: no click.
    host.press(p, body);
    host.release(ImVec2(600.0f, 600.0f), body);
    EXPECT_FALSE(r.clicked);
}

TEST(Widgets, ComboShowsItsWholeClosedText) {
    // Four glyphs of four vertices each more than "ab": nothing after "##" is hidden.
    auto vertices = [](const char* preview) {
        WidgetHost host;
        host.frame([&] { combo("##c", preview, 150.0f, [] {}); });
        return host.draw_list()->VtxBuffer.Size;
    };
    EXPECT_EQ(vertices("ab##cd") - vertices("ab"), 16);
}

// A text wider than its room ends in "…" inside it, cut between whole characters, and shows
// whole in a tooltip while hovered; a text that fits shows as it is, without one.
TEST(Widgets, FittedTextEndsInAnEllipsisAndShowsWholeOnHover) {
    const std::string name = "Entry fragger's binds for \xC3\xBC" "berall";
    const std::string ellipsis = "\xE2\x80\xA6";
    auto without_blanks = [](std::string s) {
        std::erase(s, ' ');
        return s;
    };
    WidgetHost host(400.0f);
    const FontRef f = body_text();
    const float whole = text_size(f, name).x;
    for (size_t cut_at = 1; cut_at < name.size(); ++cut_at) {
        // Every room from a character's start to the next: the most characters that fit.
        const float room = text_size(f, name.substr(0, cut_at) + ellipsis).x;
        const std::string shown = fit_to_width(name, f, room);
        if (room >= whole) {
            EXPECT_EQ(shown, name);
            continue;
        }
        ASSERT_TRUE(shown.ends_with(ellipsis)) << shown;
        const std::string start = shown.substr(0, shown.size() - ellipsis.size());
        EXPECT_TRUE(name.starts_with(start)) << shown;
        EXPECT_LE(text_size(f, shown).x, room) << shown;
        if ((static_cast<unsigned char>(name[cut_at]) & 0xC0) != 0x80 && name[cut_at - 1] != ' ') {
            EXPECT_EQ(start, name.substr(0, cut_at));
        }
    }
    EXPECT_EQ(fit_to_width(name, f, whole), name);
    EXPECT_EQ(fit_to_width(name, f, 1.0f), ellipsis);

    auto body = [&](float room) { return [&, room] { fitted_text(name, f, col::kLabel, room); }; };
    const ImVec2 over(host.origin.x + 4.0f, host.origin.y + 4.0f);
    host.hover(over, body(whole * 0.6f));
    host.frame(body(whole * 0.6f));
    EXPECT_EQ(test::drawn_rows(host.draw_list()),
              std::vector<std::string>{without_blanks(fit_to_width(name, f, whole * 0.6f))});
    ImGuiWindow* tip = test::active_window_named(host.runner.context(), "##Tooltip");
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(test::drawn_rows(tip->DrawList), std::vector<std::string>{without_blanks(name)});
    host.frame(body(whole));
    host.frame(body(whole));
    EXPECT_EQ(test::drawn_rows(host.draw_list()), std::vector<std::string>{without_blanks(name)});
    EXPECT_EQ(test::active_window_named(host.runner.context(), "##Tooltip"), nullptr);
}

// A text wraps only at blanks, whatever the room: "quellmark.app" and a path stay whole on
// their row (ImGui alone breaks after "." and ","), and a word wider than the whole room is the
// only one broken. The painted texts (toasts) wrap the same.
TEST(Widgets, TextWrapsOnlyAtBlanks) {
    const std::string text = "Update check failed: the server name quellmark.app was not found, see C:\\Games\\cs2.cfg.";
    std::vector<std::string> words;
    for (size_t at = 0; at < text.size();) {
        const size_t blank = std::min(text.find(' ', at), text.size());
        words.push_back(text.substr(at, blank - at));
        at = blank + 1;
    }
    WidgetHost host;
    const FontRef f = body_text();
    float widest = 0.0f;
    for (const std::string& w : words) widest = std::max(widest, text_size(f, w).x);
    // Rows of whole words, in order, every word once; only a word wider than `room` may be
    // split over rows.
    auto whole_words = [&](const std::vector<std::string>& rows, float room) {
        size_t w = 0;
        std::string partial;
        for (const std::string& row : rows) {
            std::string_view rest = row;
            while (!rest.empty() && w < words.size()) {
                const std::string_view left = std::string_view(words[w]).substr(partial.size());
                if (rest.starts_with(left)) {
                    rest.remove_prefix(left.size());
                    partial.clear();
                    ++w;
                } else if (text_size(f, words[w]).x > room && left.starts_with(rest)) {
                    partial += rest;
                    rest = {};
                } else {
                    return ::testing::AssertionFailure() << "row \"" << row << "\" breaks \"" << words[w] << "\"";
                }
            }
        }
        if (w != words.size()) return ::testing::AssertionFailure() << "only " << w << " words shown";
        return ::testing::AssertionSuccess();
    };
    const float whole = text_size(f, text).x;
    for (float room = widest * 0.6f; room < whole + 20.0f; room += 7.0f) {
        SCOPED_TRACE(room);
        host.width = room;
        host.frame([&] { label(text); });
        const std::vector<std::string> rows = test::drawn_rows(host.draw_list());
        EXPECT_TRUE(whole_words(rows, room)) << ::testing::PrintToString(rows);
        if (room < whole * 0.9f) {
            EXPECT_GT(rows.size(), 1u);
        }
        if (room > whole + 10.0f) {
            EXPECT_EQ(rows.size(), 1u);
        }

        const std::string wrapped = wrap_at_blanks(f, text, room);
        EXPECT_EQ(text_size(f, text, room).y, text_size(f, wrapped).y);
        host.frame([&] { paint_text(ImGui::GetWindowDrawList(), f, host.origin, col::kLabel, text, room); });
        const std::vector<std::string> painted = test::drawn_rows(host.draw_list());
        EXPECT_TRUE(whole_words(painted, room)) << ::testing::PrintToString(painted);
        EXPECT_EQ(std::count(wrapped.begin(), wrapped.end(), '\n') + 1, static_cast<long>(painted.size()));

        // A status line shows it whole as well, and keeps the room it takes while it is empty.
        float shown = 0.0f, kept = 0.0f;
        host.frame([&] {
            status_line(text, f, col::kLabel);
            shown = ImGui::GetItemRectSize().y;
        });
        const std::vector<std::string> status = test::drawn_rows(host.draw_list());
        EXPECT_TRUE(whole_words(status, room)) << ::testing::PrintToString(status);
        host.frame([&] {
            status_line("", f, col::kLabel, std::nullopt, text);
            kept = ImGui::GetItemRectSize().y;
        });
        EXPECT_EQ(kept, shown);
        EXPECT_TRUE(test::drawn_rows(host.draw_list()).empty());
    }
    // Line feeds of the text stay; the blanks where a row ends go.
    EXPECT_EQ(wrap_at_blanks(f, "one two\nthree", text_size(f, "three").x + 1.0f), "one\ntwo\nthree");
}

// ImGui's own widgets are recorded like the painted ones, each once, as drawn: named by
// their label less its id part, cut to what their window shows, disabled inside disabled
// blocks. Child windows, scrollbars and hover-only items are not controls.
TEST(ItemRecording, RecordsEveryItemImGuiAddsAsDrawn) {
    WidgetHost host(400.0f);
    bool tick = false;
    std::string text;
    Rect first_row, child;
    auto body = [&] {
        ImGui::Button("Save##first");
        ImGui::BeginDisabled();
        ImGui::Button("Off");
        ImGui::EndDisabled();
        ImGui::Checkbox("Tick", &tick);
        text_field("name", text, "", 100.0f);
        if (begin_combo("##kind", "Crosshair")) ImGui::EndCombo();
        flat_button("Flat", 80.0f);
        badge("TAG", rgb(0xe65050));
        name_next_item("swatch");
        ImGui::ColorButton("##c", ImVec4(1, 0, 0, 1));
        // Rows taller than the list: a scrollbar, the third row cut, the rest out of sight.
        ImGui::BeginChild("list", ImVec2(200.0f, 50.0f), false);
        for (int i = 0; i < 6; ++i) {
            ImGui::PushID(i);
            ImGui::Button("Row");
            if (i == 0) first_row = Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
            ImGui::PopID();
        }
        const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
        child = Rect{pos, ImVec2(pos.x + size.x, pos.y + size.y)};
        ImGui::EndChild();
    };
    host.frame(body);
    std::vector<DrawnItem> items;
    record_items(&items);
    host.frame(body);
    record_items(nullptr);

    struct Expected {
        const char* label;
        bool enabled;
        bool interactive;
    };
    const Expected expected[] = {{"Save", true, true},  {"Off", false, true},   {"Tick", true, true},
                                 {"name", true, true},  {"kind", true, true},   {"Flat", true, true},
                                 {"", true, false},     {"swatch", true, true}, {"Row", true, true},
                                 {"Row", true, true},   {"Row", true, true}};
    ASSERT_EQ(items.size(), std::size(expected));
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].label, expected[i].label);
        EXPECT_EQ(items[i].enabled, expected[i].enabled);
        EXPECT_EQ(items[i].interactive, expected[i].interactive);
    }
    EXPECT_TRUE(items[8].rect == first_row);
    EXPECT_LT(items[10].rect.height(), first_row.height());
    EXPECT_LE(items[10].rect.max.y, child.max.y);

    // Without a list the hooks stay off: ImGui skips them.
    host.frame(body);
    EXPECT_FALSE(ImGui::GetCurrentContext()->TestEngineHookItems);
}

TEST(Colors, ScaleTruncatesAndClamps) {
    EXPECT_EQ(scale_rgb(rgb(0x95b806), 0.75f), rgb(Rgb{111, 138, 4}));
    EXPECT_EQ(scale_rgb(rgb(0xffffff), 2.0f), rgb(0xffffff));
    EXPECT_EQ(scale_rgb(rgb(Rgb{204, 227, 53}), 0.55f), rgb(Rgb{112, 124, 29}));
}

TEST(Colors, AccentCellIsPerThread) {
    set_accent_color({1, 2, 3});
    EXPECT_EQ(accent_color(), rgb(Rgb{1, 2, 3}));
    ImU32 other = 0;
    std::thread([&] { other = accent_color(); }).join();
    EXPECT_EQ(other, rgb(kDefaultAccent));
    set_accent_color(kDefaultAccent);
}

TEST(Input, KeysOfThisFrame) {
    std::vector<InputEvent> events = {key(Key::KeypadEnter, true)};
    set_frame_input(&events);
    EXPECT_TRUE(enter_pressed());
    EXPECT_FALSE(count_arrow_steps().left);
    events = {key(Key::Left, true), key(Key::A)};
    EXPECT_FALSE(enter_pressed());
    EXPECT_TRUE(count_arrow_steps().left);
    EXPECT_FALSE(count_arrow_steps().right);
    InputEvent click;
    click.kind = InputEvent::Kind::MouseButton;
    click.button = key_index(Key::Left);  // a mouse event with the same number is not a key
    events = {click};
    EXPECT_FALSE(count_arrow_steps().left);
    set_frame_input(nullptr);
    EXPECT_FALSE(enter_pressed());
}

TEST(Painting, HatchedLinesStayInsideTheRectangle) {
    WidgetHost host;
    Rect r{ImVec2(100.0f, 100.0f), ImVec2(140.0f, 120.0f)};
    host.frame([&] { paint_hatched(ImGui::GetWindowDrawList(), r); });
    const ImDrawList* dl = host.draw_list();
    int line_vertices = 0;
    for (const ImDrawVert& v : dl->VtxBuffer) {
        if (v.col != rgb(0x101010)) continue;
        ++line_vertices;
        // Anti-aliased lines reach up to 1.5 px past their end points.
        EXPECT_GE(v.pos.x, r.min.x - 2.0f);
        EXPECT_LE(v.pos.x, r.max.x + 2.0f);
        EXPECT_GE(v.pos.y, r.min.y - 2.0f);
        EXPECT_LE(v.pos.y, r.max.y + 2.0f);
    }
    // One line every 4 px of x + y: (40 + 20) / 4 = 15 lines.
    EXPECT_GT(line_vertices, 0);
    EXPECT_EQ(line_vertices % 15, 0);
}

}  // namespace
}  // namespace qm::ui

namespace qm::ui {
namespace {

// A context that owns its atlas takes its fonts along; the next one bakes its own. Sizes
// are baked when a frame first asks for them, between frames, and no ImFont moves.
TEST(Fonts, EachOwnedAtlasBakesSizesWhenFirstAsked) {
    for (int round = 0; round < 3; ++round) {
        HeadlessRunner r;
        r.make_current();
        EXPECT_FALSE(fonts_installed());
        install_fonts(FontFiles{});
        EXPECT_TRUE(fonts_installed());
        ASSERT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 1);
        ImFont* body = body_text().font;
        EXPECT_EQ(body->FontSize, 11.5f);
        // Not baked yet: the body text stands in, and the size is noted.
        EXPECT_EQ(bold_font(13.0f).font, body);
        EXPECT_TRUE(update_fonts(1.0f));
        EXPECT_FALSE(update_fonts(1.0f));
        FontRef f = bold_font(13.0f);
        EXPECT_EQ(f.font->FontSize, 13.0f);
        EXPECT_EQ(body_text().font, body);
        // No files at all: ImGui's own font stands in, still at every size.
        EXPECT_GT(text_size(f, "Quell").x, 0.0f);
        r.run();
    }
}

// At another content scale every font is baked again at that many pixels per point, and
// text keeps its size in points.
TEST(Fonts, ScaleBakesAgainAndKeepsPoints) {
    HeadlessRunner r;
    r.make_current();
    install_fonts(read_font_files());
    const float width_at_1 = text_size(body_text(), "Quellmark 1060").x;
    ImFont* body = body_text().font;
    EXPECT_FALSE(update_fonts(1.0f));
    EXPECT_TRUE(update_fonts(1.5f));
    EXPECT_EQ(body_text().font, body);
    EXPECT_EQ(body->FontSize, 11.5f * 1.5f);
    EXPECT_NEAR(text_size(body_text(), "Quellmark 1060").x, width_at_1, width_at_1 * 0.01f);
    EXPECT_NEAR(window_font_scale(font_of(Family::Proportional, 11.5f)), 1.0f, 1e-5f);
    r.run();
    EXPECT_NEAR(ImGui::GetFontSize(), 11.5f, 1e-4f);
}

// The rarer glyphs (Cyrillic, Greek, Latin Extended) come when a text draws one of them; the
// window makes that frame again with them.
TEST(Fonts, RareGlyphsAreBakedWhenATextNeedsThem) {
    if (read_font_files().verdana.empty()) GTEST_SKIP() << "no text font on this system";
    HeadlessRunner r;
    std::string text = "Quellmark";
    int frames = 0;
    struct TextApp final : AppBase {
        std::function<void()> fn;
        void run_frame(FrameContext&) override { fn(); }
        bool update_fonts(float s) override { return ui::update_fonts(s); }
    };
    TextApp& app = r.create([](CreationContext& cc) {
        install_fonts(read_font_files(), cc.content_scale());
        return std::make_unique<TextApp>();
    });
    app.fn = [&] {
        ++frames;
        ImGui::Begin("t");
        ImGui::TextUnformatted(text.c_str());
        ImGui::End();
    };
    const ImWchar zhe = 0x0416;  // Ж
    r.run();
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(body_text().font->FindGlyphNoFallback(zhe), nullptr);
    text = "\xD0\x96\xD0\xB5\xD0\xBD\xD1\x8F";  // Женя
    r.run();
    EXPECT_EQ(frames, 3);  // made again once the glyphs were there
    EXPECT_NE(body_text().font->FindGlyphNoFallback(zhe), nullptr);
    r.run();
    EXPECT_EQ(frames, 4);
}

TEST(Fonts, NearestBakedSizeIsScaled) {
    HeadlessRunner r(1060.0f, 720.0f, test::shared_font_atlas());
    r.make_current();
    for (Family f : {Family::Proportional, Family::Bold, Family::Monospace}) font_of(f, 11.0f);
    update_fonts(1.0f);
    FontRef exact = font_of(Family::Proportional, 11.0f);
    FontRef near = font_of(Family::Proportional, 11.2f);
    EXPECT_EQ(exact.font, near.font);
    EXPECT_EQ(near.size, 11.2f);
    EXPECT_NE(font_of(Family::Bold, 11.0f).font, exact.font);
    EXPECT_NE(font_of(Family::Monospace, 11.0f).font, exact.font);
}

}  // namespace
}  // namespace qm::ui
