// The sign-in page drawn while no one is signed in, and the window's side of the sign-in
// jobs: their results become toasts, and a refused saved login ends the session.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "online/login_page.hpp"
#include "online/online.hpp"
#include "settings/config.hpp"
#include "ui/layout.hpp"
#include "ui/page_context.hpp"

namespace qm {

// What the sign-in page reaches besides its own state: who is signed in (it changes that),
// the server's address (its row edits it), where its jobs go now, and the end of the
// session, which the Cloud page starts afresh with.
struct LoginNeeds {
    LoginState& login_state;
    std::string& api_url;
    std::function<OnlineLink()> online_link;
    std::function<void(std::optional<std::string> notice)> end_session;
};

// Every frame: applies the finished sign-in, session-check and logout jobs.
void poll_login_jobs(LoginPage& page, const LoginNeeds& needs, PageContext& ctx);

// The sign-in page over `area`, and what its submit and offline link do.
void show_login_window(LoginPage& page, const LoginNeeds& needs, const ui::Rect& area);

}  // namespace qm
