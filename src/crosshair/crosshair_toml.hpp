// The crosshair record read from config.toml by its field list.
#pragma once

#include <string_view>

#include "core/doc_reader.hpp"
#include "crosshair/crosshair.hpp"

namespace qm {

// Index of the field named by `key` (exact comparison) in declared order, or -1 for a key to skip.
int visit_crosshair_field(std::string_view key);
// Reads a crosshair table (or array form); absent keys keep the default crosshair's values.
bool visit_crosshair(DocReader& reader, const DocValue& value, Crosshair& out);
// The value of the `crosshair` key of the cs2 table, read through visit_crosshair.
bool deserialize_crosshair_from_toml(DocReader& reader, const DocValue& value, Crosshair& out);

}  // namespace qm
