#include "entry.hpp"

#include <string_view>

#include "snapshots/backup.hpp"
#include "settings/config.hpp"
#include "core/fs.hpp"
#include "diagnose.hpp"
#include "platform/console.hpp"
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
