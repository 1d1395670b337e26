#include "crosshair/image_decode.hpp"

#include <climits>
#include <cstdint>

#include <fmt/format.h>
#include <stb_image.h>

namespace qm {
namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

std::string stb_reason(const char* fallback) {
    const char* r = stbi_failure_reason();
    return r ? r : fallback;
}

// Every chunk up to IEND lies within the file. stb sizes its buffer for the image data by the
// lengths the chunks claim before it reads them, so a few bytes claiming a gigabyte would
// otherwise cost a gigabyte on their way to "out of data".
Status check_png_chunks(std::string_view bytes) {
    size_t at = kPngSignature.size();
    while (bytes.size() - at >= 8) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        const uint64_t length = uint64_t{p[0]} << 24 | uint64_t{p[1]} << 16 | uint64_t{p[2]} << 8 | p[3];
        if (length + 12 > bytes.size() - at) return Error("decoding image: a PNG chunk runs past the end of the file");
        if (bytes.substr(at + 4, 4) == "IEND") break;
        at += static_cast<size_t>(length) + 12;
    }
    return {};
}

Result<DecodedImage> decode(std::string_view bytes) {
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return Error("image file too large");
    if (bytes.starts_with(kPngSignature)) QM_TRY_VOID(check_png_chunks(bytes));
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
