/*
 * Holds the static weapon catalogue and the built-in templates, and converts script lists between
 * the in-memory variant form, config.toml tables and JSON. Both readers work on one DocValue tree:
 * JSON is first copied into it under a depth limit, then read by the same field lists that drive
 * the TOML reader. A kind is read by finding its tag, building an empty alternative at that
 * variant index with make_kind, and then filling that alternative's fields. The writers walk the
 * same field lists, so field order follows the Fields declarations.
 */
#include "scripts/scripts.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json_depth.hpp"
#include "core/text.hpp"
#include "scripts/scripts_toml.hpp"

namespace qm {

namespace {

// Category indexes in the order of kCategoryNames, so Pistols is 0 and Grenades is 5.
enum : uint8_t { Pistols, Smgs, Heavy, Rifles, Gear, Grenades };
// Side values stored in WeaponInfo::side: Both 0, TOnly 1, CtOnly 2, as weapon_side_name reads
// them.
enum : uint8_t { Both, TOnly, CtOnly };

// Row order is the catalogue order handed out by weapon_catalogue, and find_weapon returns the
// first row whose id matches.
constexpr std::array<WeaponInfo, 43> kCatalogue = {{
    {"glock", "Glock-18", 200, Pistols, TOnly},
    {"hkp2000", "P2000 / USP-S", 200, Pistols, CtOnly},
    {"elite", "Dual Berettas", 300, Pistols, Both},
    {"p250", "P250", 300, Pistols, Both},
    {"tec9", "Tec-9", 500, Pistols, TOnly},
    {"fiveseven", "Five-SeveN", 500, Pistols, CtOnly},
    {"cz75a", "CZ75-Auto", 500, Pistols, Both},
    {"deagle", "Desert Eagle", 700, Pistols, Both},
    {"revolver", "R8 Revolver", 600, Pistols, Both},
    {"mac10", "MAC-10", 1050, Smgs, TOnly},
    {"mp9", "MP9", 1250, Smgs, CtOnly},
    {"mp7", "MP7", 1500, Smgs, Both},
    {"mp5sd", "MP5-SD", 1500, Smgs, Both},
    {"ump45", "UMP-45", 1200, Smgs, Both},
    {"bizon", "PP-Bizon", 1400, Smgs, Both},
    {"p90", "P90", 2350, Smgs, Both},
    {"nova", "Nova", 1050, Heavy, Both},
    {"xm1014", "XM1014", 2000, Heavy, Both},
    {"sawedoff", "Sawed-Off", 1100, Heavy, TOnly},
    {"mag7", "MAG-7", 1300, Heavy, CtOnly},
    {"negev", "Negev", 1700, Heavy, Both},
    {"m249", "M249", 5200, Heavy, Both},
    {"galilar", "Galil AR", 1800, Rifles, TOnly},
    {"famas", "FAMAS", 2050, Rifles, CtOnly},
    {"ak47", "AK-47", 2700, Rifles, TOnly},
    {"m4a1", "M4A4", 2900, Rifles, CtOnly},
    {"m4a1_silencer", "M4A1-S", 2900, Rifles, CtOnly},
    {"ssg08", "SSG 08", 1700, Rifles, Both},
    {"sg556", "SG 553", 3000, Rifles, TOnly},
    {"aug", "AUG", 3300, Rifles, CtOnly},
    {"awp", "AWP", 4750, Rifles, Both},
    {"g3sg1", "G3SG1", 5000, Rifles, TOnly},
    {"scar20", "SCAR-20", 5000, Rifles, CtOnly},
    {"vest", "Kevlar", 650, Gear, Both},
    {"vesthelm", "Kevlar + Helmet", 1000, Gear, Both},
    {"defuser", "Defuse kit", 400, Gear, CtOnly},
    {"taser", "Zeus x27", 200, Gear, Both},
    {"flashbang", "Flashbang", 200, Grenades, Both},
    {"smokegrenade", "Smoke", 300, Grenades, Both},
    {"hegrenade", "HE grenade", 300, Grenades, Both},
    {"molotov", "Molotov", 400, Grenades, TOnly},
    {"incgrenade", "Incendiary", 500, Grenades, CtOnly},
    {"decoy", "Decoy", 50, Grenades, Both},
}};

// Indexed by WeaponInfo::category, so its order must match the category enum above.
constexpr std::array<std::string_view, 6> kCategoryNames = {"Pistols", "SMGs", "Heavy", "Rifles", "Gear", "Grenades"};

}  // namespace

std::vector<Script> build_script_templates() {
    std::vector<Script> t;
    // The reserve matches the eight templates pushed below.
    t.reserve(8);
    // Every template is built with std::nullopt as its key, so none is on a key.
    t.push_back({"Rifle full buy",
                 BuyScript{{"ak47", "m4a1_silencer", "m4a1", "vesthelm", "defuser", "smokegrenade", "flashbang",
                            "hegrenade", "molotov", "incgrenade"}},
                 std::nullopt});
    t.push_back({"AWP buy", BuyScript{{"awp", "vesthelm", "defuser", "flashbang", "smokegrenade"}}, std::nullopt});
    t.push_back({"Eco nades", BuyScript{{"flashbang", "smokegrenade", "vest"}}, std::nullopt});
    // Each ToggleScript entry is one step of the cycle, here three volume levels.
    t.push_back({"Volume", ToggleScript{{"volume 0.1", "volume 0.35", "volume 0.7"}}, std::nullopt});
    t.push_back({"Crosshair color",
                 ToggleScript{{"cl_crosshaircolor_r 0; cl_crosshaircolor_g 255; cl_crosshaircolor_b 0",
                               "cl_crosshaircolor_r 0; cl_crosshaircolor_g 255; cl_crosshaircolor_b 255",
                               "cl_crosshaircolor_r 255; cl_crosshaircolor_g 0; cl_crosshaircolor_b 255"}},
                 std::nullopt});
    t.push_back({"Mute voice", HoldScript{"voice_enable 0", "voice_enable 1"}, std::nullopt});
    t.push_back({"Practice mode",
                 AliasScript{"sv_cheats 1; sv_infinite_ammo 1; ammo_grenade_limit_total 5; "
                             "sv_grenade_trajectory_prac_pipreview 1; mp_roundtime_defuse 60; mp_freezetime 0; "
                             "mp_buy_anywhere 1; mp_restartgame 1"},
                 std::nullopt});
    t.push_back({"GG", ChatScript{"gg wp", false}, std::nullopt});
    return t;
}

// Both spans view static arrays, so they stay valid for the whole program.
std::span<const WeaponInfo> weapon_catalogue() { return kCatalogue; }
std::span<const std::string_view> weapon_category_names() { return kCategoryNames; }

// Both, and any value outside 0 to 2, give the empty string.
std::string_view weapon_side_name(uint8_t side) {
    switch (side) {
    case TOnly: return "T only";
    case CtOnly: return "CT only";
    default: return "";
    }
}

// A linear scan over the 43 rows using ascii_iequals, so "AWP" finds the awp row. Returns nullptr
// when no id matches.
const WeaponInfo* find_weapon(std::string_view item) {
    for (const WeaponInfo& w : kCatalogue)
        if (ascii_iequals(w.id, item)) return &w;
    return nullptr;
}

// Empty input is refused outright. Otherwise every character must be an ASCII letter, digit or
// underscore: "m4a1_silencer" passes, and "ak47;quit" fails at the ';'.
bool is_buy_item_id(std::string_view item) {
    if (item.empty()) return false;
    for (char c : item)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// ---- stored forms ----

namespace {

// Calls f.template operator()<Kind>(index) for each kind in the variant's order.
template <class F, size_t... I>
void for_each_kind_type(F&& f, std::index_sequence<I...>) {
    (f.template operator()<std::variant_alternative_t<I, ScriptKind>>(I), ...);
}
// Expands to one call per ScriptKind alternative, passing the type as the template argument and
// its index as the value.
template <class F>
void for_each_kind_type(F&& f) {
    for_each_kind_type(f, std::make_index_sequence<std::variant_size_v<ScriptKind>>{});
}

// The variant starts as a BuyScript and is replaced by a value-initialized alternative only when
// an index matches. An index past the last kind therefore leaves a BuyScript.
ScriptKind make_kind(size_t index) {
    ScriptKind kind;
    for_each_kind_type([&]<class K>(size_t i) {
        if (i == index) kind = K{};
    });
    return kind;
}

// Compares the string with each kind's tag, and the found flag keeps the first match. A non-string
// value fails as an invalid type. An unknown tag fails with every tag listed in variant order:
// "unknown variant `x`, expected one of `buy`, `toggle`, `hold`, `alias`, `chat`".
bool read_tag(DocReader& r, const DocValue& v, size_t& index) {
    if (v.kind != DocValue::Kind::String) return r.invalid_type(v, "variant identifier");
    bool found = false;
    for_each_kind_type([&]<class K>(size_t i) {
        if (v.text == Fields<K>::tag && !found) {
            index = i;
            found = true;
        }
    });
    if (found) return true;
    std::string expected;
    for_each_kind_type([&]<class K>(size_t i) { expected += fmt::format("{}`{}`", i == 0 ? "" : ", ", Fields<K>::tag); });
    return r.fail(fmt::format("unknown variant `{}`, expected one of {}", v.text, expected));
}

// Reads the kind's field at `field` (its position in the kind's list).
bool read_kind_field(DocReader& r, ScriptKind& kind, size_t field, const DocValue& v) {
    // Counts fields in declaration order and reads only the one at position `field`. A position
    // past the kind's list reads nothing and returns false.
    return std::visit(
        [&](auto& k) {
            using K = std::decay_t<decltype(k)>;
            bool ok = false;
            size_t i = 0;
            for_each_field<K>([&](const auto& f) {
                if (i++ == field) ok = read_value(r, v, k.*f.member);
            });
            return ok;
        },
        kind);
}

// The stored fields of a kind in listed order, as f(name, value), for both writers.
template <class F>
void for_each_kind_field(const ScriptKind& kind, F&& f) {
    // Hands each field's stored name and a const reference to its value to f. Both the TOML and
    // the JSON writer use this, so they emit fields in the same order.
    std::visit(
        [&](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            for_each_field<K>([&](const auto& field) { f(field.name, k.*field.member); });
        },
        kind);
}

}  // namespace

// Label and tag both come from the active alternative's Fields specialization.
std::string_view script_kind_label(const ScriptKind& kind) {
    return std::visit([](const auto& k) { return Fields<std::decay_t<decltype(k)>>::label; }, kind);
}
std::string_view script_kind_tag(const ScriptKind& kind) {
    return std::visit([](const auto& k) { return Fields<std::decay_t<decltype(k)>>::tag; }, kind);
}

// Accepts two shapes: a table with a "type" entry plus the kind's fields, or an array of the tag
// followed by the field values in listed order.
bool deserialize_script_kind(DocReader& r, const DocValue& v, ScriptKind& out) {
    if (v.kind == DocValue::Kind::Table) {
        // The tag is read first wherever it stands; the other keys are the variant's fields.
        const DocValue* tag = nullptr;
        // Only the first "type" entry is used as the tag; the scan stops there.
        for (const auto& [key, value] : v.entries)
            if (key == "type") {
                tag = &value;
                break;
            }
        if (!tag) return r.missing_field("type");
        size_t index = 0;
        if (!r.entry("type", *tag, read_tag(r, *tag, index))) return false;
        // The alternative is built empty at the tag's index before read_fields fills it. out is
        // assigned only after every field has been read, so a failure leaves out unchanged.
        ScriptKind kind = make_kind(index);
        if (!std::visit([&](auto& k) { return read_fields(r, v, k); }, kind)) return false;
        out = std::move(kind);
        return true;
    }
    if (v.kind == DocValue::Kind::Array) {
        // An empty array has no tag and is reported as a missing "type".
        if (v.items.empty()) return r.missing_field("type");
        size_t index = 0;
        if (!r.element(v.items[0], read_tag(r, v.items[0], index))) return false;
        ScriptKind kind = make_kind(index);
        const RecordSpec& spec = std::visit([](auto& k) -> const RecordSpec& { return record_spec<std::decay_t<decltype(k)>>(); }, kind);
        // n counts the values after the tag. For Hold, ["hold", "a"] has n 1 and fails at i 1 with
        // invalid_length. ["hold", "a", "b", "c"] reads both fields and then fails because n 3
        // exceeds 2.
        size_t n = v.items.size() - 1;
        for (size_t i = 0; i < spec.fields.size(); ++i) {
            if (i >= n) return r.invalid_length(n, spec.array_text);
            if (!r.element(v.items[i + 1], read_kind_field(r, kind, i, v.items[i + 1]))) return false;
        }
        if (n > spec.fields.size())
            return r.invalid_length(n, spec.fields.size() == 1 ? "1 element in sequence" : "2 elements in sequence");
        out = std::move(kind);
        return true;
    }
    return r.invalid_type(v, "internally tagged enum ScriptKind");
}

void write_script_toml(TomlWriter& w, const Script& s, std::string_view path) {
    // Each script opens its own array-of-tables element, and name comes first inside it.
    w.header(fmt::format("[[{}]]", path));
    w.key_str("name", s.name);
    // `key` follows `kind`, and a key line after a [<path>.kind] header would land inside the
    // kind: a script with a key writes its kind as dotted keys of the element instead.
    const std::string prefix = s.key ? "kind." : "";
    // Without a key, a [path.kind] header follows name, and the type and fields below become plain
    // keys of that table. With a key, no header is written, and they become kind.type and
    // kind.<field> keys inside the element.
    if (!s.key) w.header(fmt::format("[{}.kind]", path));
    w.key_str(prefix + "type", script_kind_tag(s.kind));
    for_each_kind_field(s.kind, [&](std::string_view name, const auto& v) {
        record_detail::write_key(w, prefix + std::string(name), v);
    });
    // Written last, so it stays in the element rather than in a kind table.
    if (s.key) w.key_str("key", *s.key);
}

// ---- JSON ----

namespace {

// Valid script JSON is a few levels deep; deeper input is refused instead of recursed into.
template <class Json>
bool json_to_doc(const Json& j, DocValue& out, size_t depth) {
    // The root is depth 0, so a value kMaxJsonDepth levels down is still copied and one level
    // deeper is refused. A false return unwinds through every caller and leaves doc partly filled.
    if (depth > kMaxJsonDepth) return false;
    switch (j.type()) {
    case nlohmann::json::value_t::object:
        out.kind = DocValue::Kind::Table;
        out.entries.reserve(j.size());
        for (auto it = j.begin(); it != j.end(); ++it) {
            // The entry is pushed before the recursion so the child is filled in place. Members
            // keep the Json type's iteration order: document order for ordered_json, sorted by key
            // for json.
            out.entries.push_back(DocEntry{it.key(), DocValue{}});
            if (!json_to_doc(it.value(), out.entries.back().second, depth + 1)) return false;
        }
        return true;
    case nlohmann::json::value_t::array:
        out.kind = DocValue::Kind::Array;
        out.items.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i)
            if (!json_to_doc(j[i], out.items[i], depth + 1)) return false;
        return true;
    case nlohmann::json::value_t::string:
        out.kind = DocValue::Kind::String;
        out.text = j.template get_ref<const std::string&>();
        return true;
    case nlohmann::json::value_t::boolean:
        out.kind = DocValue::Kind::Boolean;
        out.b = j.template get<bool>();
        return true;
    case nlohmann::json::value_t::number_integer:
        out.kind = DocValue::Kind::Integer;
        out.i = j.template get<int64_t>();
        return true;
    case nlohmann::json::value_t::number_unsigned: {
        out.kind = DocValue::Kind::Integer;
        uint64_t u = j.template get<uint64_t>();
        // Unsigned values above the int64 maximum keep their value in u with big_unsigned set.
        // Smaller ones are stored in i like signed integers.
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            out.big_unsigned = true;
            out.u = u;
        } else {
            out.i = static_cast<int64_t>(u);
        }
        return true;
    }
    case nlohmann::json::value_t::number_float:
        out.kind = DocValue::Kind::Float;
        out.f = j.template get<double>();
        return true;
    default:
        // Null, and any other JSON type such as binary, becomes a Null value.
        out.kind = DocValue::Kind::Null;
        return true;
    }
}

Result<std::vector<Script>> read_scripts_doc(const DocValue& doc) {
    DocReader r(true);
    std::vector<Script> out;
    // Every element is read as a Script by its field list. The first failure's message becomes the
    // whole error text.
    if (!r.read_list(doc, out, [&](const DocValue& v, Script& s) { return read_fields(r, v, s); }))
        return Error(r.error.message);
    return out;
}

// Templated so that json and ordered_json values share one path.
template <class Json>
Result<std::vector<Script>> scripts_from_any_json(const Json& value) {
    DocValue doc;
    if (!json_to_doc(value, doc, 0)) return Error(fmt::format("JSON nested deeper than {} levels", kMaxJsonDepth));
    return read_scripts_doc(doc);
}

}  // namespace

// Fields are set in Script's field-list order, but nlohmann::json objects keep members sorted by
// key, so the output is ordered by name. The kind is an object holding "type" plus its fields, and
// an absent key becomes null.
nlohmann::json scripts_to_json(const std::vector<Script>& scripts) {
    nlohmann::json arr = nlohmann::json::array();
    for (const Script& s : scripts) {
        nlohmann::json obj = nlohmann::json::object();
        for_each_field<Script>([&](const auto& f) {
            using V = std::remove_cvref_t<decltype(s.*f.member)>;
            const V& v = s.*f.member;
            nlohmann::json& out = obj[std::string(f.name)];
            if constexpr (std::is_same_v<V, ScriptKind>) {
                out = nlohmann::json::object();
                out["type"] = script_kind_tag(v);
                for_each_kind_field(v, [&](std::string_view name, const auto& x) { out[std::string(name)] = x; });
            } else if constexpr (record_detail::is_optional<V>) {
                out = v ? nlohmann::json(*v) : nlohmann::json(nullptr);
            } else {
                out = v;
            }
        });
        arr.push_back(std::move(obj));
    }
    return arr;
}

// dump(-1) gives compact output with no line breaks, and non-ASCII text is kept as UTF-8 rather
// than escaped.
std::string scripts_to_json_text(const std::vector<Script>& scripts) {
    // Invalid UTF-8 in a text becomes U+FFFD instead of failing the dump.
    return scripts_to_json(scripts).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<std::vector<Script>> scripts_from_json(const nlohmann::json& value) { return scripts_from_any_json(value); }

Result<std::vector<Script>> scripts_from_json_text(std::string_view text) {
    // Document order of members decides which failure is reported first.
    QM_TRY_VOID(check_json_depth(text));
    nlohmann::ordered_json j;
    try {
        j = nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        return Error(e.what());
    }
    return scripts_from_any_json(j);
}

}  // namespace qm
