// The Crosshair tab: the editor cards (left), the preview, share-code, apply and library
// cards (right), the save to the account, and the preview's image job.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "settings/config.hpp"
#include "core/error.hpp"
#include "crosshair/crosshair.hpp"
#include "ui/app.hpp"
#include "ui/pages/crosshair_page.hpp"

namespace qm {

inline constexpr std::string_view kCrosshairSaveReason = "Before crosshair change";
inline constexpr std::string_view kCrosshairSaved = "Crosshair saved - it's active next time CS2 starts.";
inline constexpr std::string_view kNoAccountSelected = "no account selected";
inline constexpr std::string_view kNoCrosshairFound =
    "Couldn't find a crosshair code or cl_crosshair commands in that text.";

void show_crosshair_editor_cards(App& app);
void show_crosshair_preview_card(App& app);
void show_share_code_card(App& app);
void show_crosshair_apply_card(App& app);
void show_crosshair_library_card(App& app);

// The confirmed "Save to account".
void save_crosshair_to_account(App& app);
// "Load from account": replaces the live crosshair; the report text or the error.
Result<std::string> load_crosshair_from_account(App& app);

// The import field's rule: a code (trimmed, "CS…" without spaces) or console commands.
// On success `crosshair` is replaced and the report text given.
Result<std::string> import_crosshair_text(std::string_view text, Crosshair& crosshair);
// "Apply in-game": writes qm_crosshair.cfg into the game's cfg folder, then `copy` puts
// "exec qm_crosshair" on the clipboard.
Result<std::string> apply_crosshair_in_game(const std::optional<std::filesystem::path>& steam_dir,
                                            const Crosshair& crosshair,
                                            const std::function<void(std::string_view)>& copy);
// The library's "Save current" entry: the trimmed name or "Crosshair {n}".
SavedCrosshair library_entry(std::string_view name, size_t library_size, const Crosshair& crosshair);
// At most the first 10 bytes of a code, never cutting a character.
std::string_view code_prefix(std::string_view code);

// Starts listing the map screenshots and the account's screenshots on a job (once per run)
// and takes the lists when the job is done.
void load_background_lists(App& app);
// The lists job's work: reads the game's archive directory and the account's screenshots.
BackgroundLists list_backgrounds(const std::optional<std::filesystem::path>& steam_dir,
                                 std::optional<uint32_t> account);
// Decodes the entries whose codes changed since the last call; keeps the rest.
void refresh_library_decodes(LibraryDecodes& decodes, const std::vector<SavedCrosshair>& library);
// Takes a finished image message and starts a load when one is due.
void pump_preview_image(App& app);

}  // namespace qm
