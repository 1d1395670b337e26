/*
 * Drawing helpers for the Crosshair tab: slider rows on the shared slider track, a color row over
 * 8-bit RGBA, the crosshair painter and the preview background painter. Each slider copies its
 * value into a double for slider_track, lets slider_choice decide whether there is a new value,
 * writes it back only then, and paints the track with the value text. The painters take their
 * geometry (placed shapes, the image region, the tiles) from the crosshair preview functions and
 * only turn it into ImGui draw-list calls.
 */
#include "ui/pages/crosshair_widgets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "crosshair/crosshair_preview.hpp"
#include "ui/color.hpp"
#include "ui/fonts.hpp"
#include "ui/gl_texture.hpp"
#include "ui/widgets.hpp"

namespace qm::ui {

namespace {

// The three-byte overload paints fully opaque.
ImU32 col32(Rgba c) { return IM_COL32(c[0], c[1], c[2], c[3]); }
ImU32 col32(const std::array<uint8_t, 3>& c) { return IM_COL32(c[0], c[1], c[2], 255); }

template <class T>
Response int_slider(std::string_view text, T& value, int min, int max, std::string_view unit) {
    // The track works in doubles with a step of 1. The label shows the value as an integer plus
    // the unit: 12 with " px" reads "12 px".
    double v = value;
    Response r = slider_track(text, v, min, max, 1.0);
    if (std::optional<double> chosen = slider_choice(value, v, min, max, 1.0)) {
        // `changed` is set only when the chosen value differs from the stored one.
        r.changed = *chosen != static_cast<double>(value);
        value = static_cast<T>(*chosen);
    }
    paint_slider_track(r, value, min, max, fmt::format("{}{}", static_cast<int64_t>(value), unit));
    return r;
}

}  // namespace

Response int_track_slider(std::string_view text, int16_t& value, int min, int max, std::string_view unit) {
    return int_slider(text, value, min, max, unit);
}
Response int_track_slider(std::string_view text, uint16_t& value, int min, int max, std::string_view unit) {
    return int_slider(text, value, min, max, unit);
}

Response float_slider_row(std::string_view text, float& value, float min, float max, float step) {
    // A NaN from the settings file shows at the minimum.
    const double before = std::isfinite(value) ? value : min;
    double v = before;
    Response r = slider_track(text, v, min, max, step);
    if (std::optional<double> chosen = slider_choice(before, v, min, max, step)) {
        const float out = static_cast<float>(*chosen);
        // Compared with the stored value, so replacing a NaN with the minimum counts as a change,
        // since a NaN equals nothing.
        r.changed = out != value;
        value = out;
    }
    const double shown = std::isfinite(value) ? value : min;
    // A step below 0.1 shows two decimals (0.01 gives "0.35"); larger steps show one (0.5 gives
    // "2.5").
    paint_slider_track(r, shown, min, max, step < 0.1f ? fmt::format("{:.2f}", value) : fmt::format("{:.1f}", value));
    return r;
}

bool color_edit_row(std::string_view text, Rgba& color) {
    label(text, rgb(0xcdcdcd));
    ImGui::SameLine();
    // Straight RGBA both ways: the picker's alpha bar then leaves RGB alone, its hue and
    // value leave alpha alone, and the swatch blends the way the preview paints.
    float f[4] = {color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f};
    ImGui::PushID(text.data(), text.data() + text.size());
    name_next_item(text);
    const bool changed = ImGui::ColorEdit4("##color", f,
                                           ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_AlphaBar |
                                               ImGuiColorEditFlags_AlphaPreviewHalf | ImGuiColorEditFlags_Uint8);
    ImGui::PopID();
    if (!changed) return false;
    Rgba picked;
    // Rounds each channel back to a byte and clamps it: 0.5 gives 127.5, which rounds to 128. If
    // no channel's byte changed, the row reports no change.
    for (int i = 0; i < 4; ++i) picked[i] = static_cast<uint8_t>(std::clamp(std::lround(f[i] * 255.0f), 0L, 255L));
    if (picked == color) return false;
    color = picked;
    return true;
}

void paint_crosshair(ImDrawList* dl, ImVec2 center, const Crosshair& c, float scale, float spread) {
    // Placed on the screen's pixels (as the game draws it), then drawn in points again.
    const float px = ImGui::GetIO().DisplayFramebufferScale.x > 0.0f ? ImGui::GetIO().DisplayFramebufferScale.x : 1.0f;
    const CrosshairPaint p = place_crosshair(center.x * px, center.y * px, c, scale * px, spread);
    auto pt = [px](float x, float y) { return ImVec2(x / px, y / px); };
    auto circle = [&](const PlacedCircle& k) {
        dl->AddCircle(pt(k.cx, k.cy), k.radius / px, col32(k.color), 0, k.line_width / px);
    };
    // Circles first, then outlines, then fills, so the fills lie over their outlines.
    if (p.circle_outline) circle(*p.circle_outline);
    if (p.circle) circle(*p.circle);
    for (const PlacedRect& r : p.outlines) dl->AddRectFilled(pt(r.x0, r.y0), pt(r.x1, r.y1), col32(r.color));
    for (const PlacedRect& r : p.fills) dl->AddRectFilled(pt(r.x0, r.y0), pt(r.x1, r.y1), col32(r.color));
}

void paint_preview_background(ImDrawList* dl, const Rect& r, const PreviewBackground& bg) {
    // The picture is used only when it has a nonzero size. The black fill lies under it, and when
    // the texture id is zero the function still returns, leaving only black.
    if (bg.image && bg.image->height() > 0 && bg.image->width() > 0) {
        dl->AddRectFilled(r.min, r.max, col::kBlack);
        const ImageRegion g =
            preview_image_region(r.width(), r.height(), static_cast<float>(bg.image->width()),
                                 static_cast<float>(bg.image->height()), bg.zoom, bg.screen_px, bg.pan_x, bg.pan_y);
        if (bg.image->id()) dl->AddImage(bg.image->id(), r.min, r.max, ImVec2(g.u0, g.v0), ImVec2(g.u1, g.v1));
        return;
    }
    // Without a picture, tiles from the background text are placed by fractions of the rect: fx0 =
    // 0.5 starts a tile at the middle.
    for (const BackgroundTile& t : painted_background_tiles(painted_background_of(bg.text))) {
        const Rect tile{ImVec2(r.min.x + r.width() * t.fx0, r.min.y + r.height() * t.fy0),
                        ImVec2(r.min.x + r.width() * t.fx1, r.min.y + r.height() * t.fy1)};
        fill_vertical_gradient(dl, tile, col32(t.top), col32(t.bottom));
    }
    // The status text is shown only for image backgrounds that have no picture, and never in the
    // quiet inset.
    if (is_image_background(bg.text) && !bg.quiet) {
        const std::string_view text = bg.loading ? "loading\xE2\x80\xA6" : "image unavailable";
        const FontRef f = bold_font(10.0f);
        const ImVec2 ts = text_size(f, text);
        paint_text(dl, f, ImVec2(r.center().x - ts.x * 0.5f, r.max.y - 12.0f - ts.y), IM_COL32_WHITE, text);
    }
}

}  // namespace qm::ui
