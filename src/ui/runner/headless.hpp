// Runs frames of an app without a window or renderer: an ImGui context, a fixed display
// size and a recording frame context. Tests and benchmarks drive the real app with it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "ui/runner/keys.hpp"
#include "ui/runner/runner.hpp"

struct ImFontAtlas;
struct ImGuiContext;

namespace qm {

class HeadlessFrame final : public FrameContext, public CreationContext {
public:
    void request_repaint_after(std::chrono::milliseconds d) override;
    void close() override { ++close_requests; }
    void minimize() override { ++minimize_requests; }
    void start_drag() override;
    const std::vector<InputEvent>& input_events() const override { return events; }
    Repaint repaint_handle() override { return repaint; }
    int screen_height() override { return screen_px; }
    float content_scale() const override { return scale; }

    // What the frames asked for.
    std::optional<std::chrono::milliseconds> repaint_after;  // this frame's earliest request
    int close_requests = 0;
    int minimize_requests = 0;
    // Drags started: asked while the primary button is down as the events given so far say.
    int drag_starts = 0;
    // This frame's events.
    std::vector<InputEvent> events;
    // The events given and not taken yet, and the pointer as the taken ones leave it.
    std::vector<InputEvent> pending;
    PointerState pointer;
    int screen_px = 1080;
    float scale = 1.0f;  // physical pixels per point
    Repaint repaint = std::make_shared<RepaintHandle>();
};

class HeadlessRunner {
public:
    // `shared_atlas` lets many runners share one baked font atlas (it must outlive them).
    explicit HeadlessRunner(float width = 1060.0f, float height = 720.0f, ImFontAtlas* shared_atlas = nullptr);
    ~HeadlessRunner();
    HeadlessRunner(const HeadlessRunner&) = delete;
    HeadlessRunner& operator=(const HeadlessRunner&) = delete;

    // Makes the app the way the native runner does (context current, no frame yet).
    template <class F>
    auto& create(F&& creator) {
        make_current();
        auto app = creator(static_cast<CreationContext&>(frame));
        auto& ref = *app;
        app_ = std::move(app);
        return ref;
    }

    // One whole frame: input, update, render to draw data. Events not taken by earlier frames
    // get frames of their own first; then the pointer's moves and buttons since the last call
    // and `events` are taken as the window takes them (keys.hpp): what would be seen out of
    // order, such as a release after its press, waits for the next frame. A key or button
    // pressed in `events` without its release is a tap, let go in the next frame (run before
    // the next call's frame). As in the window, a frame that drew fonts not baked yet is made
    // again once they are.
    void run(const std::vector<InputEvent>& events = {});
    void run_frames(int n) {
        for (int i = 0; i < n; ++i) run();
    }

    // The pointer's moves and its primary button, in order with the next call's events
    // (display coordinates).
    void mouse_move(float x, float y);
    void mouse_button(bool down);
    void set_display_size(float width, float height);

    void make_current();
    ImGuiContext* context() const { return ctx_; }
    HeadlessFrame frame;

private:
    void one_frame(bool take_input);
    ImGuiContext* ctx_ = nullptr;
    std::vector<InputEvent> pointer_events_;  // since the last call
    std::unique_ptr<AppBase> app_;
};

}  // namespace qm
