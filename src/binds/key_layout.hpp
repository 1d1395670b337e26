// The keys of the binds picture: a full-size keyboard and a mouse beside it, in key units
// (one unit is the width of an ordinary key), and the texts a key cap shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct KeyCap {
    std::string_view key;    // canonical key name
    std::string_view label;  // written on the cap
    float x = 0.0f, y = 0.0f;  // top-left corner
    float w = 1.0f, h = 1.0f;
};

// The whole picture: keyboard from x 0 to 22.5, the mouse block from x 23.4, 4.2 wide.
inline constexpr float kPictureHeightUnits = 6.25f;
// One float step below 27.6, so that a width of exactly 27.6 units gives the whole unit.
inline constexpr float kPictureWidthUnits = 27.599998f;
inline constexpr float kMouseOriginX = 23.4f;
inline constexpr float kMouseOriginY = 1.25f;
inline constexpr float kMouseBlockWidth = 4.2f;
inline constexpr float kMouseBlockHeight = 4.15f;

// 103 caps: rows 1 to 3, KP_PLUS, rows 4 and 5, KP_ENTER, row 6.
std::vector<KeyCap> build_keyboard_layout();
// 7 caps, relative to the mouse block's origin.
std::vector<KeyCap> build_mouse_layout();

// Whether `key` is the name of a cap of the picture, keyboard or mouse: the keys a bind or a
// script can be put on.
bool is_layout_key(std::string_view key);

// Pixels per key unit for the available width.
float key_grid_unit(float available_width);

// The short form of a command shown on a cap `cell_width` px wide: "$ak47+2" for a buy
// chain, a double quote and the text for chat, the command without "+" and "qm_" prefixes;
// cut with "…" to what fits.
std::string key_preview_text(std::string_view command, float cell_width);

// Whether a cap stays lit for the search text (already trimmed): its command contains the
// text in any letter case, or its label equals it ignoring ASCII case.
bool key_cap_matches(const std::optional<std::string_view>& command, std::string_view label, std::string_view search);

}  // namespace qm
