// Seams for benchmarking whole App frames: no system access, a frozen clock (no game probe
// during the run), default settings that are never written.
#pragma once

#include "ui/runner/headless.hpp"
#include "ui/app.hpp"

namespace qm::bench {

inline AppSeams app_seams() {
    AppSeams s;
    s.is_process_running = [](std::string_view) { return false; };
    const Instant t0 = Clock::now();
    s.now = [t0] { return t0; };
    s.load_config = [] { return default_config(); };
    s.save_config = [](const Config&) { return Status(); };
    s.autostart_enabled = [] { return false; };
    s.screen_height = 1080;
    s.args = {"quellmark"};
    return s;
}

// An App on these seams, used offline so that the tabs draw (signed out, the sign-in page
// fills the window).
inline App& create_app(HeadlessRunner& runner) {
    App& app = runner.create([](CreationContext& cc) { return qm::create_app(cc, false, app_seams()); });
    app.login_state = LoginState{LoginState::Kind::Offline, std::nullopt};
    return app;
}

}  // namespace qm::bench
