#include "entry.hpp"

#include <string_view>

#include "snapshots/backup.hpp"
#include "settings/config.hpp"
#include "core/fs.hpp"
#include "diagnose.hpp"
#include "platform/console.hpp"
#include "platform/single_copy.hpp"
#include "update/release.hpp"
#include "ui/runner/runner.hpp"
#include "ui/app.hpp"
#include "update/update.hpp"
#include "platform/system.hpp"

namespace qm {

WindowOptions main_window_options() {
    WindowOptions opts;
    opts.app_name = "Quellmark";
    opts.title = "Quellmark";
    opts.inner_width = 1060.0f;
    opts.inner_height = 720.0f;
    opts.resizable = false;
    opts.decorations = false;
    opts.icon = decode_embedded_icon();
    opts.prepare = prepare_app;
    return opts;
}

namespace {

// The copy before an update ends as soon as it has started the new one: saving, stopping
// its watcher. A copy still there after this much time is stuck. A start that meets a copy
// closing waits for it as long.
constexpr std::chrono::seconds kUpdateHandOver{60};

}  // namespace

std::optional<int> hold_settings_folder(const std::vector<std::string>& args) {
    const std::filesystem::path folder = settings_dir();
    const bool after_update = updated_from_version(args).has_value();
    auto held = hold_folder(folder, after_update ? std::chrono::milliseconds(kUpdateHandOver) : std::chrono::milliseconds(0));
    ForwardAnswer asked = ForwardAnswer::none;
    // A start at sign-in (autostart) finds the window the user has already: it ends quietly,
    // without pulling that window forward or taking the focus.
    if (held && !*held && !after_update && !select_mode(args).start_minimized) {
        asked = ask_to_come_forward(folder, kUpdateHandOver);
        // The copy there was closing: this start opens once it has ended.
        if (asked == ForwardAnswer::closing) held = hold_folder(folder, kUpdateHandOver);
    }
    if (!held) {
        // Saving will report its own error there; the window still opens.
        write_stderr("note: " + held.error().display() + "\n");
        return std::nullopt;
    }
    if (*held) {
        // Kept for the life of the process: the system lets go when it ends.
        static std::optional<FolderHold> kept;
        kept = std::move(*held);
        if (Status s = kept->answer_forward_requests(request_forward); !s)
            write_stderr("note: a later start cannot bring this window forward: " + s.error().display() + "\n");
        return std::nullopt;
    }
    if (after_update) {
        (void)ask_to_come_forward(folder, std::chrono::seconds(2));
        tell_user(fmt::format("Quellmark was updated, but the copy started before the update is still running ({}). "
                              "Close it, then start Quellmark again.",
                              path_display(folder)));
        return 1;
    }
    write_stderr(fmt::format("Quellmark already runs with the settings in {}{}.\n", path_display(folder),
                             asked == ForwardAnswer::came_forward ? ": its window was brought forward" : ""));
    return 0;
}

int run_main(const std::vector<std::string>& args) {
    ModeChoice c = select_mode(args);
    if (c.attach_console) attach_parent_console();
    switch (c.mode) {
    case Mode::ReleasePublish:
    case Mode::ReleaseKeygen: {
        Status s = c.mode == Mode::ReleaseKeygen
                       ? release_keygen()
                       : release_publish(c.notes, c.base_url ? std::optional<std::string_view>(*c.base_url) : std::nullopt);
        if (!s) {
            write_stderr("error: " + s.error().display() + "\n");
            return 1;
        }
        return 0;
    }
    case Mode::Diagnose:
        print_diagnostic_report();
        return 0;
    case Mode::Window:
        break;
    }

    spawn_old_exe_cleanup();
    bool start_minimized = c.start_minimized;
    migrate_legacy_settings_dir();
    if (std::optional<int> end = hold_settings_folder(args)) return *end;
    // What a killed earlier run left behind: temporary files of interrupted saves. The
    // store's leftovers are the window's first job (they walk every snapshot).
    remove_stale_temp_files(settings_dir());
    rewrite_legacy_autostart();

    Status s = run_native(main_window_options(), [&args, start_minimized](CreationContext& cc) {
        return create_app(cc, start_minimized, AppSeams::system(cc, args));
    });
    if (!s) {
        write_stderr("Error: " + s.error().display() + "\n");
        return 1;
    }
    return 0;
}

}  // namespace qm
