// An image file chosen as the preview background ("Image…" or one of the user's screenshots):
// any bytes decode to exactly width x height RGBA pixels within the size limits, or fail.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "crosshair/image_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The program's memory limit, and an eighth of its JPEG work limit: the same paths, and a
    // file repeating its scans is stopped well within the run's time limit per input under the
    // sanitizers (which slow the decoder about ten times).
    qm::DecodeLimits limits;
    limits.jpeg_blocks = qm::kMaxJpegBlocks / 8;
    auto img = qm::decode_png_or_jpeg(std::string_view(reinterpret_cast<const char*>(data), size), limits);
    if (img && (img->width <= 0 || img->height <= 0 || img->width > qm::kMaxImageSide ||
                img->height > qm::kMaxImageSide ||
                img->rgba.size() != static_cast<size_t>(img->width) * static_cast<size_t>(img->height) * 4))
        std::abort();
    return 0;
}
