#include "ui/autosave.hpp"

#include "ui/reports.hpp"

namespace qm {

namespace {

void save_now(App& app) {
    if (!app.seams.save_config) return;
    Status s = app.seams.save_config(app.config);
    if (s) {
        app.settings_dirty = false;
        return;
    }
    // The change stays unsaved: the next change and the shutdown try again.
    toast_error(app, "Saving settings failed: " + s.error().display());
}

}  // namespace

std::vector<WatcherMsg> watcher_messages(const Config& saved, const Config& live) {
    std::vector<WatcherMsg> out;
    if (saved.vibrance != live.vibrance) out.push_back({WatcherMsg::Vibrance{live.vibrance}});
    // The auto-restore message carries the game list.
    if (saved.auto_restore != live.auto_restore || saved.games != live.games)
        out.push_back({WatcherMsg::AutoRestore{live.auto_restore, live.games}});
    return out;
}

bool config_changed(const Config& saved, const Config& live) { return saved != live; }

void send_watcher_msg(App& app, WatcherMsg msg) {
    if (app.watcher_tx) app.watcher_tx->send(std::move(msg));
}

void autosave(App& app) {
    const Instant now = app.now();
    // The watcher's parts are part of the whole: an unchanged frame compares once.
    if (config_changed(app.saved_config, app.config)) {
        for (WatcherMsg& m : watcher_messages(app.saved_config, app.config)) send_watcher_msg(app, std::move(m));
        app.saved_config = clone_config(app.config);
        app.last_change = now;
        app.settings_dirty = true;
    }
    if (!app.last_change) return;
    const Clock::duration elapsed = now > *app.last_change ? now - *app.last_change : Clock::duration::zero();
    if (elapsed < kSaveDelay) return;
    app.last_change.reset();
    save_now(app);
}

void shutdown_save(App& app) {
    if (!app.last_change && !app.settings_dirty) return;
    app.last_change.reset();
    save_now(app);
}

}  // namespace qm
