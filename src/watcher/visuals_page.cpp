/*
 * Helpers for the Visuals page that need no window: rule bookkeeping, labels, and
 * displays_card_view, which turns a copy of the watcher's state into the rows and texts the
 * Displays card draws.
 */
#include "visuals_page.hpp"

#include <fmt/format.h>

#include "core/text.hpp"

namespace qm {

namespace {

constexpr std::string_view kDefaultExe = "cs2.exe";

}  // namespace

// Matched ignoring ASCII case, so any spelling of the default program's name gets the special
// label.
bool is_default_vibrance_rule(const VibranceRule& rule) { return ascii_iequals(rule.exe, kDefaultExe); }

std::string vibrance_rule_label(const VibranceRule& rule) {
    if (is_default_vibrance_rule(rule)) return "Counter-Strike 2  (cs2.exe)";
    return rule.exe;
}

// Names are compared ignoring ASCII case but stored as given. No trimming happens here, so "
// a.exe" and "a.exe" count as different names.
bool add_vibrance_rule(VibranceSettings& vibrance, std::string_view exe) {
    for (const VibranceRule& r : vibrance.rules)
        if (ascii_iequals(r.exe, exe)) return false;
    vibrance.rules.push_back(VibranceRule{std::string(exe), kNewRulePercent, true});
    return true;
}

std::optional<std::string> pending_program_name(std::string_view field_text) {
    std::string_view t = trim(field_text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

std::string running_app_label(const RunningApp& app) {
    return fmt::format("{}  \xE2\x80\x94  {}", app.exe, code_point_prefix(app.title, 36));
}

// Strips the prefix as many times as it repeats, so \\.\DISPLAY1 shows as DISPLAY1; a name without
// the prefix is returned unchanged.
std::string_view short_display_name(std::string_view name) {
    constexpr std::string_view kPrefix = "\\\\.\\";
    while (name.starts_with(kPrefix)) name.remove_prefix(kPrefix.size());
    return name;
}

// The focused badge is matched against the full device name, before shortening, and NotHere leaves
// backend_text empty. Example: a level giving 75 % fills half the bar, since (75 - 50) / 50 = 0.5.
// The last line follows the foreground program whether or not any rule matched it.
DisplaysCardView displays_card_view(const WatcherState& state) {
    DisplaysCardView v;
    switch (state.backend_status.kind) {
    case BackendStatus::Kind::Detecting:
        v.backend = DisplaysCardView::Backend::Detecting;
        v.backend_text = "Detecting GPU\xE2\x80\xA6";
        break;
    case BackendStatus::Kind::Ready:
        v.backend = DisplaysCardView::Backend::Ready;
        v.backend_text = fmt::format("{} driver", state.backend_status.text);
        break;
    case BackendStatus::Kind::Unavailable:
        v.backend = DisplaysCardView::Backend::Unavailable;
        v.backend_text = state.backend_status.text;
        break;
    case BackendStatus::Kind::NotHere:
        v.backend = DisplaysCardView::Backend::NotHere;  // the window says it in the build's own words
        break;
    }
    for (const DisplayLevel& d : state.displays) {
        DisplayRowView row;
        row.name = std::string(short_display_name(d.name));
        if (state.focused && ascii_iequals(state.focused->monitor, d.name)) {
            row.focused = true;
            row.badge = to_upper_unicode(state.focused->exe);
        } else {
            row.badge = "DESKTOP";
        }
        const uint8_t p = level_to_percent(d);
        row.fill = static_cast<float>(p - 50) / 50.0f;
        row.levels = fmt::format("{}%  (raw {} of {}..{})", p, d.current, d.min, d.max);
        v.rows.push_back(std::move(row));
    }
    if (state.foreground)
        v.focused_line = fmt::format("Focused: {} on {}", state.foreground->exe, short_display_name(state.foreground->monitor));
    else
        v.focused_line = "Focused: \xE2\x80\x94";
    return v;
}

}  // namespace qm
