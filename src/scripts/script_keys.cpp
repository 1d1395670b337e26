/*
 * Keeps each key on at most one script. Binding a script first clears the key from every script
 * and then gives it to the chosen one. A new command for a key is stored in the binds editor, and
 * scripts whose own command no longer matches it lose the key. Keys loaded from settings are made
 * canonical or dropped. program_cfg_needed reports whether any script on a key is a toggle, hold
 * or alias.
 */
#include "scripts/script_keys.hpp"

#include <variant>

#include "binds/binds.hpp"
#include "binds/key_layout.hpp"
#include "core/text.hpp"
#include "scripts/script_cfg.hpp"

namespace qm {

std::string bind_script_to_key(std::vector<Script>& scripts, size_t index, std::string_view key) {
    // Cleared before the assignment, so the chosen script ends as the only holder even if it
    // already had the key.
    for (Script& s : scripts)
        if (s.key && *s.key == key) s.key.reset();
    scripts[index].key = std::string(key);
    return build_script_bind_command(scripts[index]);
}

void apply_key_command(BindsEditor& editor, std::vector<Script>& scripts, std::string_view key,
                       std::string_view command) {
    editor.edit_text = std::string(command);
    set_bind(editor.current.edit(), key, command);
    // Runs after set_bind, and only scripts on this key whose trimmed built command differs from
    // the new one are released; a matching script keeps the key.
    release_key_from_other_scripts(scripts, key, command);
}

std::vector<std::string> drop_unknown_script_keys(std::vector<Script>& scripts) {
    std::vector<std::string> dropped;
    for (Script& s : scripts) {
        if (!s.key) continue;
        std::string key = canonical_key_name(*s.key);
        if (is_layout_key(key)) {
            s.key = std::move(key);
        } else {
            s.key.reset();
            dropped.push_back(s.name);
        }
    }
    return dropped;
}

void release_key_from_other_scripts(std::vector<Script>& scripts, std::string_view key, std::string_view command) {
    // Both sides trimmed: the stored command is, and a script's own command may end in a blank.
    const std::string_view runs = trim(command);
    for (Script& s : scripts)
        if (s.key && *s.key == key && trim(build_script_bind_command(s)) != runs) s.key.reset();
}

bool program_cfg_needed(const std::vector<Script>& scripts) {
    for (const Script& s : scripts) {
        if (!s.key) continue;
        if (std::holds_alternative<ToggleScript>(s.kind) || std::holds_alternative<HoldScript>(s.kind) ||
            std::holds_alternative<AliasScript>(s.kind))
            return true;
    }
    return false;
}

}  // namespace qm
