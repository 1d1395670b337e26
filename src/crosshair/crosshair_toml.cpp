/*
 * Adapts the Crosshair record to the TOML reader through its Fields table: a key's field index, or
 * -1 if absent, and a read of every field.
 */
#include "crosshair/crosshair_toml.hpp"

#include "core/toml_record.hpp"

namespace qm {

int visit_crosshair_field(std::string_view key) {
    std::optional<size_t> i = record_spec<Crosshair>().field_index(key);
    return i ? static_cast<int>(*i) : -1;
}

bool visit_crosshair(DocReader& r, const DocValue& v, Crosshair& out) { return read_fields(r, v, out); }

bool deserialize_crosshair_from_toml(DocReader& r, const DocValue& v, Crosshair& out) {
    return visit_crosshair(r, v, out);
}

}  // namespace qm
