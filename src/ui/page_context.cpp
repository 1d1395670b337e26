#include "ui/page_context.hpp"

#include "ui/reports.hpp"
#include "ui/services.hpp"
#include "ui/pages/update_ui.hpp"

namespace qm {

Config& PageContext::config() const { return app_.config; }
const std::vector<SteamAccount>& PageContext::accounts() const { return app_.accounts; }
const std::optional<std::filesystem::path>& PageContext::steam_dir() const { return app_.steam_dir; }
Instant PageContext::now() const { return app_.now(); }
const AppSeams& PageContext::seams() const { return app_.seams; }
const Repaint& PageContext::repaint() const { return app_.repaint; }
float PageContext::display_height() const { return app_.display_height; }
float PageContext::content_scale() const { return app_.content_scale; }

void PageContext::toast_ok(std::string text) const { qm::toast_ok(app_, std::move(text)); }
void PageContext::toast_error(std::string text) const { qm::toast_error(app_, std::move(text)); }
void PageContext::toast_result(Result<std::string> result) const { qm::toast_result(app_, std::move(result)); }
void PageContext::ask_confirm(std::string_view title, std::string message, std::string_view button,
                              std::function<void(App&)> action) const {
    qm::ask_confirm(app_, title, std::move(message), button, std::move(action));
}

bool PageContext::start_account_write(std::optional<uint32_t> account, std::string control,
                                      std::function<WriteFinish()> work) const {
    return qm::start_account_write(app_, account, std::move(control), std::move(work));
}
bool PageContext::account_write_running(std::string_view control) const {
    return qm::account_write_running(app_, control);
}

// --- Configs, Crosshair, Visuals and Misc pages ---
std::function<void(App&)> PageContext::later(std::function<void(const PageContext&)> action) {
    return [action = std::move(action)](App& app) { action(PageContext(app)); };
}
const std::vector<SnapshotEntry>& PageContext::snapshots() const { return app_.snapshots; }
void PageContext::refresh_snapshots_later() const { qm::refresh_snapshots_later(app_); }
GameDef PageContext::cs2_game() const { return qm::cs2_game(app_); }
void PageContext::refresh_steam() const { qm::refresh_steam(app_); }
std::string PageContext::account_label(std::optional<uint32_t> account_id) const {
    return qm::account_label(app_, account_id);
}
void PageContext::reload_binds() const { qm::reload_binds(app_); }
uint64_t PageContext::auto_restores() const { return app_.watcher_shared->lock()->auto_restores; }
bool PageContext::cs2_running() const { return app_.cs2_running; }
std::optional<std::filesystem::path> PageContext::selected_account_cfg_dir() const {
    return qm::selected_account_cfg_dir(app_);
}
AccountWriteSeams PageContext::account_write_seams() const { return qm::account_write_seams(app_); }
void PageContext::read_watcher(const std::function<void(const WatcherState&)>& read) const {
    read(*app_.watcher_shared->lock());
}
const std::optional<std::filesystem::path>& PageContext::game_cfg_dir() const { return app_.game_cfg_dir; }
void PageContext::show_updates_card() const { qm::show_updates_card(app_); }

}  // namespace qm
