// The Misc page: accent colour, updates, start with Windows, folder shortcuts and the
// Steam rescan, About, and the activity log.
#pragma once

#include <array>
#include <string_view>

#include "settings/config.hpp"
#include "settings/misc_page.hpp"
#include "ui/page_context.hpp"

namespace qm {

struct AccentSwatch {
    std::string_view name;
    Rgb color;
};
inline constexpr std::array<AccentSwatch, 6> kAccentPalette = {{
    {"Lime", {149, 184, 6}},
    {"Cyan", {55, 177, 218}},
    {"Magenta", {204, 70, 205}},
    {"Red", {220, 60, 60}},
    {"Orange", {235, 140, 30}},
    {"Purple", {140, 100, 240}},
}};

inline constexpr std::string_view kMakerName = "Harrowfen";
inline constexpr std::string_view kMakerSite = "https://quellmark.app";
inline constexpr std::string_view kMakerHost = "quellmark.app";

// The page: the cards beside the activity log.
void show_misc_tab(MiscPage& page, PageContext& ctx);

// The cards, top to bottom.
void show_menu_card(PageContext& ctx);
void show_startup_card(MiscPage& page, PageContext& ctx);
void show_files_card(PageContext& ctx);
void show_about_card(PageContext& ctx);
void show_activity_card(PageContext& ctx);

}  // namespace qm
