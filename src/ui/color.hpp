// Colours of the painted interface and the accent cell every painted widget reads.
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>

namespace qm::ui {

using Rgb = std::array<uint8_t, 3>;

inline constexpr Rgb kDefaultAccent{149, 184, 6};

// 0xRRGGBB, opaque.
constexpr ImU32 rgb(uint32_t hex) {
    return IM_COL32((hex >> 16) & 0xff, (hex >> 8) & 0xff, hex & 0xff, 0xff);
}
constexpr ImU32 rgb(Rgb c) { return IM_COL32(c[0], c[1], c[2], 0xff); }
constexpr Rgb rgb_of(ImU32 c) {
    return {static_cast<uint8_t>(c & 0xff), static_cast<uint8_t>((c >> 8) & 0xff), static_cast<uint8_t>((c >> 16) & 0xff)};
}

// Every colour channel times `factor`, clamped to 0..255 and truncated; alpha kept.
ImU32 scale_rgb(ImU32 c, float factor);

// The colour with a straight (not premultiplied) alpha: what the renderer blends.
constexpr ImU32 with_alpha(ImU32 c, uint8_t alpha) { return (c & 0x00ffffffu) | (static_cast<ImU32>(alpha) << 24); }

// The current accent (opaque). Per thread; a thread that never set it sees the default.
ImU32 accent_color();
void set_accent_color(Rgb c);

// Fixed colours of the look.
namespace col {
inline constexpr ImU32 kLabel = rgb(0xcdcdcd);
inline constexpr ImU32 kHovered = rgb(0xf0f0f0);
inline constexpr ImU32 kHint = rgb(0x828282);
inline constexpr ImU32 kError = rgb(0xe65050);
inline constexpr ImU32 kBlack = rgb(0x000000);
inline constexpr ImU32 kCardFill = rgb(0x171717);
inline constexpr ImU32 kCardStroke = rgb(0x2c2c2c);
inline constexpr ImU32 kPanel = rgb(0x0c0c0c);
inline constexpr ImU32 kWindow = rgb(0x131313);
inline constexpr ImU32 kRunning = rgb(0x8cd25a);
}  // namespace col

}  // namespace qm::ui
