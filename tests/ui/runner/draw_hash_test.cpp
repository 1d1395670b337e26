#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/runner/draw_hash.hpp"
#include "ui/app_fixture.hpp"

namespace qm {
namespace {

class DrawHash : public test::AppFixture {};

// Idle frames of the App draw the same; a visible change draws differently.
TEST_F(DrawHash, FollowsWhatIsDrawn) {
    App& app = make();
    // Settled: the Crosshair tab's background lists have come in.
    ASSERT_TRUE(frames_until([&] { return !app.crosshair_page.state.lists_loading(); }));
    runner->run_frames(2);
    const uint64_t idle = draw_data_hash(*ImGui::GetDrawData());
    runner->run();
    EXPECT_EQ(draw_data_hash(*ImGui::GetDrawData()), idle);
    app.config.ui.accent = {220, 60, 60};
    runner->run();
    const uint64_t red = draw_data_hash(*ImGui::GetDrawData());
    EXPECT_NE(red, idle);
    app.tab = Tab::Misc;
    runner->run();
    EXPECT_NE(draw_data_hash(*ImGui::GetDrawData()), red);
    runner->set_display_size(1060.0f, 700.0f);
    app.tab = Tab::Crosshair;
    app.config.ui.accent = {149, 184, 6};
    runner->run();
    EXPECT_NE(draw_data_hash(*ImGui::GetDrawData()), idle);
}

}  // namespace
}  // namespace qm
