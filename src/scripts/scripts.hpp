// The script model: user scripts of the Scripts tab, their stored forms in config.toml and
// in cloud payloads (JSON), the built-in templates and the weapon catalogue of buy scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/error.hpp"

namespace qm {

// The five kinds of script. The variant's index is the kind's position (0 Buy ... 4 Chat).
struct BuyScript {
    std::vector<std::string> items;  // buy names in buying order
    bool operator==(const BuyScript&) const = default;
};
struct ToggleScript {
    std::vector<std::string> states;  // one entry per step of the cycle
    bool operator==(const ToggleScript&) const = default;
};
struct HoldScript {
    std::string press;
    std::string release;
    bool operator==(const HoldScript&) const = default;
};
struct AliasScript {
    std::string body;
    bool operator==(const AliasScript&) const = default;
};
struct ChatScript {
    std::string message;
    bool team = false;
    bool operator==(const ChatScript&) const = default;
};

using ScriptKind = std::variant<BuyScript, ToggleScript, HoldScript, AliasScript, ChatScript>;

struct Script {
    std::string name;
    ScriptKind kind;
    std::optional<std::string> key;  // canonical key name; none when the script is on no key

    bool operator==(const Script&) const = default;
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
