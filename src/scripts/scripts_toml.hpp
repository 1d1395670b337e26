// The stored forms of scripts: reading by the settings file's record rules, and the
// config.toml tables of one script.
#pragma once

#include <string_view>

#include "core/doc_reader.hpp"
#include "core/toml_record.hpp"
#include "core/toml_writer.hpp"
#include "scripts/scripts.hpp"

namespace qm {

// Index of a script member ("name", "kind", "key"), or -1 for a member to skip.
int visit_script_field(std::string_view key);
// Reads one script from a table (or its array form [name, kind, key]).
bool visit_script(DocReader& reader, const DocValue& value, Script& out);
// One element of the cs2 table's `scripts` array, read through visit_script.
bool deserialize_script_from_toml(DocReader& reader, const DocValue& value, Script& out);
// Reads a script's kind: the tag under "type", then the variant's fields, all required.
bool deserialize_script_kind(DocReader& reader, const DocValue& value, ScriptKind& out);
// Writes "[[<path>]]" with `name`, `kind` and `key` in that order: the kind as its own
// "[<path>.kind]" table when there is no key, else as dotted "kind." keys before `key`.
void write_script_toml(TomlWriter& w, const Script& s, std::string_view path);

// A script's stored form is its own (a tagged kind), not a field list: a record holding
// scripts reads and writes them through these.
template <>
struct TomlCodec<Script> {
    static bool read(DocReader& r, const DocValue& v, Script& out) { return deserialize_script_from_toml(r, v, out); }
    static void write_table(TomlWriter& w, const Script& s, std::string_view path) { write_script_toml(w, s, path); }
};

}  // namespace qm
