/*
 * Draws the Visuals tab as two half-width columns: the vibrance settings and the per-program rule
 * list on the left, and the watcher's view of the displays on the right. The games card edits
 * rules in place and removes at most one rule per frame, after its loop. It takes one pending
 * program name from the text field, the file dialog or the running-app popup, and hands it to
 * page.add_program once the card has closed. The displays card copies a view under the watcher's
 * lock and then draws without holding it.
 */
#include "ui/pages/visuals_tab.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "core/text.hpp"
#include "ui/color.hpp"
#include "ui/fonts.hpp"
#include "ui/tabs.hpp"
#include "ui/system_words.hpp"
#include "ui/text_field.hpp"
#include "ui/widgets.hpp"

namespace qm {

using namespace ui;

namespace {

// These are the gradient ends of a level bar's empty track. The filled part uses the accent colour
// instead.
constexpr ImU32 kBarTop = rgb(0x282828);
constexpr ImU32 kBarBottom = rgb(0x373737);

// A button of its own width at the right end of the current line.
float right_edge() { return ImGui::GetContentRegionMaxAbs().x; }

void place_at_right(float width) {
    ImGui::SameLine();
    // For example, with the right edge at 500 and a 22 px button, x is 478. If the line already
    // reaches past x, the cursor stays where it is rather than moving back over the previous item.
    const float x = right_edge() - width;
    if (x > ImGui::GetCursorScreenPos().x) ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
}


void level_bar(float fill) {
    // The bar is at most 260 px wide and 8 px tall. The fill is clamped to 0..1, so a fill of 0.5
    // at width 260 paints 130 px, shading from the accent colour down to 55% of its brightness.
    const float w = std::min(available_width(), 260.0f);
    Response r = allocate(ImVec2(w, 8.0f), Sense::Hover, 0);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    fill_vertical_gradient(dl, r.rect, kBarTop, kBarBottom);
    if (fill > 0.0f) {
        Rect part{r.rect.min, ImVec2(r.rect.min.x + w * std::clamp(fill, 0.0f, 1.0f), r.rect.max.y)};
        const ImU32 a = accent_color();
        fill_vertical_gradient(dl, part, a, scale_rgb(a, 0.55f));
    }
}

// One entry of a menu, as wide as its text (which is user text, never an id): an
// auto-sized popup takes its width from its entries.
bool menu_entry(std::string_view text) {
    const ImVec2 ts = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    const ImVec2 pos = cursor();
    name_next_item(text);
    // Every entry shares the id "##entry", so callers must give each one its own IdScope. The
    // width is at least 1 px, so even empty text gives a clickable item.
    const bool clicked = ImGui::Selectable("##entry", false, 0, ImVec2(std::max(ts.x, 1.0f), ts.y));
    // The Selectable's label is hidden, so the text is drawn over it at the position saved before
    // the call.
    ImGui::GetWindowDrawList()->AddText(pos, ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
    return clicked;
}

}  // namespace

void show_vibrance_card(VibranceSettings& vibrance) {
    titled_card("Digital vibrance", [&] {
        fix_width(available_width());
        toggle_chip(vibrance.enabled, "Enable per-game vibrance");
        slider_row("Desktop level", vibrance.desktop_percent, 50, 100, "%");
        label(hint("50% is the NVIDIA default. Monitors without a focused game use this level."));
    });
}

void show_vibrance_games_card(VisualsPage& page, const VisualsNeeds& needs, PageContext& ctx) {
    VibranceSettings& vibrance = needs.vibrance;
    std::optional<std::string> pending;
    titled_card("Games", [&] {
        fix_width(available_width());
        label(hint("When a listed program is focused, only the monitor it is on gets its level."));
        std::vector<VibranceRule>& rules = vibrance.rules;
        std::optional<size_t> remove;
        // Rules are edited by reference inside the loop. The removal waits until after the loop
        // (see below) so that erasing never invalidates a reference while it is in use.
        for (size_t i = 0; i < rules.size(); ++i) {
            IdScope id(static_cast<int>(i));
            VibranceRule& rule = rules[i];
            toggle_chip(rule.enabled, StyledText{vibrance_rule_label(rule), bold_font(11.0f), {}});
            // The default rule shows a badge instead of the remove button, so it cannot be deleted
            // from this card.
            if (is_default_vibrance_rule(rule)) {
                place_at_right(badge_width("DEFAULT"));
                badge("DEFAULT", accent_color());
            } else {
                place_at_right(22.0f);
                if (flat_button("\xE2\x9C\x95", 22.0f).clicked) remove = i;
            }
            slider_row("", rule.percent, 50, 100, "%");
        }
        if (remove) rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(*remove));

        two_tone_separator();
        text_field("new_exe", page.new_exe, "game.exe", 140.0f);
        // Pressing Enter in the field counts as Add: the field must have lost focus this frame
        // while Enter was pressed.
        const bool entered = ImGui::IsItemDeactivated() && enter_pressed();
        ImGui::SameLine();
        if (flat_button("Add", 50.0f).clicked || entered) pending = pending_program_name(page.new_exe);
        ImGui::SameLine();
        if (flat_button("Browse\xE2\x80\xA6", 80.0f).clicked) {
            // The result has three cases: an error becomes a toast, an empty value means nothing
            // was picked, and a path contributes only its file name.
            PickedFile picked = needs.open_file("Programs", "exe");
            if (!picked)
                ctx.toast_error(picked.error().display());
            else if (*picked)
                pending = path_display((*picked)->filename());
        }
        if (flat_button("Pick running app\xE2\x80\xA6", std::min(available_width(), 180.0f)).clicked) {
            // The program list is fetched once, when the button is clicked. The popup then shows
            // that snapshot for as long as it stays open.
            page.set_running_apps(needs.list_running_apps());
            ImGui::OpenPopup("running_apps");
        }
        if (ImGui::BeginPopup("running_apps")) {
            const std::vector<RunningApp>& running = page.running_apps();
            if (running.empty()) {
                // A pop-up takes the size of what it holds: the text wraps at a width of its own.
                ScopedFont f(font_of(Family::Proportional, 10.0f));
                ImGui::PushStyleColor(ImGuiCol_Text, col::kHint);
                ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 280.0f);
                wrapped_text(words::kNoRunningApps);
                ImGui::PopTextWrapPos();
                ImGui::PopStyleColor();
            }
            for (size_t i = 0; i < running.size(); ++i) {
                IdScope id(static_cast<int>(i));
                if (menu_entry(running_app_label(running[i]))) {
                    // The pending name is the program's exe, not the label shown in the menu.
                    pending = running[i].exe;
                    ImGui::CloseCurrentPopup();
                }
            }
            ImGui::EndPopup();
        }
    });
    // The add runs after the card closes, so the rule list does not change during the frame's
    // layout.
    if (pending) page.add_program(vibrance, *pending);
}

void show_displays_card(WatcherShared& watcher) {
    // The watcher writes these fields from its thread: the lock is held only while they are copied.
    const DisplaysCardView view = displays_card_view(*watcher.lock());
    titled_card("Displays", [&] {
        fix_width(available_width());
        switch (view.backend) {
        case DisplaysCardView::Backend::Detecting:
            label(hint(view.backend_text));
            break;
        case DisplaysCardView::Backend::Ready:
            label(view.backend_text, col::kRunning);
            break;
        case DisplaysCardView::Backend::Unavailable:
            label(view.backend_text, col::kError);
            break;
        case DisplaysCardView::Backend::NotHere:
            label(hint(std::string(words::kNoVibrance)));
            break;
        }
        for (size_t i = 0; i < view.rows.size(); ++i) {
            IdScope id(static_cast<int>(i));
            const DisplayRowView& row = view.rows[i];
            add_space(4.0f);
            label(StyledText{row.name, bold_font(11.0f), {}});
            ImGui::SameLine();
            // The badge is drawn in the accent colour for the display that holds the focused
            // program, and in the hint colour for the others.
            badge(row.badge, row.focused ? accent_color() : col::kHint);
            level_bar(row.fill);
            label(hint(row.levels));
        }
        two_tone_separator();
        label(hint(view.focused_line));
    });
    titled_card("Note", [] {
        fix_width(available_width());
        label(hint("Close VibranceGUI or similar tools while this is enabled - they would fight over the same setting."));
    });
}

void show_visuals_tab(VisualsPage& page, const VisualsNeeds& needs, PageContext& ctx) {
    // 0.5 splits the width equally between the vibrance column and the displays column.
    two_columns(
        0.5f,
        [&] {
            show_vibrance_card(needs.vibrance);
            show_vibrance_games_card(page, needs, ctx);
        },
        [&] { show_displays_card(needs.watcher); });
}

}  // namespace qm
