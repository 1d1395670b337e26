// The Scripts tab: the script list with new scripts and templates, the editor of the
// selected script with its key, the text it generates, and writing quellmark.cfg.
#pragma once

#include <string>
#include <vector>

#include "binds/binds.hpp"
#include "scripts/page.hpp"
#include "settings/config.hpp"
#include "scripts/scripts.hpp"
#include "ui/color.hpp"
#include "ui/page_context.hpp"

namespace qm {

// What the page changes besides its own state: the CS2 settings (the scripts, and the cfg
// text made of them), and the bindings the Binds page edits, which keep a script's key bound.
struct ScriptsNeeds {
    Cs2Settings& cs2;
    KeyBinder binds;
};

// Once per frame while the page is shown.
void show_scripts_tab(ScriptsPage& page, const ScriptsNeeds& needs, PageContext& ctx);
// The left column's cards "Scripts" and "Install", the right column's "Script" and "Generated".
void show_scripts_card(ScriptsPage& page, const ScriptsNeeds& needs);
void show_install_button(const ScriptsNeeds& needs, PageContext& ctx);
void show_script_card(ScriptsPage& page, const ScriptsNeeds& needs);
// The buy editor of a Buy script's item list; edits the list in place.
void show_buy_editor(std::vector<std::string>& items);

// The kind's colour of the badges.
ImU32 script_kind_color(const ScriptKind& kind);

}  // namespace qm
