// The script model: user scripts of the Scripts tab, their stored forms in config.toml and
// in cloud payloads (JSON), the built-in templates and the weapon catalogue of buy scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/error.hpp"
#include "core/record_fields.hpp"

namespace qm {

// The five kinds of script. The variant's index is the kind's position (0 Buy ... 4 Chat).
// Each record is followed by its field list (record_fields.hpp), in stored order; a kind's list
// also names its stored tag and the label the user sees. Reading, writing and comparing come
// from these lists.
struct BuyScript {
    std::vector<std::string> items;  // buy names in buying order
};
template <>
struct Fields<BuyScript> {
    static constexpr std::string_view name = "variant ScriptKind::Buy";
    static constexpr std::string_view tag = "buy";
    static constexpr std::string_view label = "Buy";
    static constexpr std::tuple list{required("items", &BuyScript::items)};
};

struct ToggleScript {
    std::vector<std::string> states;  // one entry per step of the cycle
};
template <>
struct Fields<ToggleScript> {
    static constexpr std::string_view name = "variant ScriptKind::Toggle";
    static constexpr std::string_view tag = "toggle";
    static constexpr std::string_view label = "Toggle";
    static constexpr std::tuple list{required("states", &ToggleScript::states)};
};

struct HoldScript {
    std::string press;
    std::string release;
};
template <>
struct Fields<HoldScript> {
    static constexpr std::string_view name = "variant ScriptKind::Hold";
    static constexpr std::string_view tag = "hold";
    static constexpr std::string_view label = "Hold";
    static constexpr std::tuple list{required("press", &HoldScript::press), required("release", &HoldScript::release)};
};

struct AliasScript {
    std::string body;
};
template <>
struct Fields<AliasScript> {
    static constexpr std::string_view name = "variant ScriptKind::Alias";
    static constexpr std::string_view tag = "alias";
    static constexpr std::string_view label = "Alias";
    static constexpr std::tuple list{required("body", &AliasScript::body)};
};

struct ChatScript {
    std::string message;
    bool team = false;
};
template <>
struct Fields<ChatScript> {
    static constexpr std::string_view name = "variant ScriptKind::Chat";
    static constexpr std::string_view tag = "chat";
    static constexpr std::string_view label = "Chat";
    static constexpr std::tuple list{required("message", &ChatScript::message), required("team", &ChatScript::team)};
};

using ScriptKind = std::variant<BuyScript, ToggleScript, HoldScript, AliasScript, ChatScript>;

struct Script {
    std::string name;
    ScriptKind kind;
    std::optional<std::string> key;  // canonical key name; none when the script is on no key

};
template <>
struct Fields<Script> {
    static constexpr std::string_view name = "Script";
    static constexpr std::tuple list{
        required("name", &Script::name),
        required("kind", &Script::kind),
        field("key", &Script::key),
    };
};

// "Buy", "Toggle", "Hold", "Alias", "Chat".
std::string_view script_kind_label(const ScriptKind& kind);
// The stored tag: "buy", "toggle", "hold", "alias", "chat".
std::string_view script_kind_tag(const ScriptKind& kind);

// The eight built-in templates, freshly built; none has a key.
std::vector<Script> build_script_templates();

// One row of the weapon catalogue.
struct WeaponInfo {
    std::string_view id;     // buy name
    std::string_view label;  // shown to the user
    uint32_t price;          // approximate, in game dollars
    uint8_t category;        // index into weapon_category_names()
    uint8_t side;            // 0 both sides, 1 T only, 2 CT only
};

// The 43 catalogue rows in catalogue order.
std::span<const WeaponInfo> weapon_catalogue();
// "Pistols", "SMGs", "Heavy", "Rifles", "Gear", "Grenades".
std::span<const std::string_view> weapon_category_names();
// "", "T only", "CT only" for sides 0, 1, 2.
std::string_view weapon_side_name(uint8_t side);
// The first row whose id equals `item` with ASCII letters compared without regard to case.
const WeaponInfo* find_weapon(std::string_view item);
// Whether a buy item has the form of a buy name: ASCII letters, digits and "_", at least one.
// Only such items reach a cfg; anything else (a ";" would start a command of its own) is
// left out, whether the catalogue knows the name or not.
bool is_buy_item_id(std::string_view item);

// JSON form of a script list (cloud payloads): members sorted by name, "key" null when absent.
nlohmann::json scripts_to_json(const std::vector<Script>& scripts);
std::string scripts_to_json_text(const std::vector<Script>& scripts);
// Reads a JSON array of script objects by the settings file's record rules (the error is
// the reader's message alone, such as "missing field `kind`").
Result<std::vector<Script>> scripts_from_json(const nlohmann::json& value);
// Parses the text as JSON first, keeping members in document order for the first-failure rule.
Result<std::vector<Script>> scripts_from_json_text(std::string_view text);

}  // namespace qm
