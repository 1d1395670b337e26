#include "ui/app.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/http.hpp"
#include "snapshots/backup.hpp"
#include "core/fs.hpp"
#include "steam/game_files.hpp"
#include "platform/file_dialog.hpp"
#include "platform/console.hpp"
#include "platform/open.hpp"
#include "ui/account_writes.hpp"
#include "ui/autosave.hpp"
#include "ui/fonts.hpp"
#include "ui/reports.hpp"
#include "ui/services.hpp"
#include "ui/page_contexts.hpp"
#include "platform/system.hpp"

namespace qm {

AppSeams AppSeams::system(CreationContext& cc, std::vector<std::string> args) {
    AppSeams s;
    s.is_process_running = [](std::string_view exe) { return qm::is_process_running(exe); };
    s.now = [] { return Clock::now(); };
    s.load_config = [] {
        LoadedConfig loaded = qm::load_config();
        if (!loaded.notice.empty()) write_stderr(loaded.notice);
        return loaded;
    };
    s.save_config = [](const Config& c) { return qm::save_config(c); };
    s.autostart_enabled = [] { return qm::autostart_enabled(); };
    s.set_autostart = [](bool enabled) { return qm::set_autostart(enabled); };
    s.find_steam_dir = [] { return qm::find_steam_dir(); };
    s.read_active_steam_user = [] { return qm::read_active_steam_user(); };
    s.open_folder = [](const std::filesystem::path& p) { return qm::open_folder(p); };
    s.open_url = [](std::string_view url) { return qm::open_url(url); };
    s.watcher = WatcherSeams::system();
    s.servers = ServersSeams{make_http_client(), FirewallRunner::system(), ping_relay};
    s.list_running_apps = [] { return qm::list_running_apps(); };
    s.http_client = [] { return make_http_client(); };
    s.open_file = [](std::string_view filter, std::string_view ext) { return qm::open_file_dialog(filter, ext); };
    s.update_env = UpdateEnv{make_http_client()};
    s.start_updated_version = [](std::string_view old_version) -> Status {
        auto exe = current_exe_path();
        if (!exe) return Error::last_os();
        return start_new_version(*exe, old_version);
    };
    s.remove_restore_leftovers = [](const std::filesystem::path& steam_dir, const GameDef& game) {
        return qm::remove_restore_leftovers(steam_dir, {game});
    };
    s.remove_snapshot_leftovers = [] { qm::remove_snapshot_leftovers(); };
    // The system's own figure first; the window system's where that has none.
    s.screen_height = primary_screen_height();
    if (s.screen_height <= 0) s.screen_height = cc.screen_height();
    s.args = std::move(args);
    return s;
}

void AppSeams::fill_inert() {
    if (!is_process_running) is_process_running = [](std::string_view) { return false; };
    // The watcher's game check is the App's unless one was given: a test's fake process list
    // holds for the auto-restore too.
    if (watcher && !watcher->is_process_running) watcher->is_process_running = is_process_running;
    if (!now) now = [] { return Clock::now(); };
    if (!load_config) load_config = [] { return LoadedConfig(default_config()); };
    if (!autostart_enabled) autostart_enabled = [] { return false; };
    if (!set_autostart) set_autostart = [](bool) -> Status { return Error("autostart is not available"); };
    if (!find_steam_dir) find_steam_dir = [] { return std::optional<std::filesystem::path>(); };
    if (!read_active_steam_user) read_active_steam_user = [] { return std::optional<uint32_t>(); };
    if (!open_folder) open_folder = [](const std::filesystem::path&) { return Status(); };
    if (!open_url) open_url = [](std::string_view) { return Status(); };
    if (!list_running_apps) list_running_apps = [] { return std::vector<RunningApp>(); };
    if (!update_env) update_env = UpdateEnv{std::make_shared<FailingHttpClient>("network access is disabled")};
    if (!start_updated_version)
        start_updated_version = [](std::string_view) -> Status { return Error("restarting is not available here"); };
    if (!remove_restore_leftovers)
        remove_restore_leftovers = [](const std::filesystem::path&, const GameDef&) { return std::vector<std::string>(); };
    if (!remove_snapshot_leftovers) remove_snapshot_leftovers = [] {};
    if (!close_waits_for_write) close_waits_for_write = [] {};
    if (!open_file) open_file = [](std::string_view, std::string_view) { return PickedFile(std::nullopt); };
}

App::App(AppSeams s) : seams(std::move(s)), page_context_(make_page_context(*this)) { seams.fill_inert(); }

App::~App() {
    // A write to an account is never cut off by the closing: the process waits for it.
    wait_for_account_writes(*this);
    // A change still waiting for its save is written now.
    shutdown_save(*this);
    // Then the watcher: it finishes its step and puts the displays back before the join returns.
    watcher_tx_.reset();
    watcher_.reset();
}

OnlineLink online_link(const App& app) {
    std::optional<std::string> token;
    if (app.login_state.signed_in()) token = app.login_state.session->token;
    return OnlineLink{app.config.online.api_url, std::move(token), app.seams.http_client, app.repaint};
}

void end_session(App& app, std::optional<std::string> notice) {
    app.login_page.end_session(app.login_state, std::move(notice));
    // A new channel: results of cloud jobs still running are dropped.
    app.cloud_page = CloudPage();
}

void sign_out(App& app) {
    app.login_page.logout(online_link(app));
    end_session(app, std::nullopt);
}

void App::save_before_abrupt_end() {
    wait_for_account_writes(*this);
    shutdown_save(*this);
}

bool App::update_fonts(float scale) { return ui::update_fonts(scale); }

void prepare_app(float content_scale) { ui::install_all_fonts(content_scale); }

std::unique_ptr<App> create_app(CreationContext& cc, bool start_minimized, AppSeams seams) {
    // Fonts: the body text now (unless the runner had them baked while the window was being
    // made); every other size when a frame first asks for it.
    if (!ui::fonts_installed()) ui::install_fonts(ui::read_font_files(), cc.content_scale());

    auto app = std::make_unique<App>(std::move(seams));
    App& a = *app;
    LoadedConfig loaded = a.seams.load_config();
    a.config = std::move(loaded.config);
    a.saving_.saved = clone_config(a.config);
    if (a.seams.watcher) {
        a.watcher_ = spawn_watcher(a.watcher_shared, a.config.vibrance, a.config.auto_restore, a.config.games,
                                   *a.seams.watcher);
        a.watcher_tx_ = a.watcher_->sender;
    }
    // The first game probe starts after the first frame (start_up_jobs).
    a.game_probe = GameProbe(a.now());
    a.display_height = static_cast<float>(std::max(a.seams.screen_height, 480));
    a.crosshair_page.state.repaint = cc.repaint_handle();
    a.repaint = cc.repaint_handle();
    a.crosshair_page.state.pick_image = [&a] { return a.seams.open_file("Images", "png jpg jpeg"); };
    a.servers_page = ServersPage(a.seams.servers.value_or(ServersSeams{}), cc.repaint_handle());
    a.misc_page.read_autostart(a.seams.autostart_enabled);
    a.start_up_.minimize = start_minimized;
    // Keyboard navigation: the focused control answers Space and Enter (see run_frame).
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // The snapshot list is read after the first frame (start_up_jobs): a large store takes
    // a while to read.
    find_steam(a);
    reload_binds(a);
    a.login_page.restore_saved(a.login_state, online_link(a));

    if (std::optional<std::string> old = updated_from_version(a.seams.args))
        toast_ok(a, fmt::format("Updated from v{} to v{}.", *old, kVersion));
    // Standard error is seen by no one on Windows: a settings file not used is told here.
    if (loaded.report) toast_error(a, std::move(*loaded.report));
    return app;
}

}  // namespace qm
