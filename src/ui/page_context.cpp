#include "ui/page_context.hpp"

#include "ui/reports.hpp"
#include "ui/services.hpp"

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
bool PageContext::account_write_running(std::string_view control) const {
    return qm::account_write_running(app_, control);
}

void PageContext::ask_confirm(std::string_view title, std::string message, std::string_view button,
                              PageAction action) const {
    qm::ask_confirm(app_, title, std::move(message), button, [action = std::move(action)](App& a) {
        PageContext ctx(a);
        action(ctx);
    });
}

bool PageContext::start_account_write(std::optional<uint32_t> account, std::string control,
                                      std::function<PageAction()> work) const {
    return qm::start_account_write(app_, account, std::move(control), [work = std::move(work)]() -> WriteFinish {
        PageAction finish = work();
        if (!finish) return nullptr;  // nothing to report
        return [finish = std::move(finish)](App& a) {
            PageContext ctx(a);
            finish(ctx);
        };
    });
}

bool PageContext::cs2_running() const { return app_.game_probe.running(); }
std::string PageContext::account_label(std::optional<uint32_t> account) const { return qm::account_label(app_, account); }
AccountWriteSeams PageContext::account_write_seams() const { return qm::account_write_seams(app_); }
GameDef PageContext::cs2_game() const { return qm::cs2_game(app_); }
void PageContext::refresh_snapshots_later() const { qm::refresh_snapshots_later(app_); }

LoginState& PageContext::login_state() const { return app_.login_state; }
OnlineLink PageContext::online_link() const { return qm::online_link(app_); }
void PageContext::end_session(std::optional<std::string> notice) const { qm::end_session(app_, std::move(notice)); }
void PageContext::sign_out() const { qm::sign_out(app_); }

const AliasMap& PageContext::script_alias_map() const { return app_.scripts_page.alias_map(app_.config.cs2.scripts); }
const std::vector<std::string>& PageContext::script_alias_names() const {
    return app_.scripts_page.alias_names(app_.config.cs2.scripts);
}
KeyBinder PageContext::binds_key_binder() const { return app_.binds.key_binder(); }
const KeyBindings& PageContext::edited_binds() const { return app_.binds.current; }
void PageContext::load_unsaved_binds(KeyBindings bindings) const { app_.binds.load_unsaved(std::move(bindings)); }

const std::vector<SnapshotEntry>& PageContext::snapshots() const { return app_.snapshots; }
void PageContext::refresh_steam() const { qm::refresh_steam(app_); }
void PageContext::reload_binds() const { qm::reload_binds(app_); }
uint64_t PageContext::auto_restores() const {
    uint64_t count = 0;
    read_watcher([&](const WatcherState& w) { count = w.auto_restores; });
    return count;
}
std::optional<std::filesystem::path> PageContext::selected_account_cfg_dir() const {
    return qm::selected_account_cfg_dir(app_);
}
void PageContext::read_watcher(const std::function<void(const WatcherState&)>& read) const {
    read(*app_.watcher_shared->lock());
}
const std::optional<std::filesystem::path>& PageContext::game_cfg_dir() const { return app_.game_cfg_dir; }
UpdatePage& PageContext::updates() const { return app_.update; }

}  // namespace qm
