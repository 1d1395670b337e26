// The Binds tab: the key picture, the Key card that edits one key's command, the binds
// file card (save, revert, reload, copy) and the list of all binds.
#pragma once

#include <span>
#include <string>

#include "binds/binds.hpp"
#include "binds/binds_editor.hpp"
#include "ui/page_context.hpp"

namespace qm {

// Once per frame while the page is shown.
void show_binds_tab(BindsEditor& page, PageContext& ctx);
void show_key_card(BindsEditor& page, PageContext& ctx, const AliasMap& aliases,
                   std::span<const std::string> alias_names);
void show_binds_file_card(BindsEditor& page, PageContext& ctx);
void show_all_binds_card(BindsEditor& page);

// The confirmed "Save to account", on a job; reports through a toast.
void save_binds(BindsEditor& page, PageContext& ctx);
inline constexpr std::string_view kSaveBindsControl = "save binds";

}  // namespace qm
