#include "ui/reports.hpp"

namespace qm {

void toast_ok(App& app, std::string text) { app.toast = Toast{std::move(text), true, app.now()}; }

void toast_error(App& app, std::string text) { app.toast = Toast{std::move(text), false, app.now()}; }

void show_toast(App&, const ui::Rect&) {}

void show_confirm_modal(App&) {}

}  // namespace qm
