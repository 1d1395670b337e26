// The sign-in page drawn while no one is signed in, and the window's side of the sign-in
// jobs: their results become toasts, and a refused saved login ends the session.
#pragma once

#include "online/login_page.hpp"
#include "ui/app.hpp"
#include "ui/layout.hpp"

namespace qm {

// Every frame: applies the finished sign-in, session-check and logout jobs.
void poll_login_jobs(App& app);

// The sign-in page over `page`, and what its submit and offline link do.
void show_login_window(App& app, const ui::Rect& page);

}  // namespace qm
