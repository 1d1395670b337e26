// Decoding the preview's background pictures. Only PNG and JPEG are read, whatever a file is
// named: every other format stb_image knows is left out of the build, and what remains is
// bounded before anything is allocated.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace qm {

// Pictures larger than this are not decoded (and would not fit a texture anyway).
inline constexpr int kMaxImageSide = 16384;
inline constexpr uint64_t kMaxImagePixels = 64ull << 20;

// A decoded picture: width x height x 4 bytes of straight RGBA.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// A map screenshot: the PNG embedded in the game's texture.
Result<DecodedImage> decode_png(std::string_view bytes);
// An image file of the user's: PNG or JPEG, as its content shows.
Result<DecodedImage> decode_png_or_jpeg(std::string_view bytes);

}  // namespace qm
