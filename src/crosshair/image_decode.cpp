#include "crosshair/image_decode.hpp"

#include <climits>

#include <fmt/format.h>
#include <stb_image.h>

namespace qm {
namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

std::string stb_reason(const char* fallback) {
    const char* r = stbi_failure_reason();
    return r ? r : fallback;
}

Result<DecodedImage> decode(std::string_view bytes) {
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return Error("image file too large");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int len = static_cast<int>(bytes.size());
    int w = 0, h = 0, comp = 0;
    // The header alone gives the size, so a picture too large is refused before its pixels exist.
    if (!stbi_info_from_memory(data, len, &w, &h, &comp))
        return Error(fmt::format("decoding image: {}", stb_reason("unknown format")));
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide ||
        static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > kMaxImagePixels)
        return Error(fmt::format("image too large ({} x {})", w, h));
    stbi_uc* px = stbi_load_from_memory(data, len, &w, &h, &comp, 4);
    if (!px) return Error(fmt::format("decoding image: {}", stb_reason("failed")));
    DecodedImage img;
    img.width = w;
    img.height = h;
    img.rgba.assign(px, px + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(px);
    return img;
}

}  // namespace

Result<DecodedImage> decode_png(std::string_view bytes) {
    if (!bytes.starts_with(kPngSignature)) return Error("decoding image: not a PNG file");
    return decode(bytes);
}

Result<DecodedImage> decode_png_or_jpeg(std::string_view bytes) { return decode(bytes); }

}  // namespace qm
