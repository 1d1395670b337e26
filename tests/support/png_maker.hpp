// PNG files made in memory for the decoder's tests, of any size: grey, grey and alpha, RGB or
// RGBA at 8 or 16 bits, interlaced or not, with a tRNS colour or without. A sample depends only
// on its row and on whether its column is odd, so each row repeats two pixels and compresses to
// a few bytes per 258: an 8K picture at 16 bits makes a file of about 3 MB.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qm::test {

struct PngSpec {
    uint32_t width = 1;
    uint32_t height = 1;
    int color_type = 6;  // 0 grey, 2 RGB, 4 grey and alpha, 6 RGBA
    int depth = 8;       // 8 or 16
    bool interlaced = false;
    // The tRNS colour at the picture's depth (grey uses the first), for types 0 and 2.
    std::optional<std::array<uint16_t, 3>> trns;
    // Sample `channel` of the pixels of `row` in odd or even columns, at 16 bits: an 8-bit
    // picture keeps the high byte.
    std::function<uint16_t(int channel, bool odd_column, uint32_t row)> sample;
};

int png_channels(int color_type);
std::string make_png(const PngSpec& spec);

}  // namespace qm::test
