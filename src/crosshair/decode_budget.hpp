// What one picture decode may spend, kept by the decoder's own allocation, scan and row hooks:
// the memory it holds at once, the 8x8 blocks it decodes over all of a JPEG's scans, and a
// flag that stops it at its next row. Only stb_image_impl.cpp and image_decode.cpp use this.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace qm {

struct DecodeSpending {
    uint64_t memory_limit = 0;
    uint64_t blocks_limit = 0;
    const std::atomic<bool>* cancel = nullptr;
    const std::function<void()>* at_row = nullptr;

    uint64_t live = 0;  // bytes the decoder holds now
    uint64_t blocks = 0;
    bool over_memory = false;
    bool over_blocks = false;

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

// Makes `s` the calling thread's spending while it lives; decodes outside one spend freely.
class ActiveDecodeSpending {
public:
    explicit ActiveDecodeSpending(DecodeSpending& s);
    ~ActiveDecodeSpending();
    ActiveDecodeSpending(const ActiveDecodeSpending&) = delete;
    ActiveDecodeSpending& operator=(const ActiveDecodeSpending&) = delete;

private:
    DecodeSpending* outer_;
};

// The decoder's allocator: none when the spending would pass its limit or was cancelled.
void* decode_malloc(size_t size);
void* decode_realloc(void* p, size_t size);
void decode_free(void* p);
// Called before each JPEG scan with the blocks it decodes; false stops the decode.
bool decode_scan(uint64_t blocks);
// Called about once per row of the decoder's work; false (cancelled) stops the decode.
bool decode_row();
// The bytes the decoder's allocator holds for every thread together, and their most since the
// last reset.
uint64_t decoders_live_bytes();
uint64_t decoders_peak_bytes();
void reset_decoders_peak_bytes();

}  // namespace qm
