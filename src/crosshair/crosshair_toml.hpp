// The stored form of the crosshair record in config.toml.
#pragma once

#include <string_view>

#include "core/doc_reader.hpp"
#include "core/toml_writer.hpp"
#include "crosshair/crosshair.hpp"

namespace qm {

// Index of the field named by `key` (exact comparison) in declared order, or -1 for a key to skip.
int visit_crosshair_field(std::string_view key);
// Reads a crosshair table (or array form); absent keys keep the default crosshair's values.
bool visit_crosshair(DocReader& reader, const DocValue& value, Crosshair& out);
// The value of the `crosshair` key of the cs2 table, read through visit_crosshair.
bool deserialize_crosshair_from_toml(DocReader& reader, const DocValue& value, Crosshair& out);
// Writes the 18 key lines in declared order into the current table.
void write_crosshair_toml(TomlWriter& w, const Crosshair& c);

}  // namespace qm
