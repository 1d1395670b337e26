// The content area right of the sidebar: its scroll area, the dispatch to the selected
// tab, and the two-column split every page uses.
#pragma once

#include <functional>

#include "ui/layout.hpp"

namespace qm {

// Declared only: the pages include this for two_columns, and a page's file that does not reach
// the App compiles without every other page's header.
class App;

// A scroll area over `area` with its own scroll position per tab; its body is show_tab_content.
void show_content_area(App& app, const ui::Rect& area);
void show_tab_content(App& app);

// Splits the available width: `fraction` of it (less the 14 px gap) for the left column.
void two_columns(float fraction, const std::function<void()>& left, const std::function<void()>& right);

}  // namespace qm
