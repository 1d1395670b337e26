/*
 * Computes what the crosshair preview draws without a window. crosshair_shapes turns a Crosshair
 * and a spread into rectangles and an optional circle in crosshair pixels around the centre.
 * place_crosshair scales, rounds and offsets those shapes to screen pixels and adds the outline
 * rectangles. preview_spread derives the spread from a firing amount. The background helpers read
 * a background text ("map:", "file:" or "color:N") into a painted background, a label or an image
 * check. preview_image_region and drag_pan turn zoom and pan into the visible part of an image.
 */
#include "crosshair/crosshair_preview.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "crosshair/maps.hpp"

namespace qm {

// Each arm is s thick and b long, starting a + h from the centre. Example with s 1, h 0.5, a 4, b
// 7: the right arm spans x 4.5 to 11.5 and y -0.5 to 0.5. A length or thickness of zero or less
// adds nothing.
void crosshair_arm_rects(float s, float h, bool t_style, float a, float b, float f, std::vector<CrosshairRect>& out) {
    if (b <= 0.0f || s <= 0.0f) return;
    out.push_back({a + h, -h, a + h + b, s - h, f});
    out.push_back({-h - a - b, -h, -h - a, s - h, f});
    out.push_back({-h, a + h, s - h, a + h + b, f});
    // The top arm (negative y) is the one left out for the T style.
    if (!t_style) out.push_back({-h, -h - a - b, s - h, -h - a, f});
}

CrosshairShapes crosshair_shapes(const Crosshair& c, float d) {
    CrosshairShapes out;
    // s is thickness, h half of it, w the gap (which may be negative), v the arm length.
    const float s = c.thickness, h = s / 2.0f, w = c.gap, v = c.length;
    // Styles above 9 draw as style 0.
    uint8_t style = c.style > 9 ? 0 : c.style;
    // Style 2 with a split ratio that is not positive, NaN included, draws as style 0.
    if (style == 2 && !(c.split_size_ratio > 0.0f)) style = 0;
    switch (style) {
    case 0:
    case 4:
    case 5:
        crosshair_arm_rects(s, h, c.t_style, w + d, v, 1.0f, out.rects);
        break;
    case 2: {
        // Example: ratio 0.3 and length 7 give lin 2. The inner arms are 2 long at the gap with
        // the inner alpha; the outer arms are 5 long, pushed out by 2 + split_distance + spread,
        // with the outer alpha.
        const float lin = std::round(c.split_size_ratio * v);
        crosshair_arm_rects(s, h, c.t_style, w, lin, c.inner_split_alpha, out.rects);
        crosshair_arm_rects(s, h, c.t_style, w + lin + c.split_distance + d, v - lin, c.outer_split_alpha, out.rects);
        break;
    }
    case 7:
        crosshair_arm_rects(s, h, c.t_style, w, v, 1.0f, out.rects);
        // The second ring appears only while open; its length is half the arm length, at least 1,
        // so length 6 gives 3.
        if (d > 0.0f) crosshair_arm_rects(s, h, c.t_style, w + v + d, std::max(v / 2.0f, 1.0f), c.outer_split_alpha, out.rects);
        break;
    case 1:
    case 3:
        // Example: gap 4, half 0.5, length 7 and no spread give a radius of 4 + 0.5 + 3.5 = 8; the
        // line is at least 1 wide.
        out.circle = CrosshairCircle{w + h + v / 2.0f + d, std::max(s, 1.0f)};
        break;
    case 6: {
        // The lone dot is at least 2 pixels wide.
        const float m = std::max(s, 2.0f);
        out.rects.push_back({-m / 2, -m / 2, m / 2, m / 2, 1.0f});
        break;
    }
    default: {  // 8 and 9: a square frame or its corners
        // g is the frame's inner half size. Style 8 draws full sides of length 2g + s as two
        // overlapping halves; style 9 draws corners of length min(v, g + s). The rectangles go
        // top, bottom, left, right.
        const float g = h + w;
        const float l = style == 8 ? 2 * g + s : std::min(v, g + s);
        out.rects.push_back({-g - s, -g - s, l - g, -g, 1.0f});
        out.rects.push_back({g - l + s, -g - s, g + s, -g, 1.0f});
        out.rects.push_back({-g - s, g, l - g, g + s, 1.0f});
        out.rects.push_back({g - l + s, g, g + s, g + s, 1.0f});
        out.rects.push_back({-g - s, -g, -g, l - g, 1.0f});
        out.rects.push_back({g, -g, g + s, l - g, 1.0f});
        out.rects.push_back({-g - s, g - l, -g, g, 1.0f});
        out.rects.push_back({g, g - l, g + s, g, 1.0f});
        break;
    }
    }
    // Skipped for style 6, which is already a dot.
    if (c.center_dot && style != 6) {
        const float m = std::max(s, 1.0f);
        out.rects.push_back({-m / 2, -m / 2, m / 2, m / 2, 1.0f});
    }
    return out;
}

namespace {

// Only alpha changes: scaled by factor, clamped to 0 to 255 and truncated, so factor 0.3 on alpha
// 255 gives 76.
Rgba with_factor(Rgba c, float factor) {
    const float a = std::min(255.0f, factor * static_cast<float>(c[3]));
    c[3] = static_cast<uint8_t>(std::max(0.0f, a));
    return c;
}

}  // namespace

CrosshairPaint place_crosshair(float cx, float cy, const Crosshair& c, float scale, float spread) {
    CrosshairPaint out;
    // The centre is rounded so that shapes symmetric about it round to matching edges.
    cx = std::round(cx);
    cy = std::round(cy);
    // Outline width is the scale rounded, at least 1 pixel.
    const float ow = std::round(std::max(scale, 1.0f));
    const CrosshairShapes shapes = crosshair_shapes(c, spread);
    if (shapes.circle) {
        const float r = shapes.circle->radius * scale;
        const float lw = shapes.circle->line_width * scale;
        // The outline circle is wider by one outline width on each side of the fill line.
        if (c.outline_mode != 0) out.circle_outline = PlacedCircle{cx, cy, r, 2 * ow + lw, c.outline_color};
        out.circle = PlacedCircle{cx, cy, r, std::max(lw, 1.0f), c.color};
    }
    for (const CrosshairRect& s : shapes.rects) {
        PlacedRect p{std::round(s.x0 * scale + cx), std::round(s.y0 * scale + cy), std::round(s.x1 * scale + cx),
                     std::round(s.y1 * scale + cy), with_factor(c.color, s.factor)};
        // Mode 1 grows the rectangle on all four sides; any other non-zero mode grows it only at
        // its left and top edges. The outline alpha takes the same factor as the fill.
        if (c.outline_mode != 0) {
            PlacedRect o = p;
            o.x0 -= ow;
            o.y0 -= ow;
            if (c.outline_mode == 1) {
                o.x1 += ow;
                o.y1 += ow;
            }
            o.color = with_factor(c.outline_color, s.factor);
            out.outlines.push_back(o);
        }
        out.fills.push_back(p);
    }
    return out;
}

float preview_spread(const Crosshair& c, float firing, bool firing_switch) {
    // Style 5 opens only while the preview's firing switch is on.
    const bool opens = is_dynamic_style(c.style) && (c.style != 5 || firing_switch);
    if (!opens) return 0.0f;
    // Example: a limit of 255 at full firing gives 40; a limit of 128 at firing 0.5 gives about
    // 10.
    return static_cast<float>(c.dynamic_spread_limit) * firing / 255.0f * 40.0f;
}

std::span<const BackgroundTile> painted_background_tiles(PaintedBackground b) {
    // Constant data: the preview paints it every frame.
    static constexpr BackgroundTile kDust[] = {{0, 0, 1, 1, {196, 168, 120}, {150, 120, 80}}};
    static constexpr BackgroundTile kSky[] = {{0, 0, 1, 1, {110, 160, 215}, {205, 222, 236}}};
    static constexpr BackgroundTile kDark[] = {{0, 0, 1, 1, {32, 34, 30}, {16, 17, 15}}};
    static constexpr BackgroundTile kWhite[] = {{0, 0, 1, 1, {236, 236, 236}, {236, 236, 236}}};
    static constexpr BackgroundTile kGray[] = {{0, 0, 1, 1, {92, 92, 92}, {92, 92, 92}}};
    static constexpr BackgroundTile kMixed[] = {
        {0.0f, 0.0f, 0.5f, 0.5f, {110, 160, 215}, {190, 212, 232}},
        {0.5f, 0.0f, 1.0f, 0.5f, {196, 168, 120}, {170, 140, 98}},
        {0.0f, 0.5f, 0.5f, 1.0f, {44, 48, 40}, {24, 26, 22}},
        {0.5f, 0.5f, 1.0f, 1.0f, {225, 225, 225}, {190, 190, 190}},
    };
    switch (b) {
    case PaintedBackground::Dust: return kDust;
    case PaintedBackground::Sky: return kSky;
    case PaintedBackground::Dark: return kDark;
    case PaintedBackground::White: return kWhite;
    case PaintedBackground::Gray: return kGray;
    // Mixed, and any value outside the enumerators, falls through to kMixed.
    case PaintedBackground::Mixed: break;
    }
    return kMixed;
}

std::optional<uint64_t> background_color_number(std::string_view text) {
    if (!text.starts_with("color:")) return std::nullopt;
    // Six characters: "color:".
    std::string_view n = text.substr(6);
    if (n.starts_with('+')) n.remove_prefix(1);
    if (n.empty()) return std::nullopt;
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
    // Trailing characters or a number beyond 64 bits give none; a '-' is not accepted for an
    // unsigned value.
    if (ec != std::errc() || end != n.data() + n.size()) return std::nullopt;
    return v;
}

PaintedBackground painted_background_of(std::string_view text) {
    // Only 1 to 5 name a painted colour; 0 and anything else give Mixed.
    if (auto n = background_color_number(text); n && *n >= 1 && *n <= 5) return static_cast<PaintedBackground>(*n);
    return PaintedBackground::Mixed;
}

std::string preview_background_label(std::string_view text) {
    if (text.starts_with("map:")) return screenshot_label(text.substr(4));
    if (text.starts_with("file:")) {
        std::string_view p = text.substr(5);
        // Both separators: a path chosen on Windows names its file after the last '\'.
        while (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.remove_suffix(1);
        const size_t cut = p.find_last_of("/\\");
        std::string_view name = cut == std::string_view::npos ? p : p.substr(cut + 1);
        // An empty name, as from "file:" or "file:/", gives "Image".
        if (name.empty() || name == "." || name == "..") return "Image";
        return std::string(name);
    }
    // Numbers below 6 index the six labels; "color:0" gives "Mixed".
    if (auto n = background_color_number(text); n && *n < 6) return std::string(kPaintedBackgroundLabels[*n]);
    return "Mixed";
}

bool is_image_background(std::string_view text) { return text.starts_with("map:") || text.starts_with("file:"); }

namespace {

// The visible region's centre on one axis, in image pixels.
float region_center(float size, float half, float pan) {
    // The clamp keeps the visible half inside the image. Example: size 1000, half 200, pan 400
    // gives 900, clamped to 800. An image no larger than the view stays centred and ignores pan.
    if (size > 2.0f * half) return std::clamp(size / 2.0f + pan, half, size - half);
    return size / 2.0f;
}

}  // namespace

ImageRegion preview_image_region(float view_w, float view_h, float image_w, float image_h, float zoom, float screen_px,
                                 float pan_x, float pan_y) {
    if (image_w <= 0.0f || image_h <= 0.0f) return {};
    // k is screen pixels per image pixel. Example: image height 1080, screen_px 1080, zoom 2 give
    // k 2, so an 800-wide view spans 200 image pixels on each side of the centre.
    const float k = zoom * screen_px / image_h;
    const float hx = view_w / 2.0f / k, hy = view_h / 2.0f / k;
    const float cx = region_center(image_w, hx, pan_x), cy = region_center(image_h, hy, pan_y);
    // Coordinates fall outside 0 to 1 when the view is larger than the image.
    return {(cx - hx) / image_w, (cy - hy) / image_h, (cx + hx) / image_w, (cy + hy) / image_h};
}

std::array<float, 2> drag_pan(std::array<float, 2> pan, float dx, float dy, float image_w, float image_h, float zoom,
                              float screen_px) {
    if (image_h <= 0.0f) return pan;
    const float s = screen_px / image_h * zoom;
    // Zero, negative and NaN scales leave the pan unchanged.
    if (!(s > 0.0f)) return pan;
    // Dragging right lowers the pan, so the image follows the cursor; dx 10 at scale 2 moves the
    // pan by -5.
    pan[0] = std::clamp(pan[0] - dx / s, -image_w / 2.0f, image_w / 2.0f);
    pan[1] = std::clamp(pan[1] - dy / s, -image_h / 2.0f, image_h / 2.0f);
    return pan;
}

}  // namespace qm
