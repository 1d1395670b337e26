// The window's pages, one row each, in the sidebar's order: the name of its `Tab`, the
// sidebar's icon and label, the function that draws the page and the App member that holds
// the page's own state (the draw function's first argument). The frame, the page switch,
// the tests and the window scripts (tools/window_session.sh reads the labels from here) all
// take the pages from this list; a new page is its own files and one row.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// ROW(tab, icon, label, draw function, App member)
#define QM_PAGE_TABLE(ROW)                                                                 \
    ROW(Crosshair, "\xE2\x8A\x95", "CROSSHAIR", show_crosshair_tab, crosshair_page) /* U+2295 */ \
    ROW(Binds, "\xE2\x8C\xA8", "BINDS", show_binds_tab, binds)                        /* U+2328 */ \
    ROW(Scripts, "\xE2\x9A\xA1", "SCRIPTS", show_scripts_tab, scripts_page)          /* U+26A1 */ \
    ROW(Servers, "\xF0\x9F\x8C\x90", "SERVERS", show_servers_tab, servers_page)      /* U+1F310 */ \
    ROW(Cloud, "\xE2\x98\x81", "CLOUD", show_cloud_tab, cloud)                        /* U+2601 */ \
    ROW(Visuals, "\xF0\x9F\x91\x81", "VISUALS", show_visuals_tab, visuals_page)      /* U+1F441 */ \
    ROW(Configs, "\xF0\x9F\x92\xBE", "CONFIGS", show_configs_tab, configs_page)      /* U+1F4BE */ \
    ROW(Misc, "\xE2\x9A\x99", "MISC", show_misc_tab, misc_page)                       /* U+2699 */

namespace qm {

// The selected page; the byte values are the sidebar's row numbers.
#define QM_PAGE_ENUM(tab, icon, label, draw, member) tab,
enum class Tab : uint8_t { QM_PAGE_TABLE(QM_PAGE_ENUM) };
#undef QM_PAGE_ENUM

struct PageInfo {
    Tab tab;
    std::string_view icon;
    std::string_view label;  // the sidebar's, and the name of its entry for the keyboard
};

#define QM_PAGE_INFO(tab, icon, label, draw, member) PageInfo{Tab::tab, icon, label},
inline constexpr std::array kPages = {QM_PAGE_TABLE(QM_PAGE_INFO)};
#undef QM_PAGE_INFO

inline constexpr int kTabCount = static_cast<int>(kPages.size());

constexpr const PageInfo& page_info(Tab tab) { return kPages[static_cast<size_t>(tab)]; }

}  // namespace qm
