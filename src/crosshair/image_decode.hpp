// Decoding the preview's background pictures. Only PNG and JPEG are read, whatever a file is
// named: every other format stb_image knows is left out of the build, and what remains is
// bounded in size, memory and work before and while it is decoded.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace qm {

// Pictures larger than this are not decoded (and would not fit a texture anyway).
inline constexpr int kMaxImageSide = 16384;
inline constexpr uint64_t kMaxImagePixels = 64ull << 20;
// The largest picture file read: well above a screenshot or a camera's photo.
inline constexpr uint64_t kMaxImageFileSize = 64ull << 20;
// What one decode may hold at once, the decoded picture and its copy included: enough for an
// 8K (7680 x 4320) picture in any PNG form, 16-bit interlaced RGBA being the largest (443 MB),
// and a 64-megapixel baseline JPEG. Decodes take turns, so this is also the most that all the
// decodes in flight hold together.
inline constexpr uint64_t kMaxDecodeMemory = 512ull << 20;
// The 8x8 blocks one JPEG decode may decode over all its scans, about a second's work: the
// usual progressive colour picture at the pixel limit takes 8 to 14 million, a file that
// repeats its scans is stopped here.
inline constexpr uint64_t kMaxJpegBlocks = 16ull << 20;

struct DecodeLimits {
    uint64_t memory = kMaxDecodeMemory;
    uint64_t jpeg_blocks = kMaxJpegBlocks;
    // Once set, the decode stops with an error at its next row of work (freeing what it
    // holds), or while it waits for its turn.
    const std::atomic<bool>* cancel = nullptr;
    // Called at each of those rows before the flag is read: a seam for tests.
    std::function<void()> at_row;
};

// A decoded picture: width x height x 4 bytes of straight RGBA.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// The eight bytes every PNG file starts with.
inline constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// What the decodes of every thread hold together now and at most since the last reset (the
// decoder's own blocks, the decoded picture's copy aside), and how many wait for their turn:
// for tests and benchmarks.
struct DecodeMemory {
    uint64_t live = 0;
    uint64_t peak = 0;
    int waiting = 0;
};
DecodeMemory decode_memory();
void reset_decode_memory_peak();

// A map screenshot: the PNG embedded in the game's texture.
Result<DecodedImage> decode_png(std::string_view bytes, const DecodeLimits& limits = {});
// An image file of the user's: PNG or JPEG, as its content shows.
Result<DecodedImage> decode_png_or_jpeg(std::string_view bytes, const DecodeLimits& limits = {});

}  // namespace qm
