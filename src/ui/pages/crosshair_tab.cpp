/*
 * Draws the Crosshair tab each frame. show_crosshair_tab puts the editor cards in the left column
 * and the preview, share-code, apply and library cards in the right column. Card bodies edit the
 * CS2 settings' crosshair in place. Anything that must wait until a card is drawn (a chosen
 * background, a toast report, the load, save and cfg clicks, a library pick or deletion) leaves
 * the card lambda through a local and is acted on after titled_card returns. Saving to an account
 * first asks for confirmation, then runs an account write job whose result comes back as a toast.
 */
#include "ui/pages/crosshair_tab.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>

#include "core/fs.hpp"
#include "core/text.hpp"
#include "crosshair/crosshair_preview.hpp"
#include "crosshair/maps.hpp"
#include "scripts/script_cfg.hpp"
#include "scripts/script_keys.hpp"
#include "settings/program_cfg.hpp"
#include "crosshair/share_code.hpp"
#include "steam/game_files.hpp"
#include "ui/account_writes.hpp"
#include "ui/focus.hpp"
#include "ui/pages/crosshair_widgets.hpp"
#include "ui/tabs.hpp"
#include "ui/text_field.hpp"
#include "ui/widgets.hpp"

namespace qm {

using namespace ui;

namespace {

// The chips offered under "Designed for screen height". A chip shows as selected only when
// screen_height equals it exactly; the slider below reaches any other value from 240 to 4320, and
// then no chip is selected.
constexpr std::array<uint16_t, 5> kScreenHeights{768, 900, 1080, 1440, 2160};
// A library row: the swatch's height.
constexpr float kLibraryRowHeight = 18.0f;

// Pairs the text with the 10-point proportional font and the given color; the apply card uses it
// for the CS2-running warning.
StyledText small_text(std::string text, ImU32 color) {
    return {std::move(text), font_of(Family::Proportional, 10.0f), color};
}

// A combo box over a fixed list of labels; the chosen index, if any.
std::optional<size_t> label_combo(const char* id, std::string_view shown, std::span<const std::string_view> labels,
                                  std::optional<size_t> current) {
    // Set only on the frame an entry is clicked, so the caller writes back nothing on other
    // frames; clicking the entry already selected still returns its index.
    std::optional<size_t> chosen;
    ImGui::SetNextItemWidth(std::min(available_width(), 260.0f));
    // `shown` is copied because begin_combo takes a C string and a string_view need not end in a
    // NUL.
    const std::string preview(shown);
    if (begin_combo(id, preview.c_str())) {
        for (size_t i = 0; i < labels.size(); ++i) {
            // Each entry gets its own ID scope by index, so two labels with the same text stay
            // separate items.
            IdScope scope(static_cast<int>(i));
            if (selectable_text(labels[i], current == i)) chosen = i;
        }
        ImGui::EndCombo();
    }
    return chosen;
}

void crosshair_card_body(Crosshair& c) {
    fix_width(available_width());
    label("Style");
    // A style above 9 shows as "Unknown" instead of being used as an index; because `current` is
    // then out of range, no entry is highlighted.
    const std::string_view style_name = c.style <= 9 ? kCrosshairStyleLabels[c.style] : std::string_view("Unknown");
    if (auto i = label_combo("##xh_style", style_name, kCrosshairStyleLabels, c.style)) c.style = static_cast<uint8_t>(*i);
    add_space(4.0f);
    // Length and thickness are unsigned; the gap uses the int_track_slider overloads, whose range
    // here starts at -10.
    slider_row("Length", c.length, 0, 128, " px");
    slider_row("Thickness", c.thickness, 0, 32, " px");
    // Negative gaps are common in every style, not only the legacy dynamic one.
    int_track_slider("Gap", c.gap, -10, 128, " px");
    add_space(2.0f);
    toggle_chip(c.center_dot, "Center dot");
    ImGui::SameLine();
    toggle_chip(c.t_style, "T style");
    ImGui::SameLine();
    toggle_chip(c.follow_recoil, "Follow recoil");
}

void colors_card_body(Crosshair& c) {
    fix_width(available_width());
    color_edit_row("Crosshair", c.color);
    // Edits the fourth byte of the same color that the picker row above edits, so the alpha bar
    // and this slider stay in step.
    slider_row("Alpha", c.color[3], 0, 255, "");
    add_space(2.0f);
    label("Outline");
    // The clamp applies only to the shown label and highlight: a stored mode above 2 shows as mode
    // 2 and is left as it is until an entry is picked.
    const size_t mode = std::min<size_t>(c.outline_mode, 2);
    if (auto i = label_combo("##xh_outline", kOutlineModeLabels[mode], kOutlineModeLabels, mode))
        c.outline_mode = static_cast<uint8_t>(*i);
    // The outline color rows appear only while outline_mode is nonzero.
    if (c.outline_mode != 0) {
        color_edit_row("Outline color", c.outline_color);
        slider_row("Outline alpha", c.outline_color[3], 0, 255, "");
    }
}

void dynamic_card_body(Crosshair& c) {
    fix_width(available_width());
    slider_row("Spread limit", c.dynamic_spread_limit, 64, 255, " px");
    // Every dynamic style gets the spread limit; the split rows appear only for style 2.
    if (c.style != 2) return;
    slider_row("Split distance", c.split_distance, 0, 127, " px");
    float_slider_row("Inner split alpha", c.inner_split_alpha, 0.0f, 1.0f, 0.01f);
    float_slider_row("Outer split alpha", c.outer_split_alpha, 0.3f, 1.0f, 0.01f);
    float_slider_row("Split size ratio", c.split_size_ratio, 0.0f, 1.0f, 0.01f);
}

void advanced_card_body(Crosshair& c) {
    fix_width(available_width());
    label("Designed for screen height");
    // Chips wrap. Each chip's width is its text plus the frame padding on both sides, and a chip
    // that would pass `right` starts a new line. For example, if `right` is 300 and the cursor is
    // at 270, a 50-point chip moves down.
    const float right = cursor().x + available_width();
    for (size_t i = 0; i < kScreenHeights.size(); ++i) {
        const std::string text = fmt::format("{}p", kScreenHeights[i]);
        const float w = ImGui::CalcTextSize(text.c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0f;
        if (i > 0) {
            ImGui::SameLine();
            if (cursor().x + w > right) ImGui::NewLine();
        }
        IdScope scope(static_cast<int>(i));
        if (ImGui::Selectable(text.c_str(), c.screen_height == kScreenHeights[i], 0, ImVec2(w, 0.0f)))
            c.screen_height = kScreenHeights[i];
    }
    // The empty label keeps this slider under the chips; it edits the same field, so a chip click
    // moves it and a dragged value between chips deselects every chip.
    int_track_slider("", c.screen_height, 240, 4320, "p");
    float_slider_row("Scope dot scale", c.scope_dot_scale, 0.1f, 2.0f, 0.01f);
    toggle_chip(c.scope_dot_use_crosshair_color, "Scope dot uses crosshair color");
}

// One picker entry of the background list.
void background_entry(std::string_view text, std::string_view shown, std::string_view current,
                      std::optional<std::string>& chosen) {
    // `text` is the stored key and `shown` its label; the entry is highlighted when its key equals
    // the current background.
    if (selectable_text(shown, text == current)) chosen = std::string(text);
}

void background_section(std::string_view title) {
    label(StyledText{std::string(title), bold_font(10.0f), accent_color()});
}

std::optional<std::string> background_combo(const CrosshairPage& page, std::string_view current) {
    std::optional<std::string> chosen;
    // Caps the popup's height at 420 so a long map list scrolls instead of filling the window.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(FLT_MAX, 420.0f));
    // A screenshot's file name is user text.
    combo("##xh_bg", preview_background_label(current), 170.0f, [&] {
        // A single counter runs through all three sections, so every entry's ID stays distinct
        // even when a map and a screenshot have the same label.
        int n = 0;
        // Maps are listed only after a successful listing; while still unlisted or after an error
        // the section is left out, and the preview card shows the error instead.
        if (const auto* maps = std::get_if<MapsLoaded>(&page.map_list())) {
            background_section("CS2 maps");
            for (const VpkEntry& e : maps->entries) {
                IdScope scope(n++);
                background_entry("map:" + e.name, screenshot_label(e.name), current, chosen);
            }
        }
        if (!page.user_screenshots().empty()) {
            background_section("Your screenshots");
            for (const std::filesystem::path& p : page.user_screenshots()) {
                IdScope scope(n++);
                // The key holds the full path; only the file name is shown.
                background_entry("file:" + path_display(p), path_display(p.filename()), current, chosen);
            }
        }
        background_section("Plain");
        // Plain backgrounds are keyed by index: the first is "color:0", the second "color:1".
        for (size_t i = 0; i < kPaintedBackgroundLabels.size(); ++i) {
            IdScope scope(n++);
            background_entry(fmt::format("color:{}", i), kPaintedBackgroundLabels[i], current, chosen);
        }
    }, ImGuiComboFlags_HeightLargest);
    return chosen;
}

std::optional<std::string> preview_card_body(PageContext& ctx, CrosshairView& view, const Crosshair& c,
                                             const std::string& background) {
    CrosshairPage& page = view.state;
    std::optional<std::string> chosen;
    fix_width(available_width());
    // Null when the loaded picture belongs to another background, so a stale picture is never
    // drawn under a newly chosen key.
    const Texture* image = view.texture_for(background);
    // The game draws in physical pixels: the screen's height in points puts that many pixels
    // of the screen under the preview at any content scale.
    const float screen_points = ctx.display_height() / ctx.content_scale();
    name_next_item("preview");
    const Response area = allocate(ImVec2(available_width(), 260.0f), Sense::ClickAndDrag);
    // Panning needs a loaded picture, because drag_pan takes its size along with the mouse delta,
    // zoom and screen_points.
    if (image && area.dragged) {
        const ImVec2 d = ImGui::GetIO().MouseDelta;
        page.pan = drag_pan(page.pan, d.x, d.y, static_cast<float>(image->width()), static_cast<float>(image->height()),
                            page.zoom, screen_points);
    }
    // A double-click anywhere in the area recentres the view.
    if (area.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) page.pan = {0.0f, 0.0f};

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const Rect r = area.rect;
    // Built once for the main view and reused for the inset below, after only its zoom and quiet
    // flag are changed.
    PreviewBackground bg{background, image, page.loading(background), page.zoom, screen_points, page.pan[0], page.pan[1]};
    // Screen pixels per crosshair pixel, and the same in points.
    const float k = ctx.display_height() / static_cast<float>(std::max<uint16_t>(c.screen_height, 1));
    const float k_points = k / ctx.content_scale();
    const float spread = preview_spread(c, page.simulated_spread, page.firing);
    // The clip keeps a zoomed picture and a large crosshair from drawing outside the 260-point
    // area.
    dl->PushClipRect(r.min, r.max, true);
    paint_preview_background(dl, r, bg);
    // The main view multiplies the true-size scale by the zoom; the inset below uses k_points
    // alone.
    paint_crosshair(dl, r.center(), c, page.zoom * k_points, spread);
    dl->PopClipRect();

    // A 104 by 78 box sitting 8 points in from the area's top-right corner (112 = 104 + 8).
    const Rect inset = Rect::from_size(ImVec2(r.max.x - 112.0f, r.min.y + 8.0f), ImVec2(104.0f, 78.0f));
    bg.zoom = 1.0f;
    // The view beside it says what became of the image; in the small box the words would lie
    // over "1:1".
    bg.quiet = true;
    dl->PushClipRect(inset.min, inset.max, true);
    paint_preview_background(dl, inset, bg);
    paint_crosshair(dl, inset.center(), c, k_points, spread);
    dl->PopClipRect();
    stroke_outside(dl, inset, col::kBlack);
    const FontRef f11 = bold_font(8.5f);
    paint_text(dl, f11, ImVec2(inset.min.x + 5.0f, inset.max.y - 4.0f - text_size(f11, "1:1").y), IM_COL32_WHITE,
               "1:1");
    // The frame is stroked last so it lies over the picture's edge.
    stroke_inside(dl, r, col::kBlack);
    if (area.hovered) ImGui::SetTooltip("%s", "Drag to look around \xC2\xB7 double-click to recentre");

    add_space(4.0f);
    chosen = background_combo(page, background);
    ImGui::SameLine();
    // The button does nothing when no picker was provided. A failed pick becomes an error toast,
    // an empty pick changes nothing, and a picked path becomes a "file:" key.
    if (ImGui::Button("Image\xE2\x80\xA6") && page.pick_image) {
        PickedFile file = page.pick_image();
        if (!file)
            ctx.toast_error(file.error().display());
        else if (*file)
            chosen = "file:" + path_display(**file);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Use your own screenshot");
    ImGui::SameLine();
    label(hint("zoom"));
    ImGui::SameLine();
    {
        // The Area scope limits the zoom slider to 130 points and ends with the block.
        Area zoom_area(130.0f);
        float_slider_row("", page.zoom, 1.0f, 8.0f, 0.5f);
    }
    // Only dynamic styles get a spread control: style 5 a Firing chip, the others a
    // simulated-spread slider from 0 to 1.
    if (is_dynamic_style(c.style)) {
        if (c.style == 5) {
            toggle_chip(page.firing, "Firing");
        } else {
            label(hint("simulated spread"));
            ImGui::SameLine();
            Area spread_area(170.0f);
            float_slider_row("", page.simulated_spread, 0.0f, 1.0f, 0.05f);
        }
    }
    // The map list's job ends after the first frames: its line is there from the first, so
    // that nothing below moves when an error fills it.
    const auto* err = std::get_if<std::string>(&page.map_list());
    // With no error the line is drawn empty.
    status_line(err ? fmt::format("Map pictures unavailable: {}", *err) : std::string(),
                font_of(Family::Proportional, 10.0f), col::kError);
    label(hint(fmt::format("Real map screenshots from your CS2 files, at true scale \xC2\xB7 designed at {}p, your "
                           "screen {}p ({:.2f} px per crosshair px)",
                           c.screen_height, static_cast<int64_t>(ctx.display_height()), k)));
    return chosen;
}

// `report` takes the outcome of the card's action, if any, for the toast.
void share_code_card_body(CrosshairPage& page, const CrosshairNeeds& needs, PageContext& ctx, const std::string& code,
                          std::optional<Result<std::string>>& report) {
    // Edits go straight into the settings' crosshair. The shown `code` was encoded before the
    // card, so an import this frame shows its new code on the next frame.
    Crosshair& c = needs.cs2.crosshair;
    fix_width(available_width());
    label(StyledText{code, font_of(Family::Monospace, 11.0f), accent_color()});
    if (flat_button("Copy code", 110.0f).clicked) {
        ImGui::SetClipboardText(code.c_str());
        report = std::string("Crosshair code copied. In CS2: Settings \xE2\x86\x92 Crosshair \xE2\x86\x92 Share or Import.");
    }
    ImGui::SameLine();
    const Response apply = flat_button("Apply in-game", 120.0f);
    if (apply.hovered)
        ImGui::SetTooltip("%s", "Writes qm_crosshair.cfg and copies `exec qm_crosshair` - paste that into the console");
    // apply_crosshair_in_game is given a callback that sets the clipboard; its Result replaces any
    // earlier report from this frame.
    if (apply.clicked)
        report = apply_crosshair_in_game(ctx.steam_dir(), c,
                                         [](std::string_view t) { ImGui::SetClipboardText(std::string(t).c_str()); });
    ImGui::SameLine();
    if (flat_button(page.show_commands ? "Hide commands" : "Commands", 110.0f).clicked)
        page.show_commands = !page.show_commands;

    if (page.show_commands) {
        // The command list is rebuilt from the crosshair on every frame while it is open.
        const std::vector<std::string> lines = crosshair_console_lines(c, 200);
        label(hint(fmt::format("Paste one line at a time ({} lines, each short enough for the console)", lines.size())));
        const FontRef mono = font_of(Family::Monospace, 10.0f);
        for (size_t i = 0; i < lines.size(); ++i) {
            IdScope scope(static_cast<int>(i));
            // Buttons are numbered from 1 to match the "Line n of m" report.
            const std::string button = fmt::format("Copy {}", i + 1);
            if (ImGui::SmallButton(button.c_str())) {
                ImGui::SetClipboardText(lines[i].c_str());
                report = fmt::format("Line {} of {} copied.", i + 1, lines.size());
            }
            ImGui::SameLine();
            // The first 70 characters, always followed by "…".
            label(StyledText{std::string(code_point_prefix(lines[i], 70)) + "\xE2\x80\xA6", mono, col::kHint});
        }
    }
    two_tone_separator();
    label("Import (CS\xE2\x80\xA6 / CSGO-\xE2\x80\xA6 code, or console commands)");
    text_field("import", page.import_text, "CSxxxxxxxx\xE2\x80\xA6  or  cl_crosshair_gap 4; \xE2\x80\xA6", available_width());
    // Enter in the field imports, as the button does.
    const bool entered = ImGui::IsItemDeactivated() && enter_pressed();
    // The parsed result replaces the live crosshair's fields through c; the import text is kept,
    // so a failed import can be corrected.
    if (flat_button("Import", 110.0f).clicked || entered) report = import_crosshair_text(page.import_text, c);
}

// Clicks gathered while the apply card is drawn; show_crosshair_apply_card acts on them after the
// card closes.
struct ApplyRequests {
    bool load = false, save = false, write_cfg = false;
};

void apply_card_body(const CrosshairNeeds& needs, PageContext& ctx, ApplyRequests& req) {
    Cs2Settings& cs2 = needs.cs2;
    fix_width(available_width());
    label(hint(fmt::format("Account: {}", ctx.account_label(ctx.selected_account()))));
    req.load = flat_button("Load from account", 150.0f).clicked;
    ImGui::SameLine();
    // Only the label changes while the write with this control name runs.
    req.save = flat_button(ctx.account_write_running(kSaveCrosshairControl) ? "Saving\xE2\x80\xA6" : "Save to account",
                           150.0f)
                   .clicked;
    if (ctx.cs2_running())
        label(small_text("CS2 is running: saving is blocked (the game overwrites its config on exit). Copy the code and "
                         "import it in-game instead.",
                         col::kError));
    two_tone_separator();
    toggle_chip(cs2.crosshair_in_cfg, "Force this crosshair on every launch (via quellmark.cfg)");
    // "Write cfg now" appears only while the force-on-launch switch is on.
    if (cs2.crosshair_in_cfg) req.write_cfg = flat_button("Write cfg now", 150.0f).clicked;
}

// A name that reads as a link; true when clicked.
bool link(std::string_view text) {
    // Allocates exactly the text's size as a click target, paints the text itself, and underlines
    // it only while hovered.
    const FontRef f = body_text();
    const ImVec2 ts = text_size(f, text);
    name_next_item(text);
    const Response r = allocate(ts, Sense::Click);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 color = r.hovered ? col::kHovered : accent_color();
    paint_text(dl, f, r.rect.min, color, text);
    if (r.hovered) dl->AddLine(ImVec2(r.rect.min.x, r.rect.max.y), r.rect.max, color);
    return r.clicked;
}

void library_card_body(CrosshairPage& page, Cs2Settings& cs2, std::optional<Crosshair>& use,
                       std::optional<size_t>& remove, ImGuiID& library_list) {
    // The library lives in the CS2 settings, so the additions and removals below change the
    // settings.
    std::vector<SavedCrosshair>& library = cs2.crosshair_library;
    fix_width(available_width());
    label(hint("Presets"));
    const float right = cursor().x + available_width();
    int i = 0;
    // Presets wrap the same way as the screen-height chips; a click only records the preset's
    // crosshair in `use`.
    for (const CrosshairPreset& p : crosshair_presets()) {
        const std::string name(p.name);
        const float w = ImGui::CalcTextSize(name.c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0f;
        if (i > 0) {
            ImGui::SameLine();
            if (cursor().x + w > right) ImGui::NewLine();
        }
        IdScope scope(i++);
        if (ImGui::Button(name.c_str())) use = p.crosshair;
    }
    two_tone_separator();

    const FontRef code_font = font_of(Family::Proportional, 10.0f);
    // The height of "Ag" is used to centre the names vertically within the 18-point row.
    const float text_h = text_size(body_text(), "Ag").y;
    const float row_x = cursor().x;
    // Every row is one swatch high, so only the rows on screen need drawing.
    const float step = kLibraryRowHeight + ImGui::GetStyle().ItemSpacing.y;
    library_list = clipped_rows("library", library.size(), step, [&](size_t row) {
        const int n = static_cast<int>(row);
        const SavedCrosshair& e = library[static_cast<size_t>(n)];
        // Decoded when first drawn (and again when its code changed), not for the rows out of view.
        const std::optional<Crosshair>& decoded = page.library_entry(library.size(), row, e.code);
        const float row_y = cursor().y;
        if (decoded) {
            // A 26-point swatch on a dark fill; the crosshair is painted at scale 0.8 with no
            // spread and clipped to the swatch.
            const Response sw = allocate(ImVec2(26.0f, kLibraryRowHeight), Sense::Hover);
            ImDrawList* dl = ImGui::GetWindowDrawList();
            dl->AddRectFilled(sw.rect.min, sw.rect.max, rgb(0x3c3c3c));
            dl->PushClipRect(sw.rect.min, sw.rect.max, true);
            paint_crosshair(dl, sw.rect.center(), *decoded, 0.8f, 0.0f);
            dl->PopClipRect();
            ImGui::SameLine();
        } else {
            // No swatch; the row keeps the swatch's height.
            ImGui::Dummy(ImVec2(0.0f, kLibraryRowHeight));
            // With no swatch, the zero-width dummy and zero spacing start the name at the row's
            // left edge.
            ImGui::SameLine(0.0f, 0.0f);
        }
        // For example, a 14-point text height gives an offset of (18 - 14) / 2 = 2 points.
        ImGui::SetCursorScreenPos(ImVec2(cursor().x, row_y + (kLibraryRowHeight - text_h) * 0.5f));
        if (decoded) {
            // Only an entry that decodes can be clicked to make it the live crosshair.
            if (link(e.name)) use = *decoded;
        } else {
            inline_text(e.name, body_text(), col::kLabel);
        }
        // The row's end, right to left: the delete button, then the start of the code.
        const std::string_view prefix = code_prefix(e.code);
        const float bw = ImGui::CalcTextSize("\xE2\x9C\x95").x + ImGui::GetStyle().FramePadding.x * 2.0f;
        const float pw = text_size(code_font, prefix).x;
        ImGui::SameLine();
        const ImVec2 after = cursor();
        // The delete button is right-aligned; when the name already passes that point, it follows
        // the name instead.
        const float bx = std::max(after.x, right - bw);
        ImGui::SetCursorScreenPos(ImVec2(bx, row_y));
        if (ImGui::SmallButton("\xE2\x9C\x95")) remove = static_cast<size_t>(n);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Delete");
        // The code prefix sits 6 points left of the button and is drawn only when it fits after
        // the name; otherwise it is left out.
        const float px = bx - 6.0f - pw;
        if (px >= after.x)
            paint_text(ImGui::GetWindowDrawList(), code_font, ImVec2(px, row_y + 3.0f), col::kHint, prefix);
        // The next row starts one pitch lower whatever the items' heights were.
        ImGui::SetCursorScreenPos(ImVec2(row_x, row_y));
        ImGui::Dummy(ImVec2(0.0f, kLibraryRowHeight));
    });

    text_field("library_name", page.library_name, "name", 160.0f);
    ImGui::SameLine();
    if (flat_button("Save current", 110.0f).clicked) {
        // Stores the share code of the current crosshair under a name from library_entry_name,
        // then clears the name field.
        library.push_back(SavedCrosshair{library_entry_name(page.library_name, library.size()),
                                         encode_share_code(cs2.crosshair)});
        page.library_name.clear();
    }
}

}  // namespace


Result<std::string> load_crosshair_from_account(const CrosshairNeeds& needs, const PageContext& ctx) {
    // Reads from the selected account's config directory into the live crosshair.
    return load_crosshair_from_account(ctx.selected_account_cfg_dir(), needs.cs2.crosshair);
}

void save_crosshair_to_account(const CrosshairNeeds& needs, PageContext& ctx) {
    // The environment is taken now; the crosshair is captured by value, so edits made while the
    // job runs do not change what is saved.
    const CrosshairSaveEnv env{ctx.account_write_seams(), ctx.selected_account_cfg_dir()};
    ctx.start_account_write(ctx.selected_account(), std::string(kSaveCrosshairControl),
                            [crosshair = needs.cs2.crosshair, env] {
        // The save runs inside the job; its result is captured into a PageAction that shows the
        // toast on the page side.
        return PageContext::PageAction(
            [r = save_crosshair_to_account(crosshair, env)](PageContext& c) { c.toast_result(r); });
    });
}

void show_crosshair_editor_cards(const CrosshairNeeds& needs) {
    Crosshair& c = needs.cs2.crosshair;
    titled_card("Crosshair", [&] { crosshair_card_body(c); });
    titled_card("Colors", [&] { colors_card_body(c); });
    // The Dynamic card appears only for the styles that is_dynamic_style accepts.
    if (is_dynamic_style(c.style)) titled_card("Dynamic", [&] { dynamic_card_body(c); });
    titled_card("Advanced", [&] { advanced_card_body(c); });
}

void show_crosshair_preview_card(CrosshairView& page, const CrosshairNeeds& needs, PageContext& ctx) {
    Cs2Settings& cs2 = needs.cs2;
    // The lists are loaded and the image job is pumped before drawing, so texture_for sees this
    // frame's picture.
    page.state.load_background_lists(ctx.steam_dir(), ctx.selected_account());
    page.pump_preview_image(cs2.preview_background);
    // The card draws from copies; a background chosen in it is written to the settings only after
    // the card, together with clearing the remembered image error.
    const std::string background = cs2.preview_background;
    const Crosshair c = cs2.crosshair;
    std::optional<std::string> chosen =
        titled_card("Preview", [&] { return preview_card_body(ctx, page, c, background); });
    if (chosen) {
        page.state.forget_image_error();
        cs2.preview_background = std::move(*chosen);
    }
}

void show_share_code_card(CrosshairPage& page, const CrosshairNeeds& needs, PageContext& ctx) {
    // Encoded once per frame, before the card draws.
    const std::string code = encode_share_code(needs.cs2.crosshair);
    std::optional<Result<std::string>> report;
    titled_card("Share code", [&] { share_code_card_body(page, needs, ctx, code, report); });
    if (report) ctx.toast_result(std::move(*report));
}

void show_crosshair_apply_card(const CrosshairNeeds& needs, PageContext& ctx) {
    ApplyRequests req;
    titled_card("Apply", [&] { apply_card_body(needs, ctx, req); });
    // Load runs at once; save first asks for confirmation. The confirm callback copies `needs`,
    // which holds only a reference to the settings.
    if (req.load) ctx.toast_result(load_crosshair_from_account(needs, ctx));
    if (req.save) {
        ctx.ask_confirm("Save crosshair?",
                        fmt::format("Write this crosshair into {}'s CS2 config?\n\nThe current config is backed up "
                                    "first (Configs tab).",
                                    ctx.account_label(ctx.selected_account())),
                        "Save", [needs](PageContext& c) { save_crosshair_to_account(needs, c); });
    }
    // Installs the cfg text built from all the CS2 settings into the Steam directory and toasts
    // the result.
    if (req.write_cfg) ctx.toast_result(install_program_cfg(ctx.steam_dir(), program_cfg_text(needs.cs2)));
}

void show_crosshair_library_card(CrosshairPage& page, const CrosshairNeeds& needs) {
    std::optional<Crosshair> use;
    std::optional<size_t> remove;
    ImGuiID list = 0;
    Cs2Settings& cs2 = needs.cs2;
    titled_card("Library", [&] { library_card_body(page, cs2, use, remove, list); });
    // A pick is applied after the card, so this frame's card drew the old crosshair.
    if (use) cs2.crosshair = *use;
    std::vector<SavedCrosshair>& library = cs2.crosshair_library;
    // An index past the end, such as one left over from a list that shrank, is ignored.
    if (remove && *remove < library.size()) {
        library.erase(library.begin() + static_cast<std::ptrdiff_t>(*remove));
        // The next entry itself, not its delete button.
        focus_row(list, *remove);
    }
}

void show_crosshair_tab(CrosshairView& page, const CrosshairNeeds& needs, PageContext& ctx) {
    // The left column takes 0.42 of the width.
    two_columns(
        0.42f, [&] { show_crosshair_editor_cards(needs); },
        [&] {
            show_crosshair_preview_card(page, needs, ctx);
            show_share_code_card(page.state, needs, ctx);
            show_crosshair_apply_card(needs, ctx);
            show_crosshair_library_card(page.state, needs);
        });
}

}  // namespace qm
