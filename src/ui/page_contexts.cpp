/*
 * Adapts the App to PageContext and builds each page's per-frame needs from App fields.
 * AppPageContext forwards every call to App members or free functions taking the App. It wraps
 * page actions in lambdas that take the App and fetch a.page_context() when they run, so no action
 * holds this object. The page_needs overloads ignore the page argument, which only selects the
 * overload; they gather references and callbacks that capture the App by reference.
 */
#include "ui/page_contexts.hpp"

#include "ui/account_writes.hpp"
#include "ui/reports.hpp"
#include "ui/services.hpp"

namespace qm {

namespace {

// Holds the App by reference and owns nothing; it must not outlive the App.
class AppPageContext final : public PageContext {
public:
    explicit AppPageContext(App& app) : app_(app) {}

    Instant now() const override { return app_.now(); }
    const Repaint& repaint() const override { return app_.repaint; }
    float display_height() const override { return app_.display_height; }
    float content_scale() const override { return app_.content_scale; }

    void toast_ok(std::string text) override { qm::toast_ok(app_, std::move(text)); }
    void toast_error(std::string text) override { qm::toast_error(app_, std::move(text)); }
    void toast_result(Result<std::string> result) override { qm::toast_result(app_, std::move(result)); }
    void log_error(std::string text) override { qm::log_error(app_, std::move(text)); }
    void ask_confirm(std::string_view title, std::string message, std::string_view button,
                     PageAction action) override {
        // The confirmation system hands the App to the action; the action reaches the context
        // again through it.
        qm::ask_confirm(app_, title, std::move(message), button,
                        [action = std::move(action)](App& a) { action(a.page_context()); });
    }

    bool start_account_write(std::optional<uint32_t> account, std::string control,
                             std::function<PageAction()> work) override {
        // work's result is adapted to a WriteFinish that takes the App, in the same way as
        // ask_confirm.
        return qm::start_account_write(app_, account, std::move(control), [work = std::move(work)]() -> WriteFinish {
            PageAction finish = work();
            if (!finish) return nullptr;  // nothing to report
            return [finish = std::move(finish)](App& a) { finish(a.page_context()); };
        });
    }
    bool account_write_running(std::string_view control) const override {
        return qm::account_write_running(app_, control);
    }
    AccountWriteSeams account_write_seams() const override { return qm::account_write_seams(app_); }

    bool cs2_running() const override { return app_.game_probe.running(); }
    const std::optional<std::filesystem::path>& steam_dir() const override { return app_.steam_dir; }
    // The selection is the setting in config.ui.account.
    std::optional<uint32_t> selected_account() const override { return app_.config.ui.account; }
    std::string account_label(std::optional<uint32_t> account) const override {
        return qm::account_label(app_, account);
    }
    GameDef cs2_game() const override { return qm::cs2_game(app_); }

private:
    App& app_;
};

}  // namespace

std::unique_ptr<PageContext> make_page_context(App& app) { return std::make_unique<AppPageContext>(app); }

// The crosshair page needs only the CS2 settings.
CrosshairNeeds page_needs(App& app, const CrosshairView&) { return {app.config.cs2}; }

BindsNeeds page_needs(App& app, const BindsEditor&) {
    // Built again only after the scripts changed; a bind never changes an alias.
    const std::vector<Script>& scripts = app.config.cs2.scripts;
    // The alias map and the alias names are both derived from config.cs2.scripts by the scripts
    // page.
    return {app.config.cs2, app.scripts_page.alias_map(scripts), app.scripts_page.alias_names(scripts)};
}

ScriptsNeeds page_needs(App& app, const ScriptsPage&) { return {app.config.cs2, app.binds_page.key_binder()}; }

ServersNeeds page_needs(App& app, const ServersPage&) { return {app.config.cs2.server_picker}; }

CloudNeeds page_needs(App& app, const CloudPage&) {
    // Each callback captures the App by reference, so it stays valid for as long as the App does.
    return {app.config.cs2,
            app.login_state,
            [&app] { return online_link(app); },
            app.binds_page.current,
            [&app](KeyBindings bindings) { app.binds_page.load_unsaved(std::move(bindings)); },
            [&app](std::optional<std::string> notice) { end_session(app, std::move(notice)); },
            [&app] { sign_out(app); }};
}

VisualsNeeds page_needs(App& app, const VisualsPage&) {
    return {app.config.vibrance, *app.watcher_shared, app.seams.open_file, app.seams.list_running_apps};
}

ConfigsNeeds page_needs(App& app, const ConfigsPage&) {
    return {app.accounts,
            app.snapshots,
            app.config.auto_restore,
            app.watcher_shared->lock()->auto_restores,
            app.seams.read_active_steam_user,
            app.seams.is_process_running,
            app.seams.open_folder,
            [&app] { refresh_steam(app); },
            [&app] { refresh_snapshots_later(app); },
            [&app] { reload_binds(app); }};
}

MiscNeeds page_needs(App& app, const MiscPage&) {
    return {app.config.ui.accent,
            app.update_page,
            page_needs(app, app.update_page),
            app.seams.set_autostart,
            app.seams.autostart_enabled,
            app.seams.open_folder,
            app.seams.open_url,
            app.accounts,
            app.game_cfg_dir,
            [&app] { refresh_steam(app); },
            *app.watcher_shared};
}

LoginNeeds page_needs(App& app, const LoginPage&) {
    return {app.login_state, app.config.online.api_url, [&app] { return online_link(app); },
            [&app](std::optional<std::string> notice) { end_session(app, std::move(notice)); }};
}

UpdateNeeds page_needs(App& app, const UpdatePage&) {
    // UpdateLink combines the update environment, the update URL, the repaint handle and the
    // function that starts the updated version.
    return {app.config.online.auto_check_updates,
            UpdateLink{*app.seams.update_env, app.config.online.update_url, app.repaint, app.seams.start_updated_version}};
}

}  // namespace qm
