/*
 * Draws the Misc tab as two columns. The left column stacks cards for the accent colour, updates,
 * startup, files and the about text; the right column shows the activity log. Cards read and
 * change state through MiscNeeds and report failures as toasts through PageContext. The activity
 * card keeps the watcher's lock held for as long as the log is being laid out.
 */
#include "ui/pages/misc_tab.hpp"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "core/build_info.hpp"
#include "core/fs.hpp"
#include "ui/color.hpp"
#include "ui/tabs.hpp"
#include "ui/fonts.hpp"
#include "ui/pages/update_ui.hpp"
#include "ui/system_words.hpp"
#include "ui/widgets.hpp"

namespace qm {

using namespace ui;

namespace {

// Text that opens an address when clicked.
bool link(std::string_view text, FontRef f) {
    // Underlined and in the hovered colour while hovered. It returns only the click, and the
    // caller decides what to open.
    const ImVec2 ts = text_size(f, text);
    name_next_item(text);
    Response r = allocate(ts, Sense::Click);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 color = r.hovered ? col::kHovered : accent_color();
    paint_text(dl, f, r.rect.min, color, text);
    if (r.hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        dl->AddRectFilled(ImVec2(r.rect.min.x, r.rect.max.y - 1.0f), r.rect.max, color);
    }
    return r.clicked;
}

// One log line in the log's font, wrapped at the area's edge. Not a format string.
void log_line(std::string_view line, float scale) {
    // Error lines get the error colour. A wrap position of 0 wraps at the region's edge. The font
    // scale is reset after every line so that it does not carry over to later items.
    ImGui::PushStyleColor(ImGuiCol_Text, is_error_line(line) ? col::kError : col::kLabel);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::SetWindowFontScale(scale);
    wrapped_text(line);
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// The activity log, newest first, in an area that grows with it up to 560 px.
void activity_card_body(const std::deque<std::string>& log) {
    // The width is fixed before the early return, so an empty log still gives the card its full
    // width.
    fix_width(available_width());
    const FontRef f = font_of(Family::Monospace, 10.5f);
    const float scale = window_font_scale(f);
    if (log.empty()) return;
    const float width = available_width();
    // The scrollbar's width is subtracted so measured heights match the wrapping once a scrollbar
    // appears; the minimum of 1 keeps the wrap width positive.
    const float text_width = std::max(1.0f, width - ImGui::GetStyle().ScrollbarSize);
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    float height = 0.0f;
    // Line heights plus spacing are summed, stopping once 560 is reached, since the child is
    // capped there anyway.
    for (const std::string& line : log) {
        height += text_size(f, line, text_width).y + spacing;
        if (height >= 560.0f) break;
    }
    // Room below the last line for glyphs that reach under it (underscores).
    height = std::min(560.0f, std::ceil(std::max(0.0f, height - spacing) + f.size * 0.3f));
    // Zero padding makes lines start at the child's edge, matching the width used for measuring.
    // The padding is popped right after BeginChild because it is read only there.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::BeginChild("log", ImVec2(width, height), false, ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
    ImGui::PushFont(f.font);
    for (const std::string& line : log) log_line(line, scale);
    ImGui::PopFont();
    ImGui::EndChild();
}

}  // namespace

void show_menu_card(Rgb& accent) {
    titled_card("Menu", [&] {
        fix_width(available_width());
        label("Accent color");
        const float right = ImGui::GetContentRegionMaxAbs().x;
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        for (size_t i = 0; i < kAccentPalette.size(); ++i) {
            const AccentSwatch& s = kAccentPalette[i];
            // The row wraps when the next swatch would pass the card's edge.
            if (i > 0 && ImGui::GetItemRectMax().x + spacing + 22.0f <= right) ImGui::SameLine();
            name_next_item(s.name);
            Response r = allocate(ImVec2(22.0f, 16.0f), Sense::Click);
            ImDrawList* dl = ImGui::GetWindowDrawList();
            const ImU32 c = rgb(s.color);
            fill_vertical_gradient(dl, r.rect, c, scale_rgb(c, 0.6f));
            // Compared with the accent as it is now: a click shows its outline from the next frame.
            stroke_inside(dl, r.rect, s.color == accent ? col::kHovered : col::kBlack);
            if (r.hovered) tooltip(s.name);
            if (r.clicked) accent = s.color;
        }
        if (ImGui::GetItemRectMax().x + spacing + ImGui::GetFrameHeight() <= right) ImGui::SameLine();
        // The picker works in 0..1 floats. On a change, each channel is rounded to the nearest
        // byte: 0.5 gives 128.
        float picked[3] = {accent[0] / 255.0f, accent[1] / 255.0f, accent[2] / 255.0f};
        name_next_item("accent picker");
        const bool picked_now = ImGui::ColorEdit3("##accent-picker", picked,
                                                  ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                                      ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_Uint8);
        if (picked_now) {
            for (int k = 0; k < 3; ++k)
                accent[k] = static_cast<uint8_t>(std::clamp(picked[k] * 255.0f + 0.5f, 0.0f, 255.0f));
        }
    });
}

void show_startup_card(MiscPage& page, const MiscNeeds& needs, PageContext& ctx) {
    titled_card("Startup", [&] {
        fix_width(available_width());
        bool on = page.autostart();
        // Reacts only to a change of the chip. If set_autostart fails, the error is shown as a
        // toast.
        if (toggle_chip(on, words::kAutostart).changed) {
            if (Status s = page.set_autostart(on, needs.set_autostart, needs.autostart_enabled); !s)
                ctx.toast_error("Changing autostart failed: " + s.error().display());
        }
    });
}

namespace {

// A folder or link that could not be opened says why; nothing happening would say nothing.
void say_if_not_opened(PageContext& ctx, Status opened) {
    if (!opened) ctx.toast_error(opened.error().display());
}

}  // namespace

void show_files_card(const MiscNeeds& needs, PageContext& ctx) {
    auto open_folder = [&](const std::filesystem::path& dir) { say_if_not_opened(ctx, needs.open_folder(dir)); };
    titled_card("Files", [&] {
        fix_width(available_width());
        if (wide_button("Open settings folder").clicked) {
            const std::filesystem::path dir = settings_dir();
            // The settings folder is created first so it can be opened on a first run. A creation
            // failure is reported with its path and the folder is not opened.
            if (Status made = add_path_context(create_dir_all(dir), "creating {}", dir); !made)
                say_if_not_opened(ctx, std::move(made));
            else
                open_folder(dir);
        }
        // The game cfg folder button appears only when both the Steam directory and that folder
        // are known.
        if (ctx.steam_dir() && needs.game_cfg_dir) {
            if (wide_button("Open CS2 cfg folder").clicked) open_folder(*needs.game_cfg_dir);
        }
        if (std::optional<std::filesystem::path> account = ctx.selected_account_cfg_dir()) {
            if (wide_button("Open account cfg folder").clicked) open_folder(*account);
        }
        if (wide_button("Rescan Steam").clicked) {
            // The count is read after the refresh, so the toast reflects the rescan.
            needs.refresh_steam();
            ctx.toast_ok(fmt::format("Found {} Steam account(s).", needs.accounts.size()));
        }
    });
}

void show_about_card(const std::function<Status(std::string_view url)>& open_url, PageContext& ctx) {
    titled_card("About", [&] {
        fix_width(available_width());
        const FontRef mark = bold_font(13.0f);
        inline_text("Quell", mark, col::kHovered);
        ImGui::SameLine(0.0f, 0.0f);
        inline_text("mark", mark, accent_color());
        ImGui::SameLine();
        inline_text(fmt::format("v{}", kRunningVersion), font_of(Family::Proportional, 10.0f), col::kHint);

        inline_text("Made by", body_text(), col::kLabel);
        ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x - 2.0f);
        if (link(kMakerName, bold_font(11.0f))) say_if_not_opened(ctx, open_url(kMakerSite));
        if (link(kMakerHost, body_text())) say_if_not_opened(ctx, open_url(kMakerSite));
        label(hint("\xC2\xA9 2025 Harrowfen. All rights reserved."));
        two_tone_separator();
        label(hint("Only edits CS2's own config files and cfgs - nothing is injected into the game."));
        label(hint("Crosshair share codes follow the layout documented by the CS2 community."));
    });
}

void show_activity_card(WatcherShared& watcher) {
    // The watcher appends from its own thread: the lock is held while the log is laid out.
    auto state = watcher.lock();
    // The lock guard stays alive across titled_card, so the watcher cannot append while the lines
    // are measured and drawn.
    titled_card("Activity", [&] { activity_card_body(state->log); });
}

void show_misc_tab(MiscPage& page, const MiscNeeds& needs, PageContext& ctx) {
    // The left column takes 42 % of the width.
    two_columns(
        0.42f,
        [&] {
            show_menu_card(needs.accent);
            show_updates_card(needs.update, needs.update_needs, ctx);
            show_startup_card(page, needs, ctx);
            show_files_card(needs, ctx);
            show_about_card(needs.open_url, ctx);
        },
        [&] { show_activity_card(needs.watcher); });
}

}  // namespace qm
