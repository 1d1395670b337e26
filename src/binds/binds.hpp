// Text rules of the game's key bindings: canonical key names, the bound/unbound rule,
// splitting a bind into console commands, categories, the movement/attack inputs a bind
// triggers, and the console `bind` line. Pure functions; no files, no state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "binds/stamped.hpp"
#include "steam/game_types.hpp"
#include "steam/key_names.hpp"
#include "steam/vdf.hpp"

namespace qm {

enum class BindCategory : uint8_t { Movement, Combat, Weapons, Buy, Comms, Interface, Practice, Script };
std::string_view bind_category_name(BindCategory c);

// One row of the catalogue of bindable commands offered by the binds editor.
struct BindAction {
    std::string_view command;
    std::string_view label;
    BindCategory category;
};
// In the editor's order, which is also the first-match order of bind_category.
extern const std::array<BindAction, 43> kBindActions;

// The 24 game inputs that count towards the rule that one bind may trigger only one of them.
extern const std::array<std::string_view, 24> kInputActionWords;

// Alias name ("+"/"-" forms included) to what the alias runs.
using AliasMap = std::unordered_map<std::string, std::string>;
using InputActionSet = std::set<std::string>;

inline constexpr std::string_view kUnbound = "<unbound>";
// Alias expansion stops below this many nested aliases.
inline constexpr unsigned kMaxAliasDepth = 8;

// The bound command as stored, or none when the key is absent, blank or "<unbound>".
std::optional<std::string_view> get_bind(const KeyBindings& bindings, std::string_view key);
// Stores the trimmed command; an empty one is stored as "<unbound>", never removed.
void set_bind(KeyBindings& bindings, std::string_view key, std::string_view command);

// What another page may do to the bindings being edited: read what a key runs and bind a
// key. The Scripts page keeps its scripts' keys bound through it; the rest of the editor
// (selection, text, the saved copy) is the Binds page's alone.
class KeyBinder {
public:
    explicit KeyBinder(KeyBindings& bindings) : plain_(&bindings) {}
    explicit KeyBinder(Stamped<KeyBindings>& bindings) : stamped_(&bindings) {}
    std::optional<std::string_view> command(std::string_view key) const {
        return get_bind(stamped_ ? stamped_->get() : *plain_, key);
    }
    void bind(std::string_view key, std::string_view command) {
        set_bind(stamped_ ? stamped_->edit() : *plain_, key, command);
    }

private:
    KeyBindings* plain_ = nullptr;
    Stamped<KeyBindings>* stamped_ = nullptr;
};

// Splits on ";" outside double quotes; pieces are trimmed and empty ones dropped.
std::vector<std::string> split_commands(std::string_view command);

// Text for one console line: line breaks and other control characters (C0, DEL, C1,
// U+2028, U+2029) become spaces and each double quote becomes `quote` (empty: dropped),
// so nothing in it can end the line or the quoted value.
std::string console_safe(std::string_view s, std::string_view quote);

std::optional<BindCategory> bind_category(std::string_view command, std::span<const std::string> alias_names);

// Adds the input words the command triggers, expanding aliases breadth-first: each alias
// is examined once, at the smallest depth it is reached, and not beyond kMaxAliasDepth.
// That finds what expanding every path up to that depth finds, in linear time even for
// aliases that refer to each other.
void collect_bind_input_actions(std::string_view command, const AliasMap& aliases, InputActionSet& set,
                                unsigned depth);
InputActionSet bind_input_actions(std::string_view command, const AliasMap& aliases);
// The game ignores a bind that triggers two or more of these inputs on official servers.
bool combines_input_actions(std::string_view command, const AliasMap& aliases);
// The inputs for a warning, in set order: "forward + jump".
std::string join_input_actions(const InputActionSet& actions);

// `bind "<key>" "<command>"` and a line feed. Double quotes in the command become
// apostrophes and are dropped from the key; line breaks and other control characters
// become spaces, so no text can end the line or the quotes and start a further command.
std::string format_bind_line(std::string_view key, std::string_view command);

// A JSON string member as (canonical key, command); none for any other JSON value.
std::optional<Binding> binding_from_json_entry(std::string_view key, const nlohmann::json& value);

}  // namespace qm
