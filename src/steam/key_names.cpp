/*
 * Gives each key name of a bindings file one spelling, so that two names for the same key land on
 * one KeyBindings entry.
 */
#include "steam/key_names.hpp"

#include "core/text.hpp"

namespace qm {

namespace {

struct Synonym {
    std::string_view from, to;
};
constexpr Synonym kKeySynonyms[] = {
    {";", "SEMICOLON"},        {"ESC", "ESCAPE"},     {"LALT", "ALT"},          {"LCTRL", "CTRL"},
    {"LSHIFT", "SHIFT"},       {"DELETE", "DEL"},     {"INSERT", "INS"},        {"PAGEUP", "PGUP"},
    {"PAGEDOWN", "PGDN"},      {"SPACEBAR", "SPACE"}, {"KP_INS", "KP_0"},       {"KP_END", "KP_1"},
    {"KP_DOWNARROW", "KP_2"},  {"KP_PGDN", "KP_3"},   {"KP_LEFTARROW", "KP_4"}, {"KP_RIGHTARROW", "KP_6"},
    {"KP_HOME", "KP_7"},       {"KP_UPARROW", "KP_8"}, {"KP_PGUP", "KP_9"},     {"KP_SLASH", "KP_DIVIDE"},
};

// Empty text fails; otherwise one step of next_code_point must reach the end.
bool one_code_point(std::string_view s) {
    if (s.empty()) return false;
    size_t i = 0;
    next_code_point(s, i);
    return i == s.size();
}

}  // namespace

std::string canonical_key_name(std::string_view name) {
    std::string key = to_upper_unicode(trim(name));
    for (const Synonym& s : kKeySynonyms) {
        if (key == s.from) {
            key = std::string(s.to);
            break;
        }
    }
    // " lalt " becomes "ALT", ";" becomes "SEMICOLON", and "a" goes up to "A" and back to "a".
    if (one_code_point(key)) return to_lower_unicode(key);
    return key;
}

std::optional<Binding> binding_from_vdf_entry(const VdfEntry& entry) {
    const VdfText* s = entry.value.str();
    // An entry whose value is not text gives no binding.
    if (!s) return std::nullopt;
    return Binding{canonical_key_name(entry.key), s->str()};
}

}  // namespace qm
