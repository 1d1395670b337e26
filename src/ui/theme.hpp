// The dark theme of ImGui's own widgets, built from the accent colour.
#pragma once

#include <imgui.h>

#include "ui/color.hpp"

namespace qm::ui {

inline constexpr float kSliderWidth = 160.0f;  // ImGui's own sliders
inline constexpr float kComboWidth = 180.0f;   // combo boxes without a width of their own

// The whole style: ImGui's dark style with the theme's values over it.
ImGuiStyle build_theme(Rgb accent);

// Stores the accent in the accent cell and installs the theme.
void apply_theme(Rgb accent);

}  // namespace qm::ui
