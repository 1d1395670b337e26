// The dark theme of ImGui's own widgets, built from the accent colour.
#pragma once

#include <imgui.h>

#include "ui/color.hpp"

namespace qm::ui {

// The whole style: ImGui's dark style with the theme's values over it.
ImGuiStyle build_theme(Rgb accent);

// Stores the accent in the accent cell and installs the theme.
void apply_theme(Rgb accent);

}  // namespace qm::ui
