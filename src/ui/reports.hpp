// Reports (the toast and its activity-log line) and confirmations (the modal) of the App.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "ui/app.hpp"
#include "ui/layout.hpp"

namespace qm {

inline constexpr std::chrono::seconds kSuccessToastLife{6};
inline constexpr std::chrono::seconds kErrorToastLife{14};

// Report an action's outcome: one activity-log line ("ERROR " in front for errors) and
// the toast, replacing the current one.
void toast_ok(App& app, std::string text);
void toast_error(App& app, std::string text);
// The activity-log line of an error, without a toast.
void log_error(App& app, std::string text);
// A success text goes the way of toast_ok; an error the way of toast_error with its whole
// chain on one line.
void toast_result(App& app, Result<std::string> result);

// Queues a confirmation, dropping an earlier one unrun. The action runs at most once, in
// the frame whose confirm button was clicked; it owns copies of what it needs.
void ask_confirm(App& app, std::string_view title, std::string message, std::string_view button,
                 std::function<void(App&)> action);

// Drawn once per frame after the page: the toast in the lower right of `area` (it expires
// and a click dismisses it), then the queued confirmation as a modal dialog.
void show_toast(App& app, const ui::Rect& area);
void show_confirm_modal(App& app);

}  // namespace qm
