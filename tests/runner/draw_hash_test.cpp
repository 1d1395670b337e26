/*
 * Checks that draw_data_hash over the draw data stays equal across idle frames of the App, and
 * changes when the accent colour, the tab or the display size changes. The process, clock, config
 * and autostart seams return fixed values, so nothing outside the test alters a frame.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include "runner/draw_hash.hpp"
#include "ui/app.hpp"
#include "ui/ui_harness.hpp"

namespace qm {
namespace {

// Idle frames of the App draw the same; a visible change draws differently.
TEST(DrawHash, FollowsWhatIsDrawn) {
    HeadlessRunner runner(1060.0f, 720.0f, test::shared_font_atlas());
    AppSeams s;
    s.is_process_running = [](std::string_view) { return false; };
    s.now = [] { return Instant{}; };
    s.load_config = [] { return default_config(); };
    s.save_config = [](const Config&) { return Status(); };
    s.autostart_enabled = [] { return false; };
    App& app = runner.create([&](CreationContext& cc) { return create_app(cc, false, s); });
    app.login_state = LoginState{LoginState::Kind::Offline, std::nullopt};
    runner.run_frames(2);
    const uint64_t idle = draw_data_hash(*ImGui::GetDrawData());
    runner.run();
    EXPECT_EQ(draw_data_hash(*ImGui::GetDrawData()), idle);
    app.config.ui.accent = {220, 60, 60};
    runner.run();
    const uint64_t red = draw_data_hash(*ImGui::GetDrawData());
    EXPECT_NE(red, idle);
    app.tab = Tab::Misc;
    runner.run();
    EXPECT_NE(draw_data_hash(*ImGui::GetDrawData()), red);
    // Tab and accent are set again, but the display is now 700 high instead of 720, so the hash
    // must still differ from the idle one.
    runner.set_display_size(1060.0f, 700.0f);
    app.tab = Tab::Crosshair;
    app.config.ui.accent = {149, 184, 6};
    runner.run();
    EXPECT_NE(draw_data_hash(*ImGui::GetDrawData()), idle);
}

}  // namespace
}  // namespace qm
