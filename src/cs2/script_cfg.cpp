/*
 * Turns the user's scripts into console config text. Each script gets a "qm_" alias name made from
 * its trimmed, lower-cased name; toggle, hold and alias scripts become alias lines, and scripts
 * with a key become bind lines. build_program_cfg_text joins the optional crosshair block, the
 * alias lines and the binds into one file, in that order. Text placed inside quotes first loses
 * line breaks and double quotes, so a value cannot end its line or its quotes.
 */
#include "cs2/script_cfg.hpp"

#include <fmt/format.h>

#include "core/text.hpp"

namespace qm {

namespace {

// Text that lands on its own in a console line (a comment, a bind key): nothing in it may
// end the line or the quoted value, so line breaks and other control characters become
// spaces and double quotes go.
std::string single_line_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t start = i;
        char32_t c = next_code_point(s, i);
        // next_code_point has already moved i past the character, so continue simply drops it.
        if (c == '"') continue;
        // C0 controls, DEL, C1 controls and the Unicode line and paragraph separators all become a
        // space.
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
            out += ' ';
            continue;
        }
        // U+FFFD is written out by append_utf8 instead of copying the input bytes that produced
        // it.
        if (c == 0xFFFD)
            append_utf8(out, c);
        else
            out.append(s.substr(start, i - start));
    }
    return out;
}

std::string trimmed(std::string_view s) { return std::string(trim(s)); }

}  // namespace

// For example " My Buy-Script! " becomes "qm_my_buy_script": each run of other characters,
// non-ASCII letters included, becomes one underscore, and trailing underscores are dropped.
std::string script_alias_name(const Script& script) {
    std::string lower = to_lower_unicode(trim(script.name));
    std::string out = "qm_";
    for (size_t i = 0; i < lower.size();) {
        char32_t c = next_code_point(lower, i);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += static_cast<char>(c);
        else if (out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

// Double quotes become single quotes and CR or LF become spaces; unlike single_line_text, other
// control characters are left as they are.
std::string cfg_safe_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '"')
            out += '\'';
        else if (c == '\n' || c == '\r')
            out += ' ';
        else
            out += c;
    }
    return trimmed(out);
}

std::vector<std::string> build_script_lines(const Script& script) {
    const std::string n = script_alias_name(script);
    std::vector<std::string> lines;
    // Blank states are dropped. Each kept state i becomes alias n_i, which runs the state and then
    // points n at the next state, wrapping from the last back to 1; for states A and B, n_1 runs
    // "A; alias n n_2".
    if (const auto* t = std::get_if<ToggleScript>(&script.kind)) {
        std::vector<std::string> kept;
        for (const auto& s : t->states)
            if (!trim(s).empty()) kept.push_back(cfg_safe_text(s));
        // With no kept states, n is still defined, as an empty alias.
        if (kept.empty()) return {fmt::format("alias {} \"\"", n)};
        for (size_t i = 1; i <= kept.size(); ++i) {
            size_t j = i == kept.size() ? 1 : i + 1;
            lines.push_back(fmt::format("alias {}_{} \"{}; alias {} {}_{}\"", n, i, kept[i - 1], n, n, j));
        }
        lines.push_back(fmt::format("alias {} {}_1", n, n));
    } else if (const auto* h = std::get_if<HoldScript>(&script.kind)) {
        // The +n and -n pair that the hold script's "+n" bind calls.
        lines.push_back(fmt::format("alias +{} \"{}\"", n, cfg_safe_text(h->press)));
        lines.push_back(fmt::format("alias -{} \"{}\"", n, cfg_safe_text(h->release)));
    } else if (const auto* a = std::get_if<AliasScript>(&script.kind)) {
        lines.push_back(fmt::format("alias {} \"{}\"", n, cfg_safe_text(a->body)));
    }
    return lines;
}

std::string build_script_bind_command(const Script& script) {
    return std::visit(
        [&](const auto& k) -> std::string {
            using K = std::decay_t<decltype(k)>;
            // Buy scripts bind their buy commands directly, joined by "; ".
            if constexpr (std::is_same_v<K, BuyScript>) {
                std::string out;
                for (size_t i = 0; i < k.items.size(); ++i) {
                    if (i) out += "; ";
                    out += "buy " + k.items[i];
                }
                return out;
            } else if constexpr (std::is_same_v<K, HoldScript>) {
                return "+" + script_alias_name(script);
            } else if constexpr (std::is_same_v<K, ChatScript>) {
                std::string msg;
                for (char c : k.message) {
                    // Quotes and semicolons are dropped so the message cannot close the say
                    // command or start another command.
                    if (c == '"' || c == ';') continue;
                    msg += (c == '\n' || c == '\r') ? ' ' : c;
                }
                return std::string(k.team ? "say_team " : "say ") + trimmed(msg);
            } else {
                return script_alias_name(script);
            }
        },
        script.kind);
}

AliasMap build_script_alias_map(const std::vector<Script>& scripts) {
    AliasMap map;
    for (const Script& s : scripts) {
        const std::string n = script_alias_name(s);
        if (const auto* t = std::get_if<ToggleScript>(&s.kind)) {
            std::string joined;
            // Numbers every state by its place in the list, blank ones included, and maps the bare
            // name to all the states joined.
            for (size_t i = 0; i < t->states.size(); ++i) {
                map.insert_or_assign(fmt::format("{}_{}", n, i + 1), t->states[i]);
                if (i) joined += "; ";
                joined += t->states[i];
            }
            map.insert_or_assign(n, joined);
        } else if (const auto* h = std::get_if<HoldScript>(&s.kind)) {
            map.insert_or_assign("+" + n, h->press);
            map.insert_or_assign("-" + n, h->release);
        } else if (const auto* a = std::get_if<AliasScript>(&s.kind)) {
            map.insert_or_assign(n, a->body);
        }
    }
    return map;
}

std::vector<std::string> collect_script_alias_names(const std::vector<Script>& scripts) {
    std::vector<std::string> names;
    names.reserve(scripts.size());
    for (const Script& s : scripts) names.push_back(script_alias_name(s));
    return names;
}

std::string build_program_cfg_text(const std::optional<std::string>& crosshair_cfg, const std::vector<Script>& scripts) {
    std::string out =
        "// Generated by Quellmark - changes here are overwritten.\n"
        "// Executed from autoexec.cfg; reload in-game with: exec quellmark\n\n";
    if (crosshair_cfg) out += "// ---- crosshair\n" + *crosshair_cfg + "\n\n";

    auto has_alias = [](const Script& s) {
        return std::holds_alternative<ToggleScript>(s.kind) || std::holds_alternative<HoldScript>(s.kind) ||
               std::holds_alternative<AliasScript>(s.kind);
    };
    // A section header is written only when at least one script needs that section.
    bool any_alias = false, any_key = false;
    for (const Script& s : scripts) {
        any_alias = any_alias || has_alias(s);
        any_key = any_key || s.key.has_value();
    }
    if (any_alias) {
        out += "// ---- scripts\n";
        for (const Script& s : scripts) {
            if (!has_alias(s)) continue;
            out += fmt::format("// {} ({})\n", single_line_text(s.name), script_kind_label(s.kind));
            for (const auto& line : build_script_lines(s)) out += line + "\n";
        }
        out += "\n";
    }
    if (any_key) {
        out += "// ---- script binds\n";
        for (const Script& s : scripts) {
            if (!s.key) continue;
            // The key "SEMICOLON" is written as "semicolon"; any other key goes through
            // single_line_text so it cannot break its quotes.
            std::string key = *s.key == "SEMICOLON" ? std::string("semicolon") : single_line_text(*s.key);
            out += fmt::format("bind \"{}\" \"{}\"\n", key, cfg_safe_text(build_script_bind_command(s)));
        }
        out += "\n";
    }
    out += "echo \"[Quellmark] config loaded\"\n";
    return out;
}

}  // namespace qm
