/*
 * Draws the crosshair settings' controls and preview: whole-number and float slider rows, a colour
 * picker, the placed crosshair and the backdrop behind it. Each slider row reads the drag from
 * slider_track, then rounds and clamps the value before paint_slider_track draws it, so the label
 * always shows the value that is stored. The colour picker edits the colour premultiplied by its
 * alpha and stores it back unpremultiplied. The backdrop is a loaded image when one with a real
 * size exists; otherwise it is painted gradient tiles.
 */
#include "ui/crosshair_widgets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "cs2/crosshair_preview.hpp"
#include "ui/color.hpp"
#include "ui/fonts.hpp"
#include "ui/gl_texture.hpp"
#include "ui/widgets.hpp"

namespace qm::ui {

namespace {

ImU32 col32(Rgba c) { return IM_COL32(c[0], c[1], c[2], c[3]); }
ImU32 col32(const std::array<uint8_t, 3>& c) { return IM_COL32(c[0], c[1], c[2], 255); }

// Changed is also reported when clamping alone moves the stored value: a stored 300 with max 255
// becomes 255 without any drag.
template <class T>
Response int_slider(std::string_view text, T& value, int min, int max, std::string_view unit) {
    double v = value;
    Response r = slider_track(text, v, min, max, 1.0);
    v = std::clamp(std::round(v), static_cast<double>(min), static_cast<double>(max));
    if (v != static_cast<double>(value)) r.changed = true;
    paint_slider_track(r, v, min, max, fmt::format("{}{}", static_cast<int64_t>(v), unit));
    value = static_cast<T>(v);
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
    // A NaN from the settings file counts as the minimum.
    double v = std::isfinite(value) ? value : min;
    Response r = slider_track(text, v, min, max, step);
    // Snaps to the nearest step: with step 0.5, a drag to 1.3 gives round(2.6) × 0.5 = 1.5. Steps
    // under 0.1 get two decimals in the label.
    v = std::clamp(std::round(v / step) * step, static_cast<double>(min), static_cast<double>(max));
    const float out = static_cast<float>(v);
    if (out != value) r.changed = true;
    paint_slider_track(r, v, min, max, step < 0.1f ? fmt::format("{:.2f}", v) : fmt::format("{:.1f}", v));
    value = out;
    return r;
}

Rgba premultiply_rgba(Rgba c) {
    const Premultiplied p = premultiply({c[0], c[1], c[2]}, c[3]);
    return {p.r, p.g, p.b, p.a};
}

Rgba unpremultiply_rgba(Rgba c) {
    const unsigned a = c[3];
    // Alpha 0 would divide by zero, and alpha 255 leaves the channels as they are.
    if (a == 0 || a == 255) return c;
    for (int i = 0; i < 3; ++i)
        c[i] = static_cast<uint8_t>(std::min(255.0, std::trunc(c[i] * 255.0 / a + 0.5)));
    return c;
}

bool color_edit_row(std::string_view text, Rgba& color) {
    label(text, rgb(0xcdcdcd));
    ImGui::SameLine();
    const Rgba shown = premultiply_rgba(color);
    float f[4] = {shown[0] / 255.0f, shown[1] / 255.0f, shown[2] / 255.0f, shown[3] / 255.0f};
    // The id is scoped by the row text, so many rows can share the "##color" widget id.
    ImGui::PushID(text.data(), text.data() + text.size());
    const bool changed = ImGui::ColorEdit4("##color", f,
                                           ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_AlphaBar |
                                               ImGuiColorEditFlags_AlphaPreviewHalf | ImGuiColorEditFlags_Uint8);
    record_color_button("##color", text);
    ImGui::PopID();
    if (!changed) return false;
    Rgba picked;
    // The picker's 0–1 floats go back to bytes, rounded and clamped to 0–255.
    for (int i = 0; i < 4; ++i) picked[i] = static_cast<uint8_t>(std::clamp(std::lround(f[i] * 255.0f), 0L, 255L));
    color = unpremultiply_rgba(picked);
    return true;
}

void paint_crosshair(ImDrawList* dl, ImVec2 center, const Crosshair& c, float scale, float spread) {
    const CrosshairPaint p = place_crosshair(center.x, center.y, c, scale, spread);
    auto circle = [&](const PlacedCircle& k) {
        dl->AddCircle(ImVec2(k.cx, k.cy), k.radius, col32(k.color), 0, k.line_width);
    };
    // Circles go first and rectangle fills last, so the fills cover the outlines.
    if (p.circle_outline) circle(*p.circle_outline);
    if (p.circle) circle(*p.circle);
    for (const PlacedRect& r : p.outlines) dl->AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), col32(r.color));
    for (const PlacedRect& r : p.fills) dl->AddRectFilled(ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1), col32(r.color));
}

void paint_preview_background(ImDrawList* dl, const Rect& r, const PreviewBackground& bg) {
    // The black fill stays visible when the image has no texture id yet.
    if (bg.image && bg.image->height() > 0 && bg.image->width() > 0) {
        dl->AddRectFilled(r.min, r.max, col::kBlack);
        const ImageRegion g =
            preview_image_region(r.width(), r.height(), static_cast<float>(bg.image->width()),
                                 static_cast<float>(bg.image->height()), bg.zoom, bg.screen_px, bg.pan_x, bg.pan_y);
        if (bg.image->id()) dl->AddImage(bg.image->id(), r.min, r.max, ImVec2(g.u0, g.v0), ImVec2(g.u1, g.v1));
        return;
    }
    for (const BackgroundTile& t : painted_background_tiles(painted_background_of(bg.text))) {
        // Tile edges are fractions of the rect: fx0 = 0.5 on a 200-wide rect starts 100 pixels in.
        const Rect tile{ImVec2(r.min.x + r.width() * t.fx0, r.min.y + r.height() * t.fy0),
                        ImVec2(r.min.x + r.width() * t.fx1, r.min.y + r.height() * t.fy1)};
        fill_vertical_gradient(dl, tile, col32(t.top), col32(t.bottom));
    }
    // This status line appears only on the painted fallback, when the background names an image
    // that is not shown.
    if (is_image_background(bg.text)) {
        const std::string_view text = bg.loading ? "loading\xE2\x80\xA6" : "image unavailable";
        const FontRef f = bold_font(10.0f);
        const ImVec2 ts = text_size(f, text);
        paint_text(dl, f, ImVec2(r.center().x - ts.x * 0.5f, r.max.y - 12.0f - ts.y), IM_COL32_WHITE, text);
    }
}

}  // namespace qm::ui
