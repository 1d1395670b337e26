// The crosshair record shared by the settings, the editor, the preview and share codes.
#pragma once

#include <array>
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

    bool operator==(const Crosshair&) const = default;
};

}  // namespace qm
