#include "ui/color.hpp"

#include <algorithm>

namespace qm::ui {

namespace {
thread_local ImU32 accent_cell = rgb(kDefaultAccent);

uint8_t scale_channel(uint32_t v, float factor) {
    float s = std::clamp(static_cast<float>(v) * factor, 0.0f, 255.0f);
    return static_cast<uint8_t>(s);
}

// c * a / 255, rounded to nearest, exactly in integers.
uint8_t mul_div_255(uint32_t c, uint32_t a) {
    uint32_t x = c * a;
    return static_cast<uint8_t>((x + ((x + 128) >> 8) + 128) >> 8);
}
}  // namespace

ImU32 scale_rgb(ImU32 c, float factor) {
    uint8_t r = scale_channel(c & 0xff, factor);
    uint8_t g = scale_channel((c >> 8) & 0xff, factor);
    uint8_t b = scale_channel((c >> 16) & 0xff, factor);
    return IM_COL32(r, g, b, (c >> 24) & 0xff);
}

Premultiplied premultiply(Rgb c, uint8_t alpha) {
    if (alpha == 0) return {};
    if (alpha == 255) return {c[0], c[1], c[2], 255};
    return {mul_div_255(c[0], alpha), mul_div_255(c[1], alpha), mul_div_255(c[2], alpha), alpha};
}

ImU32 accent_color() { return accent_cell; }
void set_accent_color(Rgb c) { accent_cell = rgb(c); }

}  // namespace qm::ui
