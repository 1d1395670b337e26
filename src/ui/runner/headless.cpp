/*
 * Runs an app in its own ImGui context with no window. run() queues the pointer events and the
 * given events as pending, adds releases for taps, and runs frames through take_frame_input as the
 * native window does. HeadlessFrame records what the app asks for, so tests can read it. The
 * constructor restores whatever context was current before, so each method that touches ImGui
 * first makes ctx_ current.
 */
#include "ui/runner/headless.hpp"

#include <imgui.h>

#include <algorithm>

#include "ui/runner/keys.hpp"

namespace qm {

void HeadlessFrame::request_repaint_after(std::chrono::milliseconds d) {
    // Keeps the smallest request of the frame, so requests of 50 ms then 20 ms leave 20 ms.
    // one_frame resets it before each frame.
    if (!repaint_after || d < *repaint_after) repaint_after = d;
}

void HeadlessFrame::start_drag() {
    // Counts only if the primary button is still down once the pending events are applied. A press
    // whose release is still queued does not count.
    if (button_down_after(pointer, pending, mouse::kPrimary)) ++drag_starts;
}

HeadlessRunner::HeadlessRunner(float width, float height, ImFontAtlas* shared_atlas) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ctx_ = ImGui::CreateContext(shared_atlas);
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    // A fixed step per frame, so the toolkit's timers advance by the same amount in every run.
    io.DeltaTime = 1.0f / 60.0f;
    map_keys(io);
    // With no previous context, ctx_ stays current.
    if (previous) ImGui::SetCurrentContext(previous);
}

HeadlessRunner::~HeadlessRunner() {
    make_current();
    app_.reset();  // the app goes first, as in the native runner
    ImGui::DestroyContext(ctx_);
}

void HeadlessRunner::make_current() { ImGui::SetCurrentContext(ctx_); }

void HeadlessRunner::run(const std::vector<InputEvent>& events) {
    // What earlier calls left for later frames (a tap's release) gets those frames first, as
    // the window runs them, so that these events show in this call's frame.
    while (!frame.pending.empty()) one_frame(true);
    // Queued pointer moves and buttons go ahead of this call's events; clearing afterwards leaves
    // the moved-from vector empty.
    frame.pending = std::move(pointer_events_);
    pointer_events_.clear();
    frame.pending.insert(frame.pending.end(), events.begin(), events.end());
    // Taps: let go after everything given for this frame.
    auto same = [](const InputEvent& a, const InputEvent& b) {
        return a.kind == b.kind && (a.kind == InputEvent::Kind::Key ? a.key == b.key : a.button == b.button);
    };
    // Example: for {press A, press B, release B}, only A gets a release appended. Any later event
    // for the same key or button, press or release, counts as letting go.
    for (size_t i = 0; i < events.size(); ++i) {
        const InputEvent& e = events[i];
        const bool pressable = e.kind == InputEvent::Kind::Key || e.kind == InputEvent::Kind::MouseButton;
        if (!pressable || e.release) continue;
        const bool let_go = std::any_of(events.begin() + static_cast<std::ptrdiff_t>(i) + 1, events.end(),
                                        [&](const InputEvent& later) { return same(later, e); });
        if (!let_go) {
            InputEvent up = e;
            up.release = true;
            // The appended release is never a repeat, even when the press was.
            up.repeat = false;
            frame.pending.push_back(up);
        }
    }
    one_frame(true);
    // Runs up to three more frames, without input, while the app reports it baked new fonts.
    // Clearing the events means these frames do not see the presses again.
    for (int i = 0; i < 3 && app_ && app_->update_fonts(frame.scale); ++i) one_frame(false);
}

void HeadlessRunner::one_frame(bool take_input) {
    make_current();
    ImGuiIO& io = ImGui::GetIO();
    if (take_input)
        take_frame_input(frame.pending, frame.events, frame.pointer, io);
    else
        frame.events.clear();
    enter_activates(io);
    frame.repaint_after.reset();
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

// Queued until the next run(), then placed ahead of that call's events.
void HeadlessRunner::mouse_move(float x, float y) {
    InputEvent e{InputEvent::Kind::Move};
    e.x = x;
    e.y = y;
    pointer_events_.push_back(e);
}

void HeadlessRunner::mouse_button(bool down) {
    InputEvent e{InputEvent::Kind::MouseButton};
    e.button = mouse::kPrimary;
    e.release = !down;
    pointer_events_.push_back(e);
}

void HeadlessRunner::set_display_size(float width, float height) {
    make_current();
    ImGui::GetIO().DisplaySize = ImVec2(width, height);
}

}  // namespace qm
