// The stored forms of scripts: reading by the settings file's record rules, and the
// config.toml tables of one script.
#pragma once

#include <string_view>

#include "core/doc_reader.hpp"
#include "core/toml_record.hpp"
#include "core/toml_writer.hpp"
#include "scripts/scripts.hpp"

namespace qm {

// Reads a script's kind: the tag under "type", then the variant's fields, all required.
bool deserialize_script_kind(DocReader& reader, const DocValue& value, ScriptKind& out);
// Writes "[[<path>]]" with `name`, `kind` and `key` in that order: the kind as its own
// "[<path>.kind]" table when there is no key, else as dotted "kind." keys before `key`.
void write_script_toml(TomlWriter& w, const Script& s, std::string_view path);

// A script is read by its field list (the kind through its tag); its config.toml tables are
// its own, since `key` must stay after the kind.
template <>
struct TomlCodec<ScriptKind> {
    static bool read(DocReader& r, const DocValue& v, ScriptKind& out) { return deserialize_script_kind(r, v, out); }
};
template <>
struct TomlCodec<Script> {
    static bool read(DocReader& r, const DocValue& v, Script& out) { return read_fields(r, v, out); }
    static void write_table(TomlWriter& w, const Script& s, std::string_view path) { write_script_toml(w, s, path); }
};

}  // namespace qm
