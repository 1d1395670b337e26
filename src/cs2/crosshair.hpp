// The crosshair record shared by the settings, the editor, the preview and share codes.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace qm {

using Rgba = std::array<uint8_t, 4>;  // R, G, B, A; alpha not premultiplied

struct Crosshair {
    uint8_t style = 4;
    bool follow_recoil = false;
    bool center_dot = false;
    bool t_style = false;
    uint8_t outline_mode = 1;
    Rgba color{0, 255, 0, 255};
    Rgba outline_color{0, 0, 0, 255};
    int16_t gap = 4;
    uint8_t length = 7;
    uint8_t thickness = 1;
    uint8_t dynamic_spread_limit = 255;
    uint8_t split_distance = 3;
    float inner_split_alpha = 1.0f;
    float outer_split_alpha = 0.3f;
    float split_size_ratio = 0.0f;
    uint16_t screen_height = 1080;
    float scope_dot_scale = 1.0f;
    bool scope_dot_use_crosshair_color = false;

    // Floats compare as numbers, except that NaN equals NaN: a NaN read from the settings
    // file must not look like a change on every comparison.
    bool operator==(const Crosshair& o) const {
        auto feq = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        return style == o.style && follow_recoil == o.follow_recoil && center_dot == o.center_dot &&
               t_style == o.t_style && outline_mode == o.outline_mode && color == o.color &&
               outline_color == o.outline_color && gap == o.gap && length == o.length && thickness == o.thickness &&
               dynamic_spread_limit == o.dynamic_spread_limit && split_distance == o.split_distance &&
               feq(inner_split_alpha, o.inner_split_alpha) && feq(outer_split_alpha, o.outer_split_alpha) &&
               feq(split_size_ratio, o.split_size_ratio) && screen_height == o.screen_height &&
               feq(scope_dot_scale, o.scope_dot_scale) &&
               scope_dot_use_crosshair_color == o.scope_dot_use_crosshair_color;
    }
};

}  // namespace qm
