#include "crosshair/image_decode.hpp"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include <fmt/format.h>
#include <stb_image.h>

#include "crosshair/decode_budget.hpp"

namespace qm {
namespace {

// Deflate writes at most 258 bytes for two bits, so compressed data expands at most 1032-fold.
constexpr uint64_t kMaxDeflateRatio = 1032;
// A JPEG codes every block with at least one bit.
constexpr uint64_t kMinJpegBlocksPerByte = 8;

std::string stb_reason(const char* fallback) {
    const char* r = stbi_failure_reason();
    return r ? r : fallback;
}

uint32_t be32(std::string_view bytes, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Every chunk up to IEND lies within the file. stb sizes its buffer for the image data by the
// lengths the chunks claim before it reads them, so a few bytes claiming a gigabyte would
// otherwise cost a gigabyte on their way to "out of data".
Status check_png_chunks(std::string_view bytes) {
    size_t at = kPngSignature.size();
    while (bytes.size() - at >= 8) {
        const uint64_t length = be32(bytes, at);
        if (length + 12 > bytes.size() - at) return Error("decoding image: a PNG chunk runs past the end of the file");
        if (bytes.substr(at + 4, 4) == "IEND") break;
        at += static_cast<size_t>(length) + 12;
    }
    return {};
}

// Whether the file is long enough to hold the picture its header declares. The decoder sizes
// its buffers by the header, so a short file declaring a large picture would otherwise cost
// hundreds of megabytes before failing.
bool long_enough(std::string_view bytes, bool png, int w, int h) {
    const uint64_t size = bytes.size();
    if (!png) {
        const uint64_t blocks = (static_cast<uint64_t>(w) + 7) / 8 * ((static_cast<uint64_t>(h) + 7) / 8);
        return blocks <= kMinJpegBlocksPerByte * size;
    }
    // The decoder has read the header: IHDR is the first chunk, or the second behind Apple's CgBI.
    size_t at = kPngSignature.size();
    auto room = [&] { return at <= bytes.size() && bytes.size() - at >= 8 + 13; };
    while (room() && bytes.substr(at + 4, 4) != "IHDR") at += be32(bytes, at) + size_t{12};
    if (!room()) return false;
    const uint64_t depth = static_cast<unsigned char>(bytes[at + 16]);
    uint64_t channels = 1;
    switch (static_cast<unsigned char>(bytes[at + 17])) {
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: break;
    }
    const uint64_t row = 1 + (static_cast<uint64_t>(w) * channels * depth + 7) / 8;
    return row * static_cast<uint64_t>(h) <= kMaxDeflateRatio * size;
}

// Decodes take turns, one holding memory at a time, so that those in flight never hold more
// than one budget together. A decode replaced meanwhile stops at its next row and gives its
// turn up; one cancelled while it waits leaves without taking it.
class DecodeTurns {
public:
    bool take(const std::atomic<bool>* cancel) {
        auto cancelled = [cancel] { return cancel && cancel->load(); };
        std::unique_lock lock(mutex_);
        ++waiting_;
        // Nothing signals the flag: look at it now and then.
        while (busy_ && !cancelled()) changed_.wait_for(lock, std::chrono::milliseconds(20));
        --waiting_;
        if (cancelled()) return false;
        busy_ = true;
        return true;
    }
    void give() {
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        changed_.notify_all();
    }
    int waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool busy_ = false;
    int waiting_ = 0;
};

// Never destroyed: a job thread may still be leaving it when the process ends.
DecodeTurns& turns() {
    static DecodeTurns* t = new DecodeTurns;
    return *t;
}

class Turn {
public:
    explicit Turn(const std::atomic<bool>* cancel) : held_(turns().take(cancel)) {}
    ~Turn() {
        if (held_) turns().give();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    bool held() const { return held_; }

private:
    bool held_;
};

Result<DecodedImage> decode(std::string_view bytes, const DecodeLimits& limits) {
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return Error("image file too large");
    const bool png = bytes.starts_with(kPngSignature);
    if (png) QM_TRY_VOID(check_png_chunks(bytes));
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int len = static_cast<int>(bytes.size());
    int w = 0, h = 0, comp = 0;
    // The header alone gives the size, so a picture too large is refused before its pixels exist.
    if (!stbi_info_from_memory(data, len, &w, &h, &comp))
        return Error(fmt::format("decoding image: {}", stb_reason("unknown format")));
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide ||
        static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > kMaxImagePixels)
        return Error(fmt::format("image too large ({} x {})", w, h));
    if (!long_enough(bytes, png, w, h))
        return Error(fmt::format("decoding image: the file is too short for a {} x {} picture", w, h));

    const Turn turn(limits.cancel);
    if (!turn.held()) return Error("decoding image: cancelled");
    DecodeSpending spending;
    spending.memory_limit = limits.memory;
    spending.blocks_limit = limits.jpeg_blocks;
    spending.cancel = limits.cancel;
    spending.at_row = &limits.at_row;
    const ActiveDecodeSpending active(spending);
    stbi_uc* px = stbi_load_from_memory(data, len, &w, &h, &comp, 4);
    const size_t out = px ? static_cast<size_t>(w) * static_cast<size_t>(h) * 4 : 0;
    // The copy below is held together with the decoder's own picture.
    if (px && out > spending.memory_limit - spending.live) {
        spending.over_memory = true;
        stbi_image_free(px);
        px = nullptr;
    }
    if (!px) {
        if (spending.cancelled()) return Error("decoding image: cancelled");
        if (spending.over_memory) {
            const uint64_t limit = spending.memory_limit;
            return Error(fmt::format("decoding image: needs more than {} of memory",
                                     limit >= (1u << 20) ? fmt::format("{} MB", limit >> 20) : fmt::format("{} bytes", limit)));
        }
        if (spending.over_blocks) return Error("decoding image: too many scans");
        return Error(fmt::format("decoding image: {}", stb_reason("failed")));
    }
    DecodedImage img;
    img.width = w;
    img.height = h;
    img.rgba.assign(px, px + out);
    stbi_image_free(px);
    return img;
}

}  // namespace

DecodeMemory decode_memory() { return {decoders_live_bytes(), decoders_peak_bytes(), turns().waiting()}; }

void reset_decode_memory_peak() { reset_decoders_peak_bytes(); }

Result<DecodedImage> decode_png(std::string_view bytes, const DecodeLimits& limits) {
    if (!bytes.starts_with(kPngSignature)) return Error("decoding image: not a PNG file");
    return decode(bytes, limits);
}

Result<DecodedImage> decode_png_or_jpeg(std::string_view bytes, const DecodeLimits& limits) {
    return decode(bytes, limits);
}

}  // namespace qm
