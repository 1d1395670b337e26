// The sign-in state of the App: the saved login at start, the results of the sign-in jobs,
// signing out, and the sign-in page drawn while no one is signed in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "online/online.hpp"
#include "ui/app.hpp"
#include "ui/layout.hpp"

namespace qm {

inline constexpr std::string_view kSessionExpired = "Your session has expired - please sign in again.";
inline constexpr std::string_view kSavedLoginExpired = "Your saved login has expired - please sign in again.";

// The client a job takes with it: the trimmed API address and the session's token.
ApiClient api_client(const App& app);

// At start: a saved, unexpired login signs in at once and is checked by a job.
void restore_saved_login(App& app);
// Every frame: applies the finished sign-in, session-check and logout jobs.
void poll_login_jobs(App& app);
// Signs out locally: deletes session.bin, shows the sign-in page with the notice, and
// replaces the Cloud page (results of its running jobs are dropped).
void end_session(App& app, std::optional<std::string> notice);
// "Sign out": tells the server without waiting, then end_session.
void sign_out(App& app);

// The sign-in page over `page`, and what its submit and offline link do.
void show_login_window(App& app, const ui::Rect& page);
// The submit step: the form's checks, then the sign-in job. Returns false when refused.
bool submit_login(App& app);

}  // namespace qm
