// Random crosshairs for the round-trip tests of convars and share codes.
#pragma once

#include <array>
#include <random>

#include "crosshair/crosshair.hpp"

namespace qm::test {

// Whole steps from lo to hi, each worth 1 / per.
struct FloatSteps {
    int lo, hi;
    float per;
};

// What the ranged fields are drawn from; the rest always take their whole range.
struct CrosshairDraw {
    std::array<int, 2> gap{-32768, 32767};
    int split_distance_max = 255;
    FloatSteps inner_split_alpha{-500, 500, 100.0f};
    FloatSteps outer_split_alpha{0, 100, 100.0f};
    FloatSteps split_size_ratio{0, 12345, 1000.0f};  // three decimals: convar text rounds to two
    int screen_height_min = 0;
    FloatSteps scope_dot_scale{0, 300, 100.0f};
};

inline Crosshair random_crosshair(std::mt19937& rng, const CrosshairDraw& d = {}) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto steps = [&](FloatSteps s) { return static_cast<float>(pick(s.lo, s.hi)) / s.per; };
    Crosshair c;
    c.style = static_cast<uint8_t>(pick(0, 9));
    c.follow_recoil = pick(0, 1);
    c.center_dot = pick(0, 1);
    c.t_style = pick(0, 1);
    c.outline_mode = static_cast<uint8_t>(pick(0, 2));
    for (auto& b : c.color) b = static_cast<uint8_t>(pick(0, 255));
    for (auto& b : c.outline_color) b = static_cast<uint8_t>(pick(0, 255));
    c.gap = static_cast<int16_t>(pick(d.gap[0], d.gap[1]));
    c.length = static_cast<uint8_t>(pick(0, 255));
    c.thickness = static_cast<uint8_t>(pick(0, 32));
    c.dynamic_spread_limit = static_cast<uint8_t>(pick(0, 255));
    c.split_distance = static_cast<uint8_t>(pick(0, d.split_distance_max));
    c.inner_split_alpha = steps(d.inner_split_alpha);
    c.outer_split_alpha = steps(d.outer_split_alpha);
    c.split_size_ratio = steps(d.split_size_ratio);
    c.screen_height = static_cast<uint16_t>(pick(d.screen_height_min, 65535));
    c.scope_dot_scale = steps(d.scope_dot_scale);
    c.scope_dot_use_crosshair_color = pick(0, 1);
    return c;
}

}  // namespace qm::test
