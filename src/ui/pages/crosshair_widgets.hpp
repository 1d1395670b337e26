// The Crosshair tab's own widgets: the 16-bit and float slider rows, the colour row, and the
// painters of the crosshair and of the preview's background.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string_view>

#include "crosshair/crosshair.hpp"
#include "ui/layout.hpp"

namespace qm::ui {

class Texture;

// An integer slider over a 16-bit field. Like slider_row, only the user's input writes the
// field (rounded and clamped); a value outside the range shows at the track's end.
Response int_track_slider(std::string_view label, int16_t& value, int min, int max, std::string_view unit);
Response int_track_slider(std::string_view label, uint16_t& value, int min, int max, std::string_view unit);
// A float slider moving in `step`s; the user's input writes the snapped, clamped value.
Response float_slider_row(std::string_view label, float& value, float min, float max, float step);
// A label and a colour button over straight (not premultiplied) RGBA bytes.
bool color_edit_row(std::string_view label, Rgba& color);

// Paints the crosshair centred on `center` at `scale` points per crosshair pixel, its edges
// on whole screen pixels.
void paint_crosshair(ImDrawList* dl, ImVec2 center, const Crosshair& c, float scale, float spread);

// Paints a background into `r`: the image when `image` is the loaded texture of this text,
// else its painted colours; image backgrounds that are not loaded get "loading…" or
// "image unavailable" unless `quiet`.
struct PreviewBackground {
    std::string_view text;
    const Texture* image = nullptr;  // loaded for exactly this text
    bool loading = false;
    float zoom = 1.0f;
    float screen_px = 1080.0f;
    float pan_x = 0.0f, pan_y = 0.0f;
    bool quiet = false;
};
void paint_preview_background(ImDrawList* dl, const Rect& r, const PreviewBackground& bg);

}  // namespace qm::ui
