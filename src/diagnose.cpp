#include "diagnose.hpp"

#include <array>

#include "core/text.hpp"
#include "platform/console.hpp"

namespace qm {

namespace {

constexpr std::array<std::string_view, 10> kStyleNames = {
    "Dynamic cross", "Dynamic circle",   "Dynamic cross (legacy)", "Static circle", "Static cross",
    "Static cross (shot feedback)", "Dot only", "Dynamic quad", "Static square", "Static quad",
};

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

void append_escaped_control(std::string& out, char32_t c) { out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c)); }

// One report line. Names from outside (display names, persona names, paths) can hold
// control characters; escaped, they can neither forge report lines nor drive the terminal.
void add_line(std::string& out, std::string_view line) {
    for (size_t i = 0; i < line.size();) {
        char32_t c = next_code_point(line, i);
        if (is_control(c))
            append_escaped_control(out, c);
        else
            append_utf8(out, c);
    }
    out += '\n';
}

}  // namespace

std::string_view crosshair_style_name(std::uint8_t style) {
    return style < kStyleNames.size() ? kStyleNames[style] : std::string_view("Unknown");
}

std::string crosshair_report_text(std::string_view share_code, const Crosshair& c) {
    return fmt::format("Crosshair: {} ({}, length {}, gap {}, thickness {})", share_code, crosshair_style_name(c.style),
                       unsigned{c.length}, int{c.gap}, unsigned{c.thickness});
}

std::string debug_text(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        char32_t c = next_code_point(s, i);
        switch (c) {
        case U'\\': out += "\\\\"; break;
        case U'"': out += "\\\""; break;
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\t': out += "\\t"; break;
        case U'\0': out += "\\0"; break;
        default:
            if (is_control(c))
                append_escaped_control(out, c);
            else
                append_utf8(out, c);
        }
    }
    out += '"';
    return out;
}

std::string debug_path(const std::filesystem::path& p) { return debug_text(path_display(p)); }

std::string debug_optional_id(const std::optional<std::uint32_t>& id) {
    return id ? fmt::format("Some({})", *id) : std::string("None");
}

std::string debug_optional_path(const std::optional<std::filesystem::path>& p) {
    return p ? "Some(" + debug_path(*p) + ")" : std::string("None");
}

std::string debug_optional_foreground(const std::optional<Foreground>& f) {
    if (!f) return "None";
    return fmt::format("Some(Foreground {{ exe: {}, monitor: {} }})", debug_text(f->exe), debug_text(f->monitor));
}

std::string vibrance_report_lines(Result<NvapiBackend> opened) {
    std::string out;
    if (!opened) {
        add_line(out, fmt::format("Vibrance backend unavailable: {}", opened.error().display()));
        return out;
    }
    std::string name = opened->name();
    auto levels = opened->read_levels();
    if (!levels) {
        add_line(out, fmt::format("Vibrance backend unavailable: {}", levels.error().display()));
        return out;
    }
    add_line(out, fmt::format("Vibrance backend: {}", name));
    for (const DisplayLevel& d : *levels)
        add_line(out, fmt::format("  {}  {}% (raw {} in {}..={})", d.name, level_to_percent(d), d.current, d.min, d.max));
    return out;
}

void print_diagnostic_report() {
    write_stdout(vibrance_report_lines(open_nvapi()));

    std::string out;
    add_line(out, "Foreground: " + debug_optional_foreground(foreground_process()));
    write_stdout(out);

    // TODO(diagnose): the lines below wait for Steam discovery and the account's settings
    // files; each is printed once its service is in the build, never guessed.
    // TODO(diagnose): "Steam: not found" (ending the report) or "Steam: {}" from find_steam_dir().
    // TODO(diagnose): "Logged in: {}" with debug_optional_id(read_active_steam_user()).
    // TODO(diagnose): "CS2 cfg folder: {}" with debug_optional_path(find_game_cfg_dir(steam)).
    // TODO(diagnose): for the active account: crosshair_report_text of encode_share_code and
    //                 crosshair_from_convars of read_convars(account_cfg_dir(steam, id)), or
    //                 "Crosshair: {:#}"; "Binds: {} keys" from read_key_bindings(keys_vcfg_path(..)),
    //                 or "Binds: {:#}".
    // TODO(diagnose): "  {} [{}]" per account of list_steam_accounts(steam).
}

}  // namespace qm
