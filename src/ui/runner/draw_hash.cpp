/*
 * Reduces a frame's ImGui draw data to one 64-bit value by feeding it, in a fixed order, through a
 * single mixing accumulator. The order is the display position, size and framebuffer scale, then
 * each draw list's vertex and index bytes, then each of that list's commands' clip rectangle,
 * texture, offsets, element count and callback. Equal draw data always gives an equal value, and
 * the order of lists and commands changes it.
 */
#include "ui/runner/draw_hash.hpp"

#include <imgui.h>

#include <cstring>

namespace qm {

namespace {

struct Hasher {
    uint64_t h = 0x243f6a8885a308d3ull;
    // Each input is xored in, multiplied by an odd constant, then its high bits are folded down by
    // the shift.
    void word(uint64_t w) {
        h ^= w;
        h *= 0x9e3779b97f4a7c15ull;
        h ^= h >> 29;
    }
    // Whole 8-byte words are copied out with memcpy, so the buffer needs no alignment. The
    // zero-padded remainder is mixed with the length in its top byte. For n = 11, bytes 0 to 7
    // form one word, and bytes 8 to 10 are xored with 11 << 56.
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, b + i, 8);
            word(w);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, b + i, n - i);
        word(tail ^ (static_cast<uint64_t>(n) << 56));
    }
    // Hashes the float's bit pattern, so 0.0 and -0.0 give different values.
    void f(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        word(u);
    }
};

}  // namespace

uint64_t draw_data_hash(const ImDrawData& d) {
    Hasher hs;
    hs.f(d.DisplayPos.x);
    hs.f(d.DisplayPos.y);
    hs.f(d.DisplaySize.x);
    hs.f(d.DisplaySize.y);
    hs.f(d.FramebufferScale.x);
    hs.f(d.FramebufferScale.y);
    // The list count goes in first, so the boundaries between lists count and not only the bytes.
    hs.word(static_cast<uint64_t>(d.CmdListsCount));
    for (int n = 0; n < d.CmdListsCount; ++n) {
        const ImDrawList* l = d.CmdLists[n];
        hs.bytes(l->VtxBuffer.Data, sizeof(ImDrawVert) * static_cast<size_t>(l->VtxBuffer.Size));
        hs.bytes(l->IdxBuffer.Data, sizeof(ImDrawIdx) * static_cast<size_t>(l->IdxBuffer.Size));
        for (const ImDrawCmd& c : l->CmdBuffer) {
            hs.f(c.ClipRect.x);
            hs.f(c.ClipRect.y);
            hs.f(c.ClipRect.z);
            hs.f(c.ClipRect.w);
            hs.word(reinterpret_cast<uintptr_t>(c.TextureId));
            hs.word(c.VtxOffset);
            hs.word(c.IdxOffset);
            hs.word(c.ElemCount);
            hs.word(reinterpret_cast<uintptr_t>(c.UserCallback));
        }
    }
    return hs.h;
}

}  // namespace qm
