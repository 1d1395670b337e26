// The Visuals page: per-program digital vibrance rules, and what the watcher sees of the
// displays and the program in the foreground. It never calls the vibrance backend itself;
// what it decides without a window is in watcher/visuals_page.hpp.
#pragma once

#include "ui/app.hpp"
#include "watcher/visuals_page.hpp"

namespace qm {

void show_visuals_tab(App& app);
void show_vibrance_card(App& app);
void show_vibrance_games_card(App& app);
// The "Displays" and "Note" cards.
void show_displays_card(App& app);

}  // namespace qm
