// The stored forms of scripts: reading by the settings file's record rules, and the
// config.toml tables of one script.
#pragma once

#include <string_view>

#include "core/doc_reader.hpp"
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

}  // namespace qm
