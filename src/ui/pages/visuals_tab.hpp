// The Visuals page: per-program digital vibrance rules, and what the watcher sees of the
// displays and the program in the foreground. It never calls the vibrance backend itself;
// what it decides without a window is in watcher/visuals_page.hpp.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/file_dialog.hpp"
#include "platform/system.hpp"
#include "settings/config.hpp"
#include "ui/page_context.hpp"
#include "watcher/visuals_page.hpp"
#include "watcher/watcher.hpp"

namespace qm {

// What the page reaches besides its own state: the vibrance settings it edits, what the
// watcher thread shares (read under its lock), and the system's file dialog and program list.
struct VisualsNeeds {
    VibranceSettings& vibrance;
    WatcherShared& watcher;
    const std::function<PickedFile(std::string_view filter, std::string_view extension)>& open_file;
    const std::function<std::vector<RunningApp>()>& list_running_apps;
};

void show_visuals_tab(VisualsPage& page, const VisualsNeeds& needs, PageContext& ctx);
void show_vibrance_card(VibranceSettings& vibrance);
void show_vibrance_games_card(VisualsPage& page, const VisualsNeeds& needs, PageContext& ctx);
// The "Displays" and "Note" cards.
void show_displays_card(WatcherShared& watcher);

}  // namespace qm
