// The crosshair record shared by the settings, the editor, the preview and share codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/record_fields.hpp"
#include "steam/game_types.hpp"

namespace qm {

using Rgba = std::array<uint8_t, 4>;  // R, G, B, A; alpha not premultiplied

struct Crosshair {
    uint8_t style = 4;
    bool follow_recoil = false;
    bool center_dot = false;
    bool t_style = false;
    uint8_t outline_mode = 1;
    Rgba color{0, 255, 0, 255};
    Rgba outline_color{0, 0, 0, 255};
    int16_t gap = 4;
    uint8_t length = 7;
    uint8_t thickness = 1;
    uint8_t dynamic_spread_limit = 255;
    uint8_t split_distance = 3;
    float inner_split_alpha = 1.0f;
    float outer_split_alpha = 0.3f;
    float split_size_ratio = 0.0f;
    uint16_t screen_height = 1080;
    float scope_dot_scale = 1.0f;
    bool scope_dot_use_crosshair_color = false;
};

// Its stored form in config.toml, and its comparison: floats compare as numbers, except that
// NaN equals NaN (a NaN read from the settings file must not look like a change on every
// comparison).
template <>
struct Fields<Crosshair> {
    static constexpr std::string_view name = "Crosshair";
    static constexpr std::tuple list{
        field("style", &Crosshair::style),
        field("follow_recoil", &Crosshair::follow_recoil),
        field("center_dot", &Crosshair::center_dot),
        field("t_style", &Crosshair::t_style),
        field("outline_mode", &Crosshair::outline_mode),
        field("color", &Crosshair::color),
        field("outline_color", &Crosshair::outline_color),
        field("gap", &Crosshair::gap),
        field("length", &Crosshair::length),
        field("thickness", &Crosshair::thickness),
        field("dynamic_spread_limit", &Crosshair::dynamic_spread_limit),
        field("split_distance", &Crosshair::split_distance),
        field("inner_split_alpha", &Crosshair::inner_split_alpha),
        field("outer_split_alpha", &Crosshair::outer_split_alpha),
        field("split_size_ratio", &Crosshair::split_size_ratio),
        field("screen_height", &Crosshair::screen_height),
        field("scope_dot_scale", &Crosshair::scope_dot_scale),
        field("scope_dot_use_crosshair_color", &Crosshair::scope_dot_use_crosshair_color),
    };
};

// Display names of the styles 0 to 9.
inline constexpr std::array<std::string_view, 10> kCrosshairStyleLabels{
    "Dynamic cross", "Dynamic circle", "Dynamic cross (legacy)", "Static circle", "Static cross",
    "Static cross (shot feedback)", "Dot only", "Dynamic quad", "Static square", "Static quad",
};
// The label of a style; empty for a value above 9 (the record itself accepts any byte).
std::string_view crosshair_style_label(uint8_t style);
// Styles 0, 1, 2, 5 and 7 open up when firing and have "Dynamic" settings.
bool is_dynamic_style(uint8_t style);

// Display names of `outline_mode` 0 to 2.
inline constexpr std::array<std::string_view, 3> kOutlineModeLabels{"Off", "Full", "Half"};

// The 24 crosshair convars in their fixed order. `bool_words` writes the four booleans as
// "true"/"false" (the account's convars file) instead of "1"/"0" (cfg text, console).
std::vector<ConvarPair> crosshair_to_convars(const Crosshair& c, bool bool_words);

// Reads a crosshair from convars (names in lower case), starting from the default.
// Missing or unparsable values keep the default; style, outline mode and thickness are
// limited to 9, 2 and 32. Never fails.
Crosshair crosshair_from_convars(const ConvarMap& convars);

// "name value" lines joined by "\n", no newline after the last.
std::string crosshair_cfg_text(const Crosshair& c);

// The commands joined with ";" into lines of at most `max_line_len` bytes (a single longer
// command stands alone), for pasting into the console by hand.
std::vector<std::string> crosshair_console_lines(const Crosshair& c, size_t max_line_len);

// Adds the crosshair convar pairs of pasted text segments (already cut at line feeds and
// ";") to `out`; a later pair of the same name replaces an earlier one.
void collect_crosshair_convars(ConvarMap& out, std::span<const std::string_view> segments);

// A crosshair from pasted cfg or console text; none when the text sets no crosshair convar.
std::optional<Crosshair> parse_crosshair_commands(std::string_view text);

// A float as written into a convar: two decimals, trailing zeros and point removed.
std::string format_convar_number(float v);

struct CrosshairPreset {
    std::string_view name;
    Crosshair crosshair;
};
// The built-in crosshairs of the library card, in display order.
std::span<const CrosshairPreset> crosshair_presets();

}  // namespace qm
