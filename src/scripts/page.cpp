/*
 * Carries out the Scripts tab's decisions without a window: new scripts, a frame's add and delete
 * requests, and keeping a script's key bound to its command. It also builds the chip, generated
 * and warning texts. A binding is cleared only while it still runs the script's command.
 * ScriptsPage caches the alias map and names, rebuilding them when the scripts' revision, count or
 * storage differs from the last build.
 */
#include "page.hpp"

#include <fmt/format.h>

#include "binds/binds.hpp"
#include "binds/binds_editor.hpp"
#include "scripts/script_keys.hpp"
#include "core/text.hpp"
#include "script_cfg.hpp"

namespace qm {

namespace {

// Whether the key runs this command. Compared trimmed: the binds model stores commands
// trimmed, and a script's own command may end in a blank ("say " for an empty message).
bool key_runs(const KeyBinder& bindings, std::string_view key, std::string_view command) {
    const auto bound = bindings.command(key);
    return bound && trim(*bound) == trim(command);
}

}  // namespace

Script new_script_of_kind(size_t kind) {
    // Cases follow the variant's order; any kind past 3 gives a chat script.
    switch (kind) {
    case 0: return Script{"New buy", BuyScript{}, std::nullopt};
    case 1: return Script{"New toggle", ToggleScript{{"", ""}}, std::nullopt};
    case 2: return Script{"New hold", HoldScript{}, std::nullopt};
    case 3: return Script{"New alias", AliasScript{}, std::nullopt};
    default: return Script{"New chat", ChatScript{}, std::nullopt};
    }
}

void clamp_script_selection(std::optional<size_t>& selected, size_t count) {
    // For example, selection 5 with 3 scripts becomes 0, and any selection with no scripts becomes
    // none; a valid selection is kept.
    if (!selected || *selected >= count) {
        if (count > 0)
            selected = 0;
        else
            selected.reset();
    }
}

void apply_scripts_card_requests(std::vector<Script>& scripts, KeyBinder bindings,
                                 std::optional<size_t>& selected, std::optional<Script> new_script,
                                 std::optional<size_t> delete_index) {
    // The new script goes at the end, so a delete index from the same frame still points at the
    // position it was taken for.
    if (new_script) {
        scripts.push_back(std::move(*new_script));
        selected = scripts.size() - 1;
    }
    if (delete_index && *delete_index < scripts.size()) {
        // Moved out before the erase so its key and command can still be checked.
        const Script removed = std::move(scripts[*delete_index]);
        scripts.erase(scripts.begin() + static_cast<std::ptrdiff_t>(*delete_index));
        // A key that now runs something else (another account's binds, a hand edit) stays.
        if (removed.key && key_runs(bindings, *removed.key, build_script_bind_command(removed)))
            bindings.bind(*removed.key, "");
    }
    // Deleting the selected last script leaves the selection past the end; for example, with 3
    // scripts, selected 2 and deleting 2, it becomes 0.
    clamp_script_selection(selected, scripts.size());
}

void apply_script_key_handling(std::vector<Script>& scripts, size_t index, const Script& before,
                               KeyBinder bindings, const std::optional<KeyChoice>& choice) {
    // An index past the list changes nothing.
    if (index >= scripts.size()) return;
    const std::string command = build_script_bind_command(scripts[index]);
    // With a choice, the old key is released first and then the new one is bound; without one,
    // only the current key is kept in step with the command.
    if (choice) {
        // The old key still runs the script (as it was or as edited this frame): let it go.
        if (before.key && (key_runs(bindings, *before.key, command) ||
                           key_runs(bindings, *before.key, build_script_bind_command(before))))
            bindings.bind(*before.key, "");
        // A chosen key is bound to what bind_script_to_key returns; choosing none clears the
        // script's key.
        if (*choice)
            bindings.bind(**choice, bind_script_to_key(scripts, index, **choice));
        else
            scripts[index].key.reset();
        return;
    }
    if (!scripts[index].key) return;
    const std::string key = *scripts[index].key;
    // Already bound to the current command, so neither the binds nor the other scripts change.
    if (key_runs(bindings, key, command)) return;
    bindings.bind(key, command);
    // Others that hold the key (duplicates read from a file) let go of it, as a bind made in
    // the Binds tab does.
    release_key_from_other_scripts(scripts, key, command);
}

std::string buy_item_chip_text(size_t index, std::string_view item) {
    // Three cases: a catalogue weapon shows its label, another buy id shows itself, and anything
    // else is cut and marked as left out.
    if (const WeaponInfo* w = find_weapon(item)) return fmt::format("{}. {} \xE2\x9C\x95", index + 1, w->label);
    if (is_buy_item_id(item)) return fmt::format("{}. {} \xE2\x9C\x95", index + 1, item);
    constexpr size_t kShown = 32;  // code points of a foreign item shown
    std::string shown(code_point_prefix(item, kShown));
    // An ellipsis marks a name cut at 32 code points.
    if (shown.size() < item.size()) shown += "\xE2\x80\xA6";
    return fmt::format("{}. {} (not a buy name, left out) \xE2\x9C\x95", index + 1, console_safe(shown, "\""));
}

std::string generated_script_text(const Script& script) {
    std::string text;
    for (const std::string& line : build_script_lines(script)) {
        // Lines are joined by line feeds, with one more before the bind line when there are any; a
        // script with no lines gives only the bind line.
        if (!text.empty()) text += '\n';
        text += line;
    }
    if (!text.empty()) text += '\n';
    text += fmt::format("bind \"{}\" \"{}\"", script.key ? *script.key : std::string("<key>"),
                        build_script_bind_command(script));
    return text;
}

void ScriptsPage::refresh(const std::vector<Script>& scripts) {
    const Built now{scripts_revision_, scripts.size(), scripts.data()};
    // A differing storage pointer or count catches a vector that changed without scripts_changed
    // being called; the pointer is only compared, never read.
    if (!built_ || built_->revision != now.revision || built_->count != now.count || built_->data != now.data) {
        alias_map_ = build_script_alias_map(scripts);
        alias_names_ = collect_script_alias_names(scripts);
        built_ = now;
    }
}

const AliasMap& ScriptsPage::alias_map(const std::vector<Script>& scripts) {
    refresh(scripts);
    return alias_map_;
}

const std::vector<std::string>& ScriptsPage::alias_names(const std::vector<Script>& scripts) {
    refresh(scripts);
    return alias_names_;
}

namespace {

std::string multi_input_warning_of(const Script& script, const AliasMap& aliases) {
    const InputActionSet actions = bind_input_actions(build_script_bind_command(script), aliases);
    // Fewer than two input actions gives an empty text and no warning.
    if (actions.size() < 2) return {};
    return fmt::format("\xE2\x9A\xA0 This runs {} on one key - CS2 ignores such binds on official servers.",
                       join_input_actions(actions));
}

}  // namespace

std::string multi_input_warning(const Script& script, const std::vector<Script>& scripts) {
    // Builds the alias map afresh on each call; the page overload reuses its cached map.
    return multi_input_warning_of(script, build_script_alias_map(scripts));
}

std::string multi_input_warning(ScriptsPage& page, const Script& script, const std::vector<Script>& scripts) {
    return multi_input_warning_of(script, page.alias_map(scripts));
}

}  // namespace qm
