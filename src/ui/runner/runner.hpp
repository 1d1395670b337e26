// The native window runner: a GLFW window with an OpenGL 3 context and Dear ImGui.
// The app gets one call per frame; everything else (events, timing, drawing) is here.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/job.hpp"
#include "ui/runner/key_codes.hpp"

namespace qm {

struct Icon {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

struct WindowOptions {
    std::string app_name;
    std::string title;
    float inner_width = 800.0f;
    float inner_height = 600.0f;
    bool resizable = true;
    bool decorations = true;
    Icon icon;
    // A frame whose drawing equals the one on screen is not drawn again, unless this is set.
    bool draw_unchanged_frames = false;
    // Called after each frame is drawn, before it is shown, with the framebuffer size.
    // Only the screenshot tool uses it.
    std::function<void(int width, int height)> after_draw;
    // Work that needs the ImGui context but no window (baking fonts), run on a job thread
    // while the window is being created, with the primary monitor's content scale. The app
    // is created after it has ended.
    std::function<void(float content_scale)> prepare;
};

// One input event, in the order the system delivered them.
struct InputEvent {
    // Char: a typed character, kept in order with the keys so that text typed after Tab goes
    // where Tab moved the focus. Move: the pointer's place in the window. Frames list neither
    // (the toolkit gets them as text and as the pointer).
    enum class Kind { Key, MouseButton, Wheel, Char, Move };
    Kind kind = Kind::Key;
    Key key = Key::Unknown; // Key
    int button = 0;         // MouseButton: mouse::kPrimary, ...
    float wheel_x = 0.0f;   // Wheel
    float wheel_y = 0.0f;
    bool repeat = false;  // Key: an auto-repeated press
    bool release = false; // Key, MouseButton: let go (frames see presses only)
    unsigned int codepoint = 0;  // Char
    float x = 0.0f, y = 0.0f;    // Move; the pointer left the window when both are -FLT_MAX
};

// What a frame may ask of the window. The runner implements it; tests use a fake.
class FrameContext {
public:
    virtual ~FrameContext() = default;
    // The next frame runs no later than this (earlier on input).
    virtual void request_repaint_after(std::chrono::milliseconds delay) = 0;
    virtual void close() = 0;
    virtual void minimize() = 0;
    // Starts moving the window with the pointer while the left button stays down, as the
    // events received so far say: none starts when its release has come already.
    virtual void start_drag() = 0;
    // This frame's key presses, mouse-button presses and wheel steps, in order.
    virtual const std::vector<InputEvent>& input_events() const = 0;
    virtual Repaint repaint_handle() = 0;
    // Physical pixels per point of the monitor the window is on. Frames lay out in points;
    // the runner draws them at this scale.
    virtual float content_scale() const { return 1.0f; }
};

// What `create_app` gets: the window is made and ImGui's context exists (fonts can be added).
class CreationContext {
public:
    virtual ~CreationContext() = default;
    virtual Repaint repaint_handle() = 0;
    // Height of the primary screen in pixels; 0 when the system can't tell.
    virtual int screen_height() = 0;
    // Physical pixels per point where the window opened.
    virtual float content_scale() const { return 1.0f; }
};

class AppBase {
public:
    virtual ~AppBase() = default;
    virtual void run_frame(FrameContext& frame) = 0;
    // Between frames: brings the font atlas up to date for the content scale. True when it
    // was rebuilt; the frame just made is then not shown and the next one follows at once.
    virtual bool update_fonts(float /*scale*/) { return false; }
    // The window system is gone and the process ends right after this returns: what is
    // pending is saved. Called on the window's thread, between frames or within one (from a
    // window-system call it made), so nothing may be released and no frame drawn.
    virtual void save_before_abrupt_end() {}
};

using AppCreator = std::function<std::unique_ptr<AppBase>(CreationContext&)>;

// The window's size on a monitor: `points` at the monitor's content scale when that fits its
// work area; otherwise the drawing scale is lowered until the window fits with `margin`
// pixels to spare on each side (never raised). Layout stays in points.
struct WindowFit {
    float scale = 1.0f;  // physical pixels per point to draw at
    int width = 0;       // pixels
    int height = 0;
};
WindowFit fit_window(float points_w, float points_h, float content_scale, int work_w, int work_h, int margin);
// Pixels kept free around a window that had to be made smaller to fit.
inline constexpr int kScreenMargin = 16;
// Where a window of w x h pixels at (x, y) lies wholly inside the work area (left, top, width,
// height): moved as little as it takes; centred on an axis it does not fit.
struct WindowPos {
    int x = 0;
    int y = 0;
};
WindowPos place_inside(int x, int y, int w, int h, int left, int top, int work_w, int work_h);

// Opens the window and runs frames until it closes. The app is destroyed before this returns.
// While it runs, the end of the session (SIGTERM, SIGHUP, SIGINT; on Windows the system's
// WM_ENDSESSION) closes the window as its close button does, and a display connection that
// breaks (Linux) saves what is pending before the process ends.
Status run_native(const WindowOptions& options, const AppCreator& create);

// Closes the running window as its close button does, from any thread: the input it has
// received is handled first. Asked before the window opens, it closes after its first frame.
void request_close();

// Brings the running window forward (restored, focused where the system allows), from any
// thread: a later start asked. Asked before the window opens, it does so after the first frame.
// Several asks before the window takes them are one. False once the window has closed.
bool request_forward();

// The window icon embedded at build time; a failed decode stops the process.
Icon decode_embedded_icon();

}  // namespace qm
