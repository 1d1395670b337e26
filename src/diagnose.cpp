/*
 * Builds the text of the diagnostic report and writes it to standard output in stages. The
 * vibrance lines come first, then foreground, Steam and config-folder lines, then the active
 * account's crosshair and bind count, then every Steam account. Each failure becomes a report line
 * instead of ending the report, except that a missing Steam folder stops it after its own line.
 * Outside text passes through add_line or debug_text, which escape control characters so the text
 * prints as visible escapes.
 */
#include "diagnose.hpp"

#include "core/text.hpp"
#include "crosshair/share_code.hpp"
#include "steam/game_files.hpp"
#include "platform/console.hpp"
#include "steam/steam.hpp"

namespace qm {

namespace {

// C0 controls below space, DEL, and the C1 range 0x80 to 0x9F.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

void append_escaped_control(std::string& out, char32_t c) { out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c)); }

// One report line. Names from outside (display names, persona names, paths) can hold
// control characters; escaped, they can neither forge report lines nor drive the terminal.
void add_line(std::string& out, std::string_view line) {
    for (size_t i = 0; i < line.size();) {
        // next_code_point advances i past the decoded character, which is why the loop has no
        // increment.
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
    std::string_view label = crosshair_style_label(style);
    // Any style the label table does not know falls back to "Unknown" instead of an empty name.
    return label.empty() ? std::string_view("Unknown") : label;
}

std::string crosshair_report_text(std::string_view share_code, const Crosshair& c) {
    // The brace casts widen the fields to int types, so fmt prints them as numbers and not as
    // characters.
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
    // A tab inside abc\tdef comes out as "abc\tdef", quotes included.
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

// Two separate failures are possible: the backend failing to open, and the open backend failing to
// read its levels. Either gives a single "unavailable" line and nothing else.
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
    // Written on its own, before any Steam lookup, so it appears even if the later steps stop
    // early.
    write_stdout(vibrance_report_lines(open_nvapi()));

    std::string out;
    add_line(out, "Foreground: " + debug_optional_foreground(foreground_process()));
    std::optional<std::filesystem::path> steam = find_steam_dir();
    // With no Steam folder there is no account, config or bind to report, so the report ends here.
    if (!steam) {
        add_line(out, "Steam: not found");
        write_stdout(out);
        return;
    }
    add_line(out, "Steam: " + path_display(*steam));
    // Read once: the crosshair and binds lines belong to the account the report names.
    const std::optional<std::uint32_t> active = read_active_steam_user();
    add_line(out, "Logged in: " + debug_optional_id(active));
    add_line(out, "CS2 cfg folder: " + debug_optional_path(find_game_cfg_dir(*steam)));
    // Flushes the header lines before reading config files, and the buffer is then reused for the
    // rest.
    write_stdout(out);
    out.clear();

    // Crosshair and binds need an account folder, so they are skipped when nobody is logged in.
    // The account list below still prints.
    if (active) {
        std::filesystem::path cfg = account_cfg_dir(*steam, *active);
        if (auto convars = read_convars(cfg)) {
            Crosshair c = crosshair_from_convars(*convars);
            add_line(out, crosshair_report_text(encode_share_code(c), c));
        } else {
            add_line(out, "Crosshair: " + convars.error().display());
        }
        if (auto binds = read_key_bindings(keys_vcfg_path(cfg)))
            add_line(out, fmt::format("Binds: {} keys", binds->size()));
        else
            add_line(out, "Binds: " + binds.error().display());
    }
    // Listed whether or not an account is active, one indented line per account with its id in
    // brackets.
    for (const SteamAccount& a : list_steam_accounts(*steam))
        add_line(out, fmt::format("  {} [{}]", steam_account_label(a), a.account_id));
    write_stdout(out);
}

}  // namespace qm
