// The Binds tab: the key picture, the Key card that edits one key's command, the binds
// file card (save, revert, reload, copy) and the list of all binds.
#pragma once

#include <imgui.h>

#include <string>
#include <vector>

#include "binds/binds.hpp"
#include "binds/binds_editor.hpp"
#include "settings/config.hpp"
#include "ui/page_context.hpp"

namespace qm {

// What the page reaches besides its own state: the CS2 settings (a key takes a script, and
// the saved file needs the program's cfg when scripts are bound) and the Scripts page's
// aliases, which colour the picture and complete commands (for this frame).
struct BindsNeeds {
    Cs2Settings& cs2;
    const AliasMap& aliases;
    const std::vector<std::string>& alias_names;
};

// Once per frame while the page is shown.
void show_binds_tab(BindsEditor& page, const BindsNeeds& needs, PageContext& ctx);
// Returns the id of the Key card's Command field (drawn or not).
ImGuiID show_key_card(BindsEditor& page, const BindsNeeds& needs);
void show_binds_file_card(BindsEditor& page, const BindsNeeds& needs, PageContext& ctx);
// A row chosen hands Tab on to `command_field`.
void show_all_binds_card(BindsEditor& page, ImGuiID command_field);

// The confirmed "Save to account", on a job; reports through a toast.
void save_binds(BindsEditor& page, const Cs2Settings& cs2, PageContext& ctx);
inline constexpr std::string_view kSaveBindsControl = "save binds";

}  // namespace qm
