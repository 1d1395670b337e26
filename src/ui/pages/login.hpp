// The sign-in page drawn while no one is signed in, and the window's side of the sign-in
// jobs: their results become toasts, and a refused saved login ends the session.
#pragma once

#include "online/login_page.hpp"
#include "ui/layout.hpp"
#include "ui/page_context.hpp"

namespace qm {

// Every frame: applies the finished sign-in, session-check and logout jobs.
void poll_login_jobs(LoginPage& page, PageContext& ctx);

// The sign-in page over `area`, and what its submit and offline link do.
void show_login_window(LoginPage& page, PageContext& ctx, const ui::Rect& area);

}  // namespace qm
