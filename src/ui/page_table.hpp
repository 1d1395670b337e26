// The window's pages, one row each, in the sidebar's order: the name of its `Tab`, the
// sidebar's icon and label, the type of the page's own state (the App holds one member of it,
// named in the row) and the function that draws the page. A draw function takes that state,
// the page's own part of the rest when it has one (ui/page_contexts.hpp builds it), and the
// shared PageContext. The App, the page switch, the frame, the tests and the window scripts
// (tools/pages.sh reads the labels from here) all take the pages from this list: a
// new page is its own files, its header's line below and one row.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "ui/pages/binds_tab.hpp"
#include "ui/pages/cloud_tab.hpp"
#include "ui/pages/configs_tab.hpp"
#include "ui/pages/crosshair_tab.hpp"
#include "ui/pages/misc_tab.hpp"
#include "ui/pages/scripts_tab.hpp"
#include "ui/pages/servers_tab.hpp"
#include "ui/pages/visuals_tab.hpp"

// ROW(tab, icon, label, state type, App member, draw function)
#define QM_PAGE_TABLE(ROW)                                                                                  \
    ROW(Crosshair, "\xE2\x8A\x95", "CROSSHAIR", CrosshairView, crosshair_page, show_crosshair_tab) /* U+2295 */ \
    ROW(Binds, "\xE2\x8C\xA8", "BINDS", BindsEditor, binds_page, show_binds_tab)                   /* U+2328 */ \
    ROW(Scripts, "\xE2\x9A\xA1", "SCRIPTS", ScriptsPage, scripts_page, show_scripts_tab)           /* U+26A1 */ \
    ROW(Servers, "\xF0\x9F\x8C\x90", "SERVERS", ServersPage, servers_page, show_servers_tab)       /* U+1F310 */ \
    ROW(Cloud, "\xE2\x98\x81", "CLOUD", CloudPage, cloud_page, show_cloud_tab)                     /* U+2601 */ \
    ROW(Visuals, "\xF0\x9F\x91\x81", "VISUALS", VisualsPage, visuals_page, show_visuals_tab)       /* U+1F441 */ \
    ROW(Configs, "\xF0\x9F\x92\xBE", "CONFIGS", ConfigsPage, configs_page, show_configs_tab)       /* U+1F4BE */ \
    ROW(Misc, "\xE2\x9A\x99", "MISC", MiscPage, misc_page, show_misc_tab)                          /* U+2699 */

namespace qm {

// The selected page; the byte values are the sidebar's row numbers.
#define QM_PAGE_ENUM(tab, icon, label, State, member, draw) tab,
enum class Tab : uint8_t { QM_PAGE_TABLE(QM_PAGE_ENUM) };
#undef QM_PAGE_ENUM

struct PageInfo {
    Tab tab;
    std::string_view icon;
    std::string_view label;  // the sidebar's, and the name of its entry for the keyboard
};

#define QM_PAGE_INFO(tab, icon, label, State, member, draw) PageInfo{Tab::tab, icon, label},
inline constexpr std::array kPages = {QM_PAGE_TABLE(QM_PAGE_INFO)};
#undef QM_PAGE_INFO

inline constexpr int kTabCount = static_cast<int>(kPages.size());

constexpr const PageInfo& page_info(Tab tab) { return kPages[static_cast<size_t>(tab)]; }

}  // namespace qm
