// Reports (the toast) and confirmations (the modal) of the App.
#pragma once

#include <string>

#include "ui/app.hpp"
#include "ui/layout.hpp"

namespace qm {

// Shows the text as the success or error toast, replacing the current one.
// The activity-log line each report also gets comes with the watcher's shared state.
void toast_ok(App& app, std::string text);
void toast_error(App& app, std::string text);

// Drawn once per frame after the page: the toast in the lower right of `area`, then the
// queued confirmation. Both are drawn by the reports of the next step of the program;
// until then they leave the App's toast and confirmation untouched.
void show_toast(App& app, const ui::Rect& area);
void show_confirm_modal(App& app);

}  // namespace qm
