// The application object: the whole state of the window, made once by create_app and
// updated once per frame by run_frame. It holds what the pages share and one member per
// page for that page's own state (the page table's rows); the pages' window-free logic
// lives in their subsystems. Pages never see it: they get the PageContext it serves and
// their own parts (ui/page_contexts.hpp).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/job.hpp"
#include "online/login_page.hpp"
#include "online/online.hpp"
#include "platform/file_dialog.hpp"
#include "platform/system.hpp"
#include "servers/page.hpp"
#include "settings/config.hpp"
#include "settings/saving.hpp"
#include "snapshots/meta.hpp"
#include "steam/game_probe.hpp"
#include "steam/steam.hpp"
#include "ui/account_writes.hpp"
#include "ui/layout.hpp"
#include "ui/page_context.hpp"
#include "ui/page_table.hpp"
#include "ui/pages/login.hpp"
#include "ui/runner/runner.hpp"
#include "update/update.hpp"
#include "update/update_page.hpp"
#include "watcher/watcher.hpp"

namespace qm {


// The one status message shown.
struct Toast {
    std::string text;
    bool ok = true;  // success (accent, 6 s) or error (red, 14 s)
    Instant shown_at;
};

class App;

// The start-up's steps: the window minimises once when asked to, and the start-up work (the
// leftovers, the first game probe, the snapshot list) starts in the frame after the first.
struct StartUpSteps {
    bool minimize = false;
    bool first_frame_done = false;
    bool done = false;
};

// A queued confirmation; its action runs at most once, on the App.
struct PendingConfirm {
    std::string title;
    std::string message;
    std::string button;
    std::function<void(App&)> action;
};

// What the App reaches of the outside world; tests put fakes here.
struct AppSeams {
    std::function<bool(std::string_view exe)> is_process_running;
    std::function<Instant()> now;
    std::function<LoadedConfig()> load_config;
    std::function<Status(const Config&)> save_config;
    std::function<bool()> autostart_enabled;
    std::function<Status(bool enabled)> set_autostart;
    std::function<std::optional<std::filesystem::path>()> find_steam_dir;
    std::function<std::optional<uint32_t>()> read_active_steam_user;
    // Start the file manager or the browser and let it go; failures are ignored.
    std::function<Status(const std::filesystem::path&)> open_folder;
    std::function<Status(std::string_view url)> open_url;
    // The watcher thread's system; none starts no watcher thread.
    std::optional<WatcherSeams> watcher;
    std::function<std::vector<RunningApp>()> list_running_apps;
    // A native open-file dialog with one filter (name, extension without dot); none when cancelled.
    std::function<PickedFile(std::string_view filter, std::string_view extension)> open_file;
    // A new HTTPS client for one cloud call; none leaves the cloud unreachable.
    HttpFactory http_client;
    // The Servers page's network, firewall and ping; none leaves all three unavailable.
    std::optional<ServersSeams> servers;
    // The update jobs' client; none gets a client that fails every request (no network).
    std::optional<UpdateEnv> update_env;
    // Starts the installed update with "--updated-from=<old version>".
    std::function<Status(std::string_view old_version)> start_updated_version;
    // After the first frame, on a job, when Steam is found: what killed restores left in the
    // accounts' folders; gives the lines it has for the activity log.
    std::function<std::vector<std::string>(const std::filesystem::path& steam_dir, const GameDef& game)>
        remove_restore_leftovers;
    // After the first frame, on a job: what killed deletions and creations left in the store.
    std::function<void()> remove_snapshot_leftovers;
    // On the closing thread, as the close begins to wait for a write still under way.
    std::function<void()> close_waits_for_write;
    int screen_height = 0;                // pixels; 0 when unknown
    std::vector<std::string> args;       // the command line, the program's path first

    // The real ones, with the process's command line.
    static AppSeams system(CreationContext& cc, std::vector<std::string> args);
    // Seams left empty become inert: no Steam, no active user, nothing started, autostart
    // unchanged with an error.
    void fill_inert();
};

class App final : public AppBase {
public:
    explicit App(AppSeams seams);
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    void run_frame(FrameContext& frame) override;
    bool update_fonts(float scale) override;
    // As the destruction saves: the account writes under way end, then the settings.
    void save_before_abrupt_end() override;

    Instant now() const { return seams.now(); }
    // What every page reaches of the App; each page's own part is built in ui/page_contexts.cpp.
    PageContext& page_context() { return *page_context_; }
    // Whether the start-up work (after the first frame) has begun.
    bool started_up() const { return start_up_.done; }

    // What the whole program shares. Each page's own state is further down, one member per
    // page; a page edits only its own.
    Config config;
    std::vector<SteamAccount> accounts;
    std::vector<SnapshotEntry> snapshots;  // newest first
    // Writes to accounts and the snapshot store under way on jobs, oldest first.
    std::vector<AccountWrite> account_writes;
    std::optional<std::filesystem::path> steam_dir;
    // The game's cfg folder as the last Steam scan found it (looking reads Steam's library list).
    std::optional<std::filesystem::path> game_cfg_dir;
    std::optional<Toast> toast;
    std::optional<PendingConfirm> pending_confirm;
    // Who is signed in: the header, the sign-in page and the Cloud page go by it.
    LoginState login_state;
    // Whether the game runs: the header shows it, and pages refuse to write while it does.
    GameProbe game_probe;
    Tab tab = Tab::Crosshair;
    // The screen height in pixels, at least 480; the crosshair preview sizes itself by it.
    float display_height = 480.0f;
    // Physical pixels per point this frame (pages lay out in points).
    float content_scale = 1.0f;

    // Shared with the watcher thread: the activity log and the watcher's findings.
    std::shared_ptr<WatcherShared> watcher_shared = new_watcher_shared();
    // Asks the window for a frame from a job thread.
    Repaint repaint;

    AppSeams seams;

    // The pages' own state: one member per row of the page table, and the two pages the table
    // does not list, the sign-in page (shown instead of the others while no one is signed in)
    // and the update check and install (the top bar's control and the Misc page's card).
#define QM_PAGE_MEMBER(tab, icon, label, State, member, draw) State member;
    QM_PAGE_TABLE(QM_PAGE_MEMBER)
#undef QM_PAGE_MEMBER
    LoginPage login_page;
    UpdatePage update_page;

private:
    // The autosave's copy of the settings and its timing.
    SettingsSaving saving_;
    StartUpSteps start_up_;
    // The number of the store's reading the snapshot list comes from.
    uint64_t snapshots_reading_ = 0;
    // The accent the theme was last built with.
    std::optional<Rgb> applied_accent_;
    // The watcher thread's channel; none while no watcher thread runs (messages are dropped).
    std::optional<Channel<WatcherMsg>::Sender> watcher_tx_;
    std::unique_ptr<Watcher> watcher_;
    std::unique_ptr<PageContext> page_context_;

    // The parts of the App that keep its own state.
    friend void autosave(App& app, FrameContext& frame);
    friend void shutdown_save(App& app);
    friend void send_watcher_msg(App& app, WatcherMsg msg);
    friend void take_snapshot_listing(App& app, SnapshotListing listing);
    friend std::unique_ptr<App> create_app(CreationContext& cc, bool start_minimized, AppSeams seams);
    friend struct AppTestAccess;  // tests look at the start-up, the autosave and the watcher
};

// Where the online pages' jobs go now: the API address of the settings, the signed-in
// session's token, the HTTPS seam and the repaint.
OnlineLink online_link(const App& app);
// Signs out on this computer: the sign-in page shows with the notice, and the Cloud page
// starts afresh (results of its running jobs are dropped). The App does it, since it owns
// both pages.
void end_session(App& app, std::optional<std::string> notice);
// "Sign out": tells the server without waiting, then end_session.
void sign_out(App& app);

// Builds the App the way the window start needs it: fonts, settings, probes, pages.
std::unique_ptr<App> create_app(CreationContext& cc, bool start_minimized, AppSeams seams);
// What can be made before the window exists, with the ImGui context only: every font size.
// The runner runs it while the window is being created.
void prepare_app(float content_scale);

// The program's version, shown in the update notice and the About card.
inline const std::string_view& kVersion = kRunningVersion;

// Where the frame's parts lie for a window of this size.
struct ChromeLayout {
    ui::Rect window;   // W
    ui::Rect frame;    // F: W shrunk by 6
    ui::Rect inner;    // I: F shrunk by 1
    ui::Rect strip;    // the three-colour band at the top of I
    ui::Rect header;   // H
    ui::Rect close_button;
    ui::Rect min_button;
    ui::Rect top_bar;
    ui::Rect sidebar;  // S
    ui::Rect content;  // C
    ui::Rect page;     // P: the sign-in page's area
    ui::Rect sidebar_row(int row) const;
};
ChromeLayout chrome_layout(ImVec2 window_size);

}  // namespace qm
