// The Crosshair tab: the editor cards (left), the preview, share-code, apply and library
// cards (right). What they decide without a window is the page's own (crosshair/page.hpp).
#pragma once

#include <string>

#include "core/error.hpp"
#include "crosshair/page.hpp"
#include "settings/config.hpp"
#include "ui/page_context.hpp"
#include "ui/pages/crosshair_view.hpp"

namespace qm {

// What the page changes besides its own state: the CS2 settings (the crosshair, its library,
// the preview's background and the cfg switch).
struct CrosshairNeeds {
    Cs2Settings& cs2;
};

// The page: the editor cards beside the preview, share-code, apply and library cards.
void show_crosshair_tab(CrosshairView& page, const CrosshairNeeds& needs, PageContext& ctx);
void show_crosshair_editor_cards(const CrosshairNeeds& needs);
void show_crosshair_preview_card(CrosshairView& page, const CrosshairNeeds& needs, PageContext& ctx);
void show_share_code_card(CrosshairPage& page, const CrosshairNeeds& needs, PageContext& ctx);
void show_crosshair_apply_card(const CrosshairNeeds& needs, PageContext& ctx);
void show_crosshair_library_card(CrosshairPage& page, const CrosshairNeeds& needs);

// The confirmed "Save to account", on a job; reports through a toast.
void save_crosshair_to_account(const CrosshairNeeds& needs, PageContext& ctx);
inline constexpr std::string_view kSaveCrosshairControl = "save crosshair";
// "Load from account": replaces the live crosshair; the report text or the error.
Result<std::string> load_crosshair_from_account(const CrosshairNeeds& needs, const PageContext& ctx);

}  // namespace qm
