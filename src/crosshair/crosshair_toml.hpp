// The crosshair record's field list: its stored form in config.toml and its comparison.
#pragma once

#include <string_view>
#include <tuple>

#include "core/doc_reader.hpp"
#include "core/record_fields.hpp"
#include "crosshair/crosshair.hpp"

namespace qm {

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

// Index of the field named by `key` (exact comparison) in declared order, or -1 for a key to skip.
int visit_crosshair_field(std::string_view key);
// Reads a crosshair table (or array form); absent keys keep the default crosshair's values.
bool visit_crosshair(DocReader& reader, const DocValue& value, Crosshair& out);
// The value of the `crosshair` key of the cs2 table, read through visit_crosshair.
bool deserialize_crosshair_from_toml(DocReader& reader, const DocValue& value, Crosshair& out);

}  // namespace qm
