#include "ui/runner/headless.hpp"

#include <imgui.h>

namespace qm {

void HeadlessFrame::request_repaint_after(std::chrono::milliseconds d) {
    if (!repaint_after || d < *repaint_after) repaint_after = d;
}

HeadlessRunner::HeadlessRunner(float width, float height, ImFontAtlas* shared_atlas) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ctx_ = ImGui::CreateContext(shared_atlas);
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60.0f;
    if (previous) ImGui::SetCurrentContext(previous);
}

HeadlessRunner::~HeadlessRunner() {
    make_current();
    app_.reset();  // the app goes first, as in the native runner
    ImGui::DestroyContext(ctx_);
}

void HeadlessRunner::make_current() { ImGui::SetCurrentContext(ctx_); }

void HeadlessRunner::run(const std::vector<InputEvent>& events) {
    one_frame(events);
    for (int i = 0; i < 3 && app_ && app_->update_fonts(frame.scale); ++i) one_frame({});
}

void HeadlessRunner::one_frame(const std::vector<InputEvent>& events) {
    make_current();
    frame.events = events;
    frame.repaint_after.reset();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplayFramebufferScale = ImVec2(frame.scale, frame.scale);
    // No renderer: an atlas nobody baked yet gets ImGui's own font.
    if (!io.Fonts->IsBuilt()) {
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&px, &w, &h);
    }
    ImGui::NewFrame();
    if (app_) app_->run_frame(frame);
    ImGui::Render();
}

void HeadlessRunner::mouse_move(float x, float y) {
    make_current();
    ImGui::GetIO().MousePos = ImVec2(x, y);
}

void HeadlessRunner::mouse_button(bool down) {
    make_current();
    ImGui::GetIO().MouseDown[0] = down;
}

void HeadlessRunner::set_display_size(float width, float height) {
    make_current();
    ImGui::GetIO().DisplaySize = ImVec2(width, height);
}

}  // namespace qm
