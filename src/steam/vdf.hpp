// KeyValues text, the format of Steam's .vdf files and the game's .vcfg files: a tree
// of ordered key/value entries. Duplicate keys stay; lookups take the first entry whose
// key equals the wanted one ignoring ASCII case.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm {

struct VdfEntry;

struct VdfObject {
    std::vector<VdfEntry> entries;

    bool operator==(const VdfObject&) const;
};

// Either text (`Str`) or a nested object (`Object`).
struct VdfValue {
    std::variant<std::string, VdfObject> v;

    VdfValue();
    VdfValue(std::string s);
    VdfValue(VdfObject o);

    bool is_str() const { return v.index() == 0; }
    bool is_object() const { return v.index() == 1; }
    const std::string* str() const { return std::get_if<std::string>(&v); }
    std::string* str() { return std::get_if<std::string>(&v); }
    const VdfObject* object() const { return std::get_if<VdfObject>(&v); }
    VdfObject* object() { return std::get_if<VdfObject>(&v); }

    bool operator==(const VdfValue&) const = default;
};

struct VdfEntry {
    std::string key;
    VdfValue value;

    bool operator==(const VdfEntry&) const = default;
};

// Defined once VdfEntry is complete: the variant's members need VdfObject's destructor.
inline VdfValue::VdfValue() = default;
inline VdfValue::VdfValue(std::string s) : v(std::move(s)) {}
inline VdfValue::VdfValue(VdfObject o) : v(std::move(o)) {}
inline bool VdfObject::operator==(const VdfObject& o) const { return entries == o.entries; }

// Objects nested deeper than this fail the parse: a hostile file must not exhaust the stack
// of the code that walks, copies or frees the tree.
inline constexpr size_t kVdfMaxDepth = 512;

// The whole text to its top-level entries; none when the text is not well formed
// (a missing or stray brace, a key without a value, nesting beyond kVdfMaxDepth).
std::optional<VdfObject> parse_vdf(std::string_view text);

// The game's layout: tab indentation, two tabs between key and value, line feeds.
std::string vdf_to_string(const VdfObject& obj);
void write_vdf(const VdfObject& obj, size_t depth, std::string& out);

const VdfValue* get(const VdfObject& obj, std::string_view key);
const VdfObject* get_object(const VdfObject& obj, std::string_view key);
const std::string* get_str(const VdfObject& obj, std::string_view key);

// The object of the first entry with the key; text held there is replaced by an empty
// object, and a missing entry is appended.
VdfObject& get_or_create_object(VdfObject& obj, std::string_view key);
// Sets the first entry with the key to the text (whatever it held), else appends one.
void set_str(VdfObject& obj, std::string_view key, std::string text);

}  // namespace qm
