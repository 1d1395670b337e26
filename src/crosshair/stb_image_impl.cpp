// The one translation unit that compiles stb_image: PNG and JPEG only, from memory only.
// The header is the system's, patched at configure time (cmake/patches/stb_image-*.patch):
// hostile JPEG Huffman tables and codes are refused instead of reading or writing past the
// decoder's tables, every JPEG scan is charged to the decode's work limit, 16-bit PNG rows
// are kept at 8 bits as they are unfiltered, and the decode asks at every row whether to go
// on. The other
// formats' loaders (PNM's 16-bit path, PSD, GIF, HDR, TGA ...) are not compiled at all. This
// file is built with -fwrapv: the decoder's coefficient sums on hostile input wrap to
// meaningless pixels, never to undefined behaviour.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "crosshair/decode_budget.hpp"
#include "crosshair/image_decode.hpp"

namespace qm {
namespace {

thread_local DecodeSpending* t_spending = nullptr;
// Every thread's decoder together.
std::atomic<uint64_t> g_live{0};
std::atomic<uint64_t> g_peak{0};

// Each block carries its size in front, so that a free or a resize knows what it returns.
constexpr size_t kHeader = 16;

bool may_hold(DecodeSpending* s, uint64_t more) {
    if (!s) return true;
    if (s->cancelled()) return false;
    if (more > s->memory_limit - s->live) {
        s->over_memory = true;
        return false;
    }
    return true;
}

void note_held(DecodeSpending* s, uint64_t before, uint64_t after) {
    if (after >= before) {
        const uint64_t now = g_live.fetch_add(after - before) + (after - before);
        uint64_t peak = g_peak.load();
        while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
        }
    } else {
        g_live.fetch_sub(before - after);
    }
    if (!s) return;
    s->live = s->live - before + after;
}

}  // namespace

ActiveDecodeSpending::ActiveDecodeSpending(DecodeSpending& s) : outer_(t_spending) { t_spending = &s; }
ActiveDecodeSpending::~ActiveDecodeSpending() { t_spending = outer_; }

void* decode_malloc(size_t size) {
    DecodeSpending* s = t_spending;
    if (size > SIZE_MAX - kHeader || !may_hold(s, size)) return nullptr;
    auto* base = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!base) return nullptr;
    std::memcpy(base, &size, sizeof size);
    note_held(s, 0, size);
    return base + kHeader;
}

void* decode_realloc(void* p, size_t size) {
    if (!p) return decode_malloc(size);
    DecodeSpending* s = t_spending;
    unsigned char* base = static_cast<unsigned char*>(p) - kHeader;
    size_t old = 0;
    std::memcpy(&old, base, sizeof old);
    if (size > SIZE_MAX - kHeader || (size > old && !may_hold(s, size - old))) return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(base, size + kHeader));
    if (!grown) return nullptr;
    std::memcpy(grown, &size, sizeof size);
    note_held(s, old, size);
    return grown + kHeader;
}

void decode_free(void* p) {
    if (!p) return;
    unsigned char* base = static_cast<unsigned char*>(p) - kHeader;
    size_t size = 0;
    std::memcpy(&size, base, sizeof size);
    g_live.fetch_sub(size);
    // A block made outside this decode (none are handed in) would not be on its books.
    if (DecodeSpending* s = t_spending; s && s->live >= size) s->live -= size;
    std::free(base);
}

bool decode_scan(uint64_t blocks) {
    DecodeSpending* s = t_spending;
    if (!s) return true;
    if (s->cancelled()) return false;
    if (blocks > s->blocks_limit - s->blocks) {
        s->over_blocks = true;
        return false;
    }
    s->blocks += blocks;
    return true;
}

bool decode_row() {
    DecodeSpending* s = t_spending;
    if (!s) return true;
    if (s->at_row && *s->at_row) (*s->at_row)();
    return !s->cancelled();
}

uint64_t decoders_live_bytes() { return g_live.load(); }
uint64_t decoders_peak_bytes() { return g_peak.load(); }
void reset_decoders_peak_bytes() { g_peak.store(g_live.load()); }

}  // namespace qm

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MALLOC(size) qm::decode_malloc(size)
#define STBI_REALLOC(p, size) qm::decode_realloc(p, size)
#define STBI_FREE(p) qm::decode_free(p)
#define QM_STBI_SCAN(blocks) qm::decode_scan(blocks)
#define QM_STBI_ROW() qm::decode_row()
#define STBI_MAX_DIMENSIONS qm::kMaxImageSide
#include <stb_image_checked.h>
