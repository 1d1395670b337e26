// A map screenshot as read from the game's archive: the texture's bytes, the PNG found in
// them, and its decoding. Fails cleanly or gives exactly width x height RGBA pixels.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "crosshair/image_decode.hpp"
#include "crosshair/maps.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto png = qm::png_from_texture(std::string(reinterpret_cast<const char*>(data), size));
    if (!png) return 0;
    auto img = qm::decode_png(*png);
    if (img && img->rgba.size() != static_cast<size_t>(img->width) * static_cast<size_t>(img->height) * 4) std::abort();
    return 0;
}
