/*
 * Keeps the accent colour per thread and scales a colour's channels, keeping its alpha.
 */
#include "ui/color.hpp"

#include <algorithm>

namespace qm::ui {

namespace {
// Each thread has its own copy, starting at the default accent.
thread_local ImU32 accent_cell = rgb(kDefaultAccent);

uint8_t scale_channel(uint32_t v, float factor) {
    // The clamp comes before the cast: 200 × 1.5 = 300 becomes 255 rather than an out-of-range
    // conversion.
    float s = std::clamp(static_cast<float>(v) * factor, 0.0f, 255.0f);
    return static_cast<uint8_t>(s);
}
}  // namespace

ImU32 scale_rgb(ImU32 c, float factor) {
    uint8_t r = scale_channel(c & 0xff, factor);
    uint8_t g = scale_channel((c >> 8) & 0xff, factor);
    uint8_t b = scale_channel((c >> 16) & 0xff, factor);
    return IM_COL32(r, g, b, (c >> 24) & 0xff);
}

ImU32 accent_color() { return accent_cell; }
void set_accent_color(Rgb c) { accent_cell = rgb(c); }

}  // namespace qm::ui
