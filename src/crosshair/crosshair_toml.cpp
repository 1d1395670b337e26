#include "crosshair/crosshair_toml.hpp"

#include <array>

namespace qm {

namespace {

constexpr std::array<FieldSpec, 18> kFields = {{
    {"style"},
    {"follow_recoil"},
    {"center_dot"},
    {"t_style"},
    {"outline_mode"},
    {"color"},
    {"outline_color"},
    {"gap"},
    {"length"},
    {"thickness"},
    {"dynamic_spread_limit"},
    {"split_distance"},
    {"inner_split_alpha"},
    {"outer_split_alpha"},
    {"split_size_ratio"},
    {"screen_height"},
    {"scope_dot_scale"},
    {"scope_dot_use_crosshair_color"},
}};
constexpr RecordSpec kSpec{"struct Crosshair", "", kFields};

}  // namespace

int visit_crosshair_field(std::string_view key) {
    std::optional<size_t> i = kSpec.field_index(key);
    return i ? static_cast<int>(*i) : -1;
}

bool visit_crosshair(DocReader& r, const DocValue& v, Crosshair& out) {
    out = Crosshair{};
    return r.read_record(v, kSpec, [&](size_t i, const DocValue& f) {
        switch (i) {
        case 0: return r.read_u8(f, out.style);
        case 1: return r.read_bool(f, out.follow_recoil);
        case 2: return r.read_bool(f, out.center_dot);
        case 3: return r.read_bool(f, out.t_style);
        case 4: return r.read_u8(f, out.outline_mode);
        case 5: return r.read_bytes(f, out.color);
        case 6: return r.read_bytes(f, out.outline_color);
        case 7: return r.read_i16(f, out.gap);
        case 8: return r.read_u8(f, out.length);
        case 9: return r.read_u8(f, out.thickness);
        case 10: return r.read_u8(f, out.dynamic_spread_limit);
        case 11: return r.read_u8(f, out.split_distance);
        case 12: return r.read_f32(f, out.inner_split_alpha);
        case 13: return r.read_f32(f, out.outer_split_alpha);
        case 14: return r.read_f32(f, out.split_size_ratio);
        case 15: return r.read_u16(f, out.screen_height);
        case 16: return r.read_f32(f, out.scope_dot_scale);
        default: return r.read_bool(f, out.scope_dot_use_crosshair_color);
        }
    });
}

bool deserialize_crosshair_from_toml(DocReader& r, const DocValue& v, Crosshair& out) {
    return visit_crosshair(r, v, out);
}

void write_crosshair_toml(TomlWriter& w, const Crosshair& c) {
    w.key_int("style", c.style);
    w.key_bool("follow_recoil", c.follow_recoil);
    w.key_bool("center_dot", c.center_dot);
    w.key_bool("t_style", c.t_style);
    w.key_int("outline_mode", c.outline_mode);
    w.key_bytes("color", c.color);
    w.key_bytes("outline_color", c.outline_color);
    w.key_int("gap", c.gap);
    w.key_int("length", c.length);
    w.key_int("thickness", c.thickness);
    w.key_int("dynamic_spread_limit", c.dynamic_spread_limit);
    w.key_int("split_distance", c.split_distance);
    w.key_float("inner_split_alpha", c.inner_split_alpha);
    w.key_float("outer_split_alpha", c.outer_split_alpha);
    w.key_float("split_size_ratio", c.split_size_ratio);
    w.key_int("screen_height", c.screen_height);
    w.key_float("scope_dot_scale", c.scope_dot_scale);
    w.key_bool("scope_dot_use_crosshair_color", c.scope_dot_use_crosshair_color);
}

}  // namespace qm
