#include "scripts/scripts.hpp"

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json_depth.hpp"
#include "core/text.hpp"
#include "scripts/scripts_toml.hpp"

namespace qm {

namespace {

constexpr std::array<std::string_view, 5> kLabels = {"Buy", "Toggle", "Hold", "Alias", "Chat"};
constexpr std::array<std::string_view, 5> kTags = {"buy", "toggle", "hold", "alias", "chat"};

enum : uint8_t { Pistols, Smgs, Heavy, Rifles, Gear, Grenades };
enum : uint8_t { Both, TOnly, CtOnly };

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

constexpr std::array<std::string_view, 6> kCategoryNames = {"Pistols", "SMGs", "Heavy", "Rifles", "Gear", "Grenades"};

}  // namespace

std::string_view script_kind_label(const ScriptKind& kind) { return kLabels[kind.index()]; }
std::string_view script_kind_tag(const ScriptKind& kind) { return kTags[kind.index()]; }

std::vector<Script> build_script_templates() {
    std::vector<Script> t;
    t.reserve(8);
    t.push_back({"Rifle full buy",
                 BuyScript{{"ak47", "m4a1_silencer", "m4a1", "vesthelm", "defuser", "smokegrenade", "flashbang",
                            "hegrenade", "molotov", "incgrenade"}},
                 std::nullopt});
    t.push_back({"AWP buy", BuyScript{{"awp", "vesthelm", "defuser", "flashbang", "smokegrenade"}}, std::nullopt});
    t.push_back({"Eco nades", BuyScript{{"flashbang", "smokegrenade", "vest"}}, std::nullopt});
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

std::span<const WeaponInfo> weapon_catalogue() { return kCatalogue; }
std::span<const std::string_view> weapon_category_names() { return kCategoryNames; }

std::string_view weapon_side_name(uint8_t side) {
    switch (side) {
    case TOnly: return "T only";
    case CtOnly: return "CT only";
    default: return "";
    }
}

const WeaponInfo* find_weapon(std::string_view item) {
    for (const WeaponInfo& w : kCatalogue)
        if (ascii_iequals(w.id, item)) return &w;
    return nullptr;
}

bool is_buy_item_id(std::string_view item) {
    if (item.empty()) return false;
    for (char c : item)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// ---- stored forms ----

namespace {

constexpr std::array<FieldSpec, 3> kScriptFields = {{{"name", true}, {"kind", true}, {"key", false}}};
constexpr RecordSpec kScriptSpec{"struct Script", "struct Script with 3 elements", kScriptFields};

constexpr FieldSpec kBuyFields[] = {{"items", true}};
constexpr FieldSpec kToggleFields[] = {{"states", true}};
constexpr FieldSpec kHoldFields[] = {{"press", true}, {"release", true}};
constexpr FieldSpec kAliasFields[] = {{"body", true}};
constexpr FieldSpec kChatFields[] = {{"message", true}, {"team", true}};

constexpr std::array<RecordSpec, 5> kVariantSpecs = {{
    {"struct variant ScriptKind::Buy", "struct variant ScriptKind::Buy with 1 element", kBuyFields},
    {"struct variant ScriptKind::Toggle", "struct variant ScriptKind::Toggle with 1 element", kToggleFields},
    {"struct variant ScriptKind::Hold", "struct variant ScriptKind::Hold with 2 elements", kHoldFields},
    {"struct variant ScriptKind::Alias", "struct variant ScriptKind::Alias with 1 element", kAliasFields},
    {"struct variant ScriptKind::Chat", "struct variant ScriptKind::Chat with 2 elements", kChatFields},
}};

ScriptKind make_kind(size_t index) {
    switch (index) {
    case 0: return BuyScript{};
    case 1: return ToggleScript{};
    case 2: return HoldScript{};
    case 3: return AliasScript{};
    default: return ChatScript{};
    }
}

bool read_tag(DocReader& r, const DocValue& v, size_t& index) {
    if (v.kind != DocValue::Kind::String) return r.invalid_type(v, "variant identifier");
    for (size_t i = 0; i < kTags.size(); ++i)
        if (v.text == kTags[i]) {
            index = i;
            return true;
        }
    return r.fail(fmt::format("unknown variant `{}`, expected one of `buy`, `toggle`, `hold`, `alias`, `chat`", v.text));
}

bool read_variant_field(DocReader& r, ScriptKind& kind, size_t field, const DocValue& v) {
    return std::visit(
        [&](auto& k) -> bool {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, BuyScript>) return r.read_string_list(v, k.items);
            if constexpr (std::is_same_v<K, ToggleScript>) return r.read_string_list(v, k.states);
            if constexpr (std::is_same_v<K, HoldScript>) return r.read_string(v, field == 0 ? k.press : k.release);
            if constexpr (std::is_same_v<K, AliasScript>) return r.read_string(v, k.body);
            if constexpr (std::is_same_v<K, ChatScript>)
                return field == 0 ? r.read_string(v, k.message) : r.read_bool(v, k.team);
            return false;
        },
        kind);
}

// The stored fields of a kind in declared order, as f(name, value), for both writers.
template <class F>
void for_each_kind_field(const ScriptKind& kind, F&& f) {
    std::visit(
        [&](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, BuyScript>) f("items", k.items);
            if constexpr (std::is_same_v<K, ToggleScript>) f("states", k.states);
            if constexpr (std::is_same_v<K, HoldScript>) {
                f("press", k.press);
                f("release", k.release);
            }
            if constexpr (std::is_same_v<K, AliasScript>) f("body", k.body);
            if constexpr (std::is_same_v<K, ChatScript>) {
                f("message", k.message);
                f("team", k.team);
            }
        },
        kind);
}

}  // namespace

int visit_script_field(std::string_view key) {
    std::optional<size_t> i = kScriptSpec.field_index(key);
    return i ? static_cast<int>(*i) : -1;
}

bool deserialize_script_kind(DocReader& r, const DocValue& v, ScriptKind& out) {
    if (v.kind == DocValue::Kind::Table) {
        // The tag is read first wherever it stands; the other keys are the variant's fields.
        const DocValue* tag = nullptr;
        for (const auto& [key, value] : v.entries)
            if (key == "type") {
                tag = &value;
                break;
            }
        if (!tag) return r.missing_field("type");
        size_t index = 0;
        if (!r.entry("type", *tag, read_tag(r, *tag, index))) return false;
        ScriptKind kind = make_kind(index);
        if (!r.read_record(v, kVariantSpecs[index], [&](size_t i, const DocValue& f) {
                return read_variant_field(r, kind, i, f);
            }))
            return false;
        out = std::move(kind);
        return true;
    }
    if (v.kind == DocValue::Kind::Array) {
        if (v.items.empty()) return r.missing_field("type");
        size_t index = 0;
        if (!r.element(v.items[0], read_tag(r, v.items[0], index))) return false;
        ScriptKind kind = make_kind(index);
        const RecordSpec& spec = kVariantSpecs[index];
        size_t n = v.items.size() - 1;
        for (size_t i = 0; i < spec.fields.size(); ++i) {
            if (i >= n) return r.invalid_length(n, spec.array_text);
            if (!r.element(v.items[i + 1], read_variant_field(r, kind, i, v.items[i + 1]))) return false;
        }
        if (n > spec.fields.size())
            return r.invalid_length(n, spec.fields.size() == 1 ? "1 element in sequence" : "2 elements in sequence");
        out = std::move(kind);
        return true;
    }
    return r.invalid_type(v, "internally tagged enum ScriptKind");
}

bool visit_script(DocReader& r, const DocValue& v, Script& out) {
    Script s;
    bool ok = r.read_record(v, kScriptSpec, [&](size_t i, const DocValue& f) {
        switch (i) {
        case 0: return r.read_string(f, s.name);
        case 1: return deserialize_script_kind(r, f, s.kind);
        default: {
            if (r.json_form() && f.kind == DocValue::Kind::Null) {
                s.key.reset();
                return true;
            }
            std::string key;
            if (!r.read_string(f, key)) return false;
            s.key = std::move(key);
            return true;
        }
        }
    });
    if (ok) out = std::move(s);
    return ok;
}

bool deserialize_script_from_toml(DocReader& r, const DocValue& v, Script& out) { return visit_script(r, v, out); }

void write_script_toml(TomlWriter& w, const Script& s, std::string_view path) {
    w.header(fmt::format("[[{}]]", path));
    w.key_str("name", s.name);
    // `key` follows `kind`, and a key line after a [<path>.kind] header would land inside the
    // kind: a script with a key writes its kind as dotted keys of the element instead.
    const std::string prefix = s.key ? "kind." : "";
    if (!s.key) w.header(fmt::format("[{}.kind]", path));
    w.key_str(prefix + "type", script_kind_tag(s.kind));
    for_each_kind_field(s.kind, [&](std::string_view name, const auto& v) {
        using V = std::decay_t<decltype(v)>;
        const std::string key = prefix + std::string(name);
        if constexpr (std::is_same_v<V, bool>)
            w.key_bool(key, v);
        else if constexpr (std::is_same_v<V, std::string>)
            w.key_str(key, v);
        else
            w.key_str_list(key, v);
    });
    if (s.key) w.key_str("key", *s.key);
}

// ---- JSON ----

namespace {

// Valid script JSON is a few levels deep; deeper input is refused instead of recursed into.
template <class Json>
bool json_to_doc(const Json& j, DocValue& out, size_t depth) {
    if (depth > kMaxJsonDepth) return false;
    switch (j.type()) {
    case nlohmann::json::value_t::object:
        out.kind = DocValue::Kind::Table;
        out.entries.reserve(j.size());
        for (auto it = j.begin(); it != j.end(); ++it) {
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
        out.kind = DocValue::Kind::Null;
        return true;
    }
}

Result<std::vector<Script>> read_scripts_doc(const DocValue& doc) {
    DocReader r(true);
    std::vector<Script> out;
    if (!r.read_list(doc, out, [&](const DocValue& v, Script& s) { return visit_script(r, v, s); }))
        return Error(r.error.message);
    return out;
}

template <class Json>
Result<std::vector<Script>> scripts_from_any_json(const Json& value) {
    DocValue doc;
    if (!json_to_doc(value, doc, 0)) return Error(fmt::format("JSON nested deeper than {} levels", kMaxJsonDepth));
    return read_scripts_doc(doc);
}

}  // namespace

nlohmann::json scripts_to_json(const std::vector<Script>& scripts) {
    nlohmann::json arr = nlohmann::json::array();
    for (const Script& s : scripts) {
        nlohmann::json kind = nlohmann::json::object();
        kind["type"] = script_kind_tag(s.kind);
        for_each_kind_field(s.kind, [&](std::string_view name, const auto& v) { kind[std::string(name)] = v; });
        nlohmann::json obj = nlohmann::json::object();
        obj["name"] = s.name;
        obj["kind"] = std::move(kind);
        obj["key"] = s.key ? nlohmann::json(*s.key) : nlohmann::json(nullptr);
        arr.push_back(std::move(obj));
    }
    return arr;
}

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
