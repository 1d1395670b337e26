#include "ui/pages/misc_tab.hpp"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "core/fs.hpp"
#include "ui/color.hpp"
#include "ui/tabs.hpp"
#include "ui/fonts.hpp"
#include "ui/reports.hpp"
#include "ui/services.hpp"
#include "ui/pages/update_ui.hpp"
#include "ui/system_words.hpp"
#include "ui/widgets.hpp"

namespace qm {

using namespace ui;

namespace {

// Text that opens an address when clicked.
bool link(std::string_view text, FontRef f) {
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
    ImGui::PushStyleColor(ImGuiCol_Text, is_error_line(line) ? col::kError : col::kLabel);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::SetWindowFontScale(scale);
    ImGui::TextUnformatted(line.data(), line.data() + line.size());
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

}  // namespace

bool is_error_line(std::string_view line) {
    return line.find("ERROR") != std::string_view::npos || line.find("failed") != std::string_view::npos;
}

void show_menu_card(App& app) {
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
            stroke_inside(dl, r.rect, s.color == app.config.ui.accent ? col::kHovered : col::kBlack);
            if (r.hovered) tooltip(s.name);
            if (r.clicked) app.config.ui.accent = s.color;
        }
        if (ImGui::GetItemRectMax().x + spacing + ImGui::GetFrameHeight() <= right) ImGui::SameLine();
        float picked[3] = {app.config.ui.accent[0] / 255.0f, app.config.ui.accent[1] / 255.0f,
                           app.config.ui.accent[2] / 255.0f};
        name_next_item("accent picker");
        const bool picked_now = ImGui::ColorEdit3("##accent-picker", picked,
                                                  ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                                      ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_Uint8);
        if (picked_now) {
            for (int k = 0; k < 3; ++k)
                app.config.ui.accent[k] = static_cast<uint8_t>(std::clamp(picked[k] * 255.0f + 0.5f, 0.0f, 255.0f));
        }
    });
}

void show_startup_card(App& app) {
    titled_card("Startup", [&] {
        fix_width(available_width());
        if (toggle_chip(app.misc_page.autostart, words::kAutostart).changed) {
            Status s = app.seams.set_autostart(app.misc_page.autostart);
            if (!s) {
                app.misc_page.autostart = app.seams.autostart_enabled();
                toast_error(app, "Changing autostart failed: " + s.error().display());
            }
        }
    });
}

void show_files_card(App& app) {
    titled_card("Files", [&] {
        fix_width(available_width());
        if (wide_button("Open settings folder").clicked) {
            const std::filesystem::path dir = settings_dir();
            (void)create_dir_all(dir);
            app.seams.open_folder(dir);
        }
        if (app.steam_dir && app.game_cfg_dir) {
            if (wide_button("Open CS2 cfg folder").clicked) app.seams.open_folder(*app.game_cfg_dir);
        }
        if (std::optional<std::filesystem::path> account = selected_account_cfg_dir(app)) {
            if (wide_button("Open account cfg folder").clicked) app.seams.open_folder(*account);
        }
        if (wide_button("Rescan Steam").clicked) {
            refresh_steam(app);
            toast_ok(app, fmt::format("Found {} Steam account(s).", app.accounts.size()));
        }
    });
}

void show_about_card(App& app) {
    titled_card("About", [&] {
        fix_width(available_width());
        const FontRef mark = bold_font(13.0f);
        inline_text("Quell", mark, col::kHovered);
        ImGui::SameLine(0.0f, 0.0f);
        inline_text("mark", mark, accent_color());
        ImGui::SameLine();
        inline_text(fmt::format("v{}", kVersion), font_of(Family::Proportional, 10.0f), col::kHint);

        inline_text("Made by", body_text(), col::kLabel);
        ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x - 2.0f);
        if (link(kMakerName, bold_font(11.0f))) app.seams.open_url(kMakerSite);
        if (link(kMakerHost, body_text())) app.seams.open_url(kMakerSite);
        label(hint("\xC2\xA9 2025 Harrowfen. All rights reserved."));
        two_tone_separator();
        label(hint("Only edits CS2's own config files and cfgs - nothing is injected into the game."));
        label(hint("Crosshair share codes follow the layout documented by the CS2 community."));
    });
}

void show_activity_card(App& app) {
    titled_card("Activity", [&] {
        fix_width(available_width());
        const FontRef f = font_of(Family::Monospace, 10.5f);
        const float scale = window_font_scale(f);
        // The watcher appends from its own thread: the lock is held while the log is laid out.
        auto state = app.watcher_shared->lock();
        if (state->log.empty()) return;
        const float width = available_width();
        const float text_width = std::max(1.0f, width - ImGui::GetStyle().ScrollbarSize);
        const float spacing = ImGui::GetStyle().ItemSpacing.y;
        float height = 0.0f;
        for (const std::string& line : state->log) {
            height += text_size(f, line, text_width).y + spacing;
            if (height >= 560.0f) break;
        }
        // Room below the last line for glyphs that reach under it (underscores).
        height = std::min(560.0f, std::ceil(std::max(0.0f, height - spacing) + f.size * 0.3f));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
        ImGui::BeginChild("log", ImVec2(width, height), false, ImGuiWindowFlags_NoBackground);
        ImGui::PopStyleVar();
        ImGui::PushFont(f.font);
        for (const std::string& line : state->log) log_line(line, scale);
        ImGui::PopFont();
        ImGui::EndChild();
    });
}

void show_misc_tab(App& app) {
    two_columns(
        app, 0.42f,
        [](App& a) {
            show_menu_card(a);
            show_updates_card(a);
            show_startup_card(a);
            show_files_card(a);
            show_about_card(a);
        },
        show_activity_card);
}

}  // namespace qm
