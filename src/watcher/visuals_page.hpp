// The Visuals page's state and what it decides without a window: adding a program's rule,
// the rules' and running programs' labels, and what the Displays card shows of the
// watcher's state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/system.hpp"
#include "settings/config.hpp"
#include "watcher.hpp"

namespace qm {

inline constexpr uint8_t kNewRulePercent = 80;

// Appends an enabled rule at 80 % for `exe` unless a rule already names it (ASCII case
// ignored). False when nothing was added.
bool add_vibrance_rule(VibranceSettings& vibrance, std::string_view exe);

// What the Visuals page remembers between frames; never saved.
class VisualsPage {
public:
    std::string new_exe;  // the Games card's program-name field, edited in place by the window

    // The Games card's last list of running programs, taken when its menu opens.
    const std::vector<RunningApp>& running_apps() const { return running_apps_; }
    void set_running_apps(std::vector<RunningApp> apps) { running_apps_ = std::move(apps); }
    // A program chosen in the card (typed, browsed or picked): its rule is added as by
    // add_vibrance_rule and the field empties.
    void add_program(VibranceSettings& vibrance, std::string_view exe) {
        add_vibrance_rule(vibrance, exe);
        new_exe.clear();
    }

private:
    std::vector<RunningApp> running_apps_;
};
// The name the field's text stands for: trimmed; none when blank.
std::optional<std::string> pending_program_name(std::string_view field_text);
// A rule's chip label; the game's own rule gets its full name.
std::string vibrance_rule_label(const VibranceRule& rule);
bool is_default_vibrance_rule(const VibranceRule& rule);
// "<exe>  —  <first 36 characters of the title>".
std::string running_app_label(const RunningApp& app);
// A display or monitor device name without its leading "\\.\" parts.
std::string_view short_display_name(std::string_view name);

// What the Displays card shows, taken from the watcher's state.
struct DisplayRowView {
    std::string name;
    std::string badge;
    bool focused = false;  // badge in the accent colour, else grey "DESKTOP"
    float fill = 0.0f;     // filled part of the level bar, 0..1
    std::string levels;    // "{}%  (raw {} of {}..{})"
};
struct DisplaysCardView {
    enum class Backend : uint8_t { Detecting, Ready, Unavailable, NotHere };
    Backend backend = Backend::Detecting;
    std::string backend_text;
    std::vector<DisplayRowView> rows;
    std::string focused_line;
};
DisplaysCardView displays_card_view(const WatcherState& state);

}  // namespace qm
