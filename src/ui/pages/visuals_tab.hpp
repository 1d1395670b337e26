// The Visuals page: per-program digital vibrance rules, and what the watcher sees of the
// displays and the program in the foreground. It never calls the vibrance backend itself;
// what it decides without a window is in watcher/visuals_page.hpp.
#pragma once

#include "ui/page_context.hpp"
#include "watcher/visuals_page.hpp"

namespace qm {

void show_visuals_tab(VisualsPage& page, PageContext& ctx);
void show_vibrance_card(PageContext& ctx);
void show_vibrance_games_card(VisualsPage& page, PageContext& ctx);
// The "Displays" and "Note" cards.
void show_displays_card(PageContext& ctx);

}  // namespace qm
