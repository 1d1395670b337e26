#include "ui/autosave.hpp"

#include "ui/reports.hpp"

namespace qm {

void autosave(App&) {}

void shutdown_save(App& app) {
    if (!app.last_change || !app.seams.save_config) return;
    app.last_change.reset();
    Status s = app.seams.save_config(app.config);
    if (!s) toast_error(app, "Saving settings failed: " + s.error().display());
}

}  // namespace qm
