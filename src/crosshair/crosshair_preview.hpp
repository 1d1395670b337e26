// What the crosshair preview draws, worked out without a window: the crosshair's shapes
// placed on screen, the painted backgrounds, the background texts and labels, and the
// part of a background image the view shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crosshair/crosshair.hpp"

namespace qm {

// A rectangle in crosshair pixels relative to the centre (y grows downwards), with the
// factor its colours' alpha is multiplied by.
struct CrosshairRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float factor = 1.0f;
    bool operator==(const CrosshairRect&) const = default;
};

// A circle outline in crosshair pixels.
struct CrosshairCircle {
    float radius = 0;
    float line_width = 0;
};

struct CrosshairShapes {
    std::vector<CrosshairRect> rects;  // in drawing order
    std::optional<CrosshairCircle> circle;
};

// Appends one ring of arms (right, left, bottom, top; top left out for the T style).
void crosshair_arm_rects(float thickness, float half, bool t_style, float offset, float length, float factor,
                         std::vector<CrosshairRect>& out);
// The shapes of a crosshair opened by `spread` crosshair pixels.
CrosshairShapes crosshair_shapes(const Crosshair& c, float spread);

// Screen geometry: whole-pixel rectangles with their straight-alpha colours.
struct PlacedRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Rgba color{};
    bool operator==(const PlacedRect&) const = default;
};
struct PlacedCircle {
    float cx = 0, cy = 0, radius = 0, line_width = 0;
    Rgba color{};
};
struct CrosshairPaint {
    std::optional<PlacedCircle> circle_outline;
    std::optional<PlacedCircle> circle;
    std::vector<PlacedRect> outlines;  // drawn first
    std::vector<PlacedRect> fills;
};
// Places the crosshair centred on (cx, cy) at `scale` screen pixels per crosshair pixel.
CrosshairPaint place_crosshair(float cx, float cy, const Crosshair& c, float scale, float spread);

// The opening the preview shows: for the dynamic styles (and style 5 while its "Firing"
// switch is on) dynamic_spread_limit x firing / 255 x 40, else 0.
float preview_spread(const Crosshair& c, float firing, bool firing_switch);

// Painted backgrounds.
enum class PaintedBackground : uint8_t { Mixed = 0, Dust, Sky, Dark, White, Gray };
inline constexpr std::array<std::string_view, 6> kPaintedBackgroundLabels{"Mixed", "Dust", "Sky",
                                                                         "Dark",  "White", "Gray"};
// A rectangle of a painted background as fractions of the area, with a vertical gradient.
struct BackgroundTile {
    float fx0 = 0, fy0 = 0, fx1 = 1, fy1 = 1;
    std::array<uint8_t, 3> top{}, bottom{};
};
std::span<const BackgroundTile> painted_background_tiles(PaintedBackground b);

// "color:" followed by an optional '+' and decimal digits (64-bit): the number; else none.
std::optional<uint64_t> background_color_number(std::string_view text);
// The painted background of a text: the colour of its number, Mixed for everything else.
PaintedBackground painted_background_of(std::string_view text);
// The picker's short label of a background text.
std::string preview_background_label(std::string_view text);
// Whether the background is an image that has to be loaded ("map:" or "file:").
bool is_image_background(std::string_view text);

// The part of an image the view shows, as texture coordinates.
struct ImageRegion {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};
// `screen_px` is the screen height true scale refers to; `pan` in image pixels.
ImageRegion preview_image_region(float view_w, float view_h, float image_w, float image_h, float zoom, float screen_px,
                                 float pan_x, float pan_y);
// Pan after a drag of (dx, dy) screen pixels, each axis kept within half the image.
std::array<float, 2> drag_pan(std::array<float, 2> pan, float dx, float dy, float image_w, float image_h, float zoom,
                              float screen_px);

}  // namespace qm
