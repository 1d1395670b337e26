/*
 * Reads and writes console key binds and sorts them by what they do. Bindings are stored under
 * canonical key names, with kUnbound standing in for an empty command, and get_bind hides that
 * entry again. split_commands cuts a command at semicolons outside quotes. bind_category and
 * collect_bind_input_actions lowercase the first word of each piece and match it against alias
 * names, the action table or the input action words. console_safe and format_bind_line turn
 * bindings back into console lines that cannot break out of their quotes or span lines.
 */
#include "binds.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/text.hpp"

namespace qm {

// bind_category compares only the first word of each command here, so the "toggle voice_enable"
// entry makes any command starting with "toggle" count as Comms. Signs are kept in that match, so
// "-forward" finds no entry and falls to Interface.
const std::array<BindAction, 43> kBindActions = {{
    {"+forward", "Move forward", BindCategory::Movement},
    {"+back", "Move back", BindCategory::Movement},
    {"+left", "Strafe left", BindCategory::Movement},
    {"+right", "Strafe right", BindCategory::Movement},
    {"+jump", "Jump", BindCategory::Movement},
    {"+duck", "Crouch", BindCategory::Movement},
    {"+sprint", "Walk (hold)", BindCategory::Movement},
    {"+attack", "Fire", BindCategory::Combat},
    {"+attack2", "Secondary fire / scope", BindCategory::Combat},
    {"+reload", "Reload", BindCategory::Combat},
    {"+use", "Use / defuse", BindCategory::Combat},
    {"+lookatweapon", "Inspect weapon", BindCategory::Combat},
    {"drop", "Drop weapon", BindCategory::Combat},
    {"slot1", "Primary weapon", BindCategory::Weapons},
    {"slot2", "Pistol", BindCategory::Weapons},
    {"slot3", "Knife", BindCategory::Weapons},
    {"slot4", "Cycle grenades", BindCategory::Weapons},
    {"slot5", "Bomb", BindCategory::Weapons},
    {"slot6", "HE grenade", BindCategory::Weapons},
    {"slot7", "Flashbang", BindCategory::Weapons},
    {"slot8", "Smoke", BindCategory::Weapons},
    {"slot9", "Decoy", BindCategory::Weapons},
    {"slot10", "Molotov / incendiary", BindCategory::Weapons},
    {"lastinv", "Last weapon", BindCategory::Weapons},
    {"invprev", "Previous weapon", BindCategory::Weapons},
    {"invnext", "Next weapon", BindCategory::Weapons},
    {"buymenu", "Open buy menu", BindCategory::Buy},
    {"autobuy", "Auto-buy", BindCategory::Buy},
    {"rebuy", "Rebuy last round", BindCategory::Buy},
    {"+voicerecord", "Push to talk", BindCategory::Comms},
    {"player_ping", "Ping location", BindCategory::Comms},
    {"+radialradio", "Radio wheel", BindCategory::Comms},
    {"+spray_menu", "Graffiti wheel", BindCategory::Comms},
    {"messagemode", "Chat (all)", BindCategory::Comms},
    {"messagemode2", "Chat (team)", BindCategory::Comms},
    {"toggle voice_enable", "Mute / unmute voice", BindCategory::Comms},
    {"+showscores", "Scoreboard", BindCategory::Interface},
    {"toggleconsole", "Console", BindCategory::Interface},
    {"teammenu", "Choose team", BindCategory::Interface},
    {"cancelselect", "Close menus", BindCategory::Interface},
    {"r_cleardecals", "Clear decals", BindCategory::Interface},
    {"noclip", "Noclip (sv_cheats)", BindCategory::Practice},
    {"sv_rethrow_last_grenade", "Rethrow last grenade", BindCategory::Practice},
}};

// Bare names, without a leading + or -, that count as input actions once a bind uses them with a
// sign.
const std::array<std::string_view, 24> kInputActionWords = {
    "attack", "attack2",   "back",   "duck",     "forward",  "forwardback", "jump",      "klook",
    "left",   "movedown",  "moveup", "pitch",    "reload",   "right",       "rightleft", "sprint",
    "strafe", "turndown",  "turnleft", "turnright", "turnup", "use",        "yaw",       "zoom",
};

namespace {

// The text up to the first white space; the piece is already trimmed.
std::string_view first_word(std::string_view piece) {
    // i moves past a code point only after it is found not to be white space, so it stops at the
    // first space byte, including a space outside ASCII. "say hi" gives "say".
    size_t i = 0;
    while (i < piece.size()) {
        size_t next = i;
        if (is_white_space(next_code_point(piece, next))) break;
        i = next;
    }
    return piece.substr(0, i);
}

// Removes any run of leading signs: "+-jump" gives "jump", and a word made only of signs gives an
// empty view.
std::string_view strip_signs(std::string_view w) {
    size_t i = 0;
    while (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
    return w.substr(i);
}

bool is_input_action_word(std::string_view w) {
    return std::find(kInputActionWords.begin(), kInputActionWords.end(), w) != kInputActionWords.end();
}

}  // namespace

// Line breaks and other control characters (C0, DEL, C1, U+2028, U+2029) become spaces;
// `quote` replaces each double quote (nothing: dropped).
std::string console_safe(std::string_view s, std::string_view quote) {
    // ASCII is handled byte by byte. Longer sequences are decoded only to test them and then
    // copied as their original bytes. With quote "'", `a"b\n` gives `a'b `.
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (b == '"')
                out += quote;
            else if (b < 0x20 || b == 0x7F)
                out += ' ';
            else
                out += static_cast<char>(b);
            ++i;
            continue;
        }
        size_t start = i;
        char32_t c = next_code_point(s, i);
        if ((c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029)
            out += ' ';
        else
            out.append(s.data() + start, i - start);
    }
    return out;
}

// A value outside the enum gives an empty name.
std::string_view bind_category_name(BindCategory c) {
    switch (c) {
        case BindCategory::Movement: return "Movement";
        case BindCategory::Combat: return "Combat";
        case BindCategory::Weapons: return "Weapons";
        case BindCategory::Buy: return "Buy";
        case BindCategory::Comms: return "Comms";
        case BindCategory::Interface: return "Interface";
        case BindCategory::Practice: return "Practice";
        case BindCategory::Script: return "Script";
    }
    return "";
}

// The key is canonicalized as set_bind does, so both find the same entry. A stored kUnbound or an
// all-white-space command both read as no bind.
std::optional<std::string_view> get_bind(const KeyBindings& bindings, std::string_view key) {
    auto it = bindings.find(canonical_key_name(key));
    if (it == bindings.end() || it->second == kUnbound || trim(it->second).empty()) return std::nullopt;
    return std::string_view(it->second);
}

// An empty command is stored as kUnbound instead of erasing the key, so the key keeps its entry.
void set_bind(KeyBindings& bindings, std::string_view key, std::string_view command) {
    std::string_view value = trim(command);
    bindings.insert_or_assign(canonical_key_name(key), std::string(value.empty() ? kUnbound : value));
}

// Pieces are trimmed and empty ones dropped. `say "a;b"; jump;;` gives `say "a;b"` and `jump`. An
// unclosed quote keeps the rest of the text in one piece.
std::vector<std::string> split_commands(std::string_view command) {
    std::vector<std::string> pieces;
    auto close = [&](size_t from, size_t to) {
        std::string_view p = trim(command.substr(from, to - from));
        if (!p.empty()) pieces.emplace_back(p);
    };
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < command.size(); ++i) {
        // Both are ASCII, so a byte walk never splits a multi-byte character.
        if (command[i] == '"') {
            quoted = !quoted;
        } else if (command[i] == ';' && !quoted) {
            close(start, i);
            start = i + 1;
        }
    }
    close(start, command.size());
    return pieces;
}

// Only the first piece decides, and the checks run in order: an alias name after stripping signs
// gives Script, then say or say_team, then buy, then the action table, then Interface. "+jump; say
// hi" is Movement.
std::optional<BindCategory> bind_category(std::string_view command, std::span<const std::string> alias_names) {
    auto pieces = split_commands(command);
    if (pieces.empty()) return std::nullopt;
    std::string_view w = first_word(pieces.front());
    if (w.empty()) return std::nullopt;
    std::string word = to_lower_unicode(w);
    if (word == kUnbound) return std::nullopt;
    std::string_view bare = strip_signs(word);
    if (std::find(alias_names.begin(), alias_names.end(), bare) != alias_names.end()) return BindCategory::Script;
    if (word == "say_team" || word == "say") return BindCategory::Comms;
    if (word == "buy") return BindCategory::Buy;
    for (const BindAction& a : kBindActions)
        if (first_word(a.command) == word) return a.category;
    return BindCategory::Interface;
}

// Walks the command and the alias bodies breadth first. Each alias is expanded at most once, so
// aliases that name each other still end. A piece that names an alias is expanded but never
// counted as an action itself. The views in queue and seen point into command and aliases, so both
// must outlive the call.
void collect_bind_input_actions(std::string_view command, const AliasMap& aliases, InputActionSet& set,
                                unsigned depth) {
    // Past the limit nothing is added. An alias reached at exactly kMaxAliasDepth is not expanded
    // further.
    if (depth > kMaxAliasDepth) return;
    struct Pending {
        std::string_view text;
        unsigned depth;
    };
    std::vector<Pending> queue{{command, depth}};
    std::unordered_set<std::string_view> seen;
    for (size_t q = 0; q < queue.size(); ++q) {
        const Pending cur = queue[q];
        for (const std::string& piece : split_commands(cur.text)) {
            std::string word = to_lower_unicode(first_word(piece));
            if (auto it = aliases.find(word); it != aliases.end()) {
                // Breadth-first order reaches every alias first at its smallest depth.
                if (cur.depth < kMaxAliasDepth && seen.insert(it->first).second)
                    queue.push_back({it->second, cur.depth + 1});
                continue;
            }
            std::string_view bare = strip_signs(word);
            // The word counts only if at least one sign was stripped. With an alias "+jt" whose
            // body is "+jump; +duck", binding "+jt" yields jump and duck, while a plain "jump"
            // yields nothing.
            if (bare.size() != word.size() && is_input_action_word(bare)) set.emplace(bare);
        }
    }
}

InputActionSet bind_input_actions(std::string_view command, const AliasMap& aliases) {
    InputActionSet set;
    collect_bind_input_actions(command, aliases, set, 0);
    return set;
}

// True when at least two different actions are reached, directly or through aliases, such as the
// "+jt" example above.
bool combines_input_actions(std::string_view command, const AliasMap& aliases) {
    return bind_input_actions(command, aliases).size() >= 2;
}

// Actions are joined in the set's own iteration order.
std::string join_input_actions(const InputActionSet& actions) { return fmt::format("{}", fmt::join(actions, " + ")); }

// Quotes are dropped from the key and turned into single quotes in the command, so neither can
// close the surrounding quotes early. Key x with command `say "hi"` gives `bind "x" "say 'hi'"`
// and a newline.
std::string format_bind_line(std::string_view key, std::string_view command) {
    std::string line = "bind \"";
    line += console_safe(key, "");
    line += "\" \"";
    line += console_safe(command, "'");
    line += "\"\n";
    return line;
}

// A value that is not a string is skipped. The key is canonicalized, but the command is kept as
// stored, without trimming.
std::optional<Binding> binding_from_json_entry(std::string_view key, const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    return Binding{canonical_key_name(key), value.get<std::string>()};
}

}  // namespace qm
