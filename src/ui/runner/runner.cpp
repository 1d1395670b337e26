#include "ui/runner/runner.hpp"

#include "ui/runner/draw_hash.hpp"
#include "ui/runner/frame_pacer.hpp"
#include "ui/runner/keys.hpp"
#include "ui/runner/session_end.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <stb_image.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

extern const unsigned char embedded_icon_png[];
extern const std::size_t embedded_icon_png_size;

namespace qm {

Icon decode_embedded_icon() {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load_from_memory(embedded_icon_png, static_cast<int>(embedded_icon_png_size), &w, &h, &n, 4);
    if (!px) fatal("embedded icon");
    Icon icon;
    icon.width = w;
    icon.height = h;
    icon.rgba.assign(px, px + static_cast<size_t>(w) * h * 4);
    stbi_image_free(px);
    return icon;
}

namespace {

std::string glfw_error_text;

// A close asked from another thread; the window's loop takes it.
std::atomic<bool> close_requested{false};
// A later start asked for the window: the loop brings it forward.
std::atomic<bool> forward_requested{false};
std::mutex window_mutex;   // held while the window system may go away under a close request
bool window_live = false;  // the window system runs: an empty event wakes the loop
bool window_closed = false;  // the loop has ended: the window comes forward no more

// The app a broken display connection saves, and the only thread that may touch it.
AppBase* live_app = nullptr;
std::atomic<std::thread::id> window_thread;

void save_at_display_loss() {
    // The window system is called from the window's thread alone; a break found anywhere
    // else cannot reach the app without a race, and ends the process as it would have.
    if (std::this_thread::get_id() != window_thread.load() || !live_app) return;
    live_app->save_before_abrupt_end();
}

void on_glfw_error(int code, const char* text) { glfw_error_text = fmt::format("{} (GLFW error {:#x})", text, code); }

class GlfwFrame final : public FrameContext, public CreationContext {
public:
    explicit GlfwFrame(GLFWwindow* w) : window(w), repaint(std::make_shared<RepaintHandle>([] { glfwPostEmptyEvent(); })) {}

    void request_repaint_after(std::chrono::milliseconds d) override { next_frame_in = std::min(next_frame_in, d); }
    void close() override { glfwSetWindowShouldClose(window, GLFW_TRUE); }
    void minimize() override { glfwIconifyWindow(window); }
    void start_drag() override {
        // A quick click's release may have come before the frame that saw its press.
        if (!button_down_after(pointer, pending_events, mouse::kPrimary)) return;
        // Held from where it was pressed. The window catches up with the moves received since,
        // as far as they go (the pointer's place asked of the system now may be past the release).
        if (pointer.x == -FLT_MAX || pointer.y == -FLT_MAX) return;
        drag_x = pointer.x;
        drag_y = pointer.y;
        dragging = true;
        const auto last_move = std::find_if(pending_events.rbegin(), pending_events.rend(), [](const InputEvent& e) {
            return e.kind == InputEvent::Kind::Move && e.x != -FLT_MAX;
        });
        if (last_move != pending_events.rend()) follow_pointer(last_move->x, last_move->y);
    }
    // Keeps the grabbed point under the pointer (GLFW has no system move for undecorated
    // windows). A move's place is relative to where the window was when it was made, which
    // the window system reports in order with the moves: a move made before the window got
    // to where it was sent still counts from where it was.
    void follow_pointer(double x, double y) {
        if (!dragging) return;
        const int to_x = window_x + static_cast<int>(x - drag_x), to_y = window_y + static_cast<int>(y - drag_y);
        if (to_x != window_x || to_y != window_y) glfwSetWindowPos(window, to_x, to_y);
    }
    // A pointer move joins a move right before it: only where it ended matters.
    void record_move(double x, double y) {
        InputEvent e{InputEvent::Kind::Move};
        e.x = static_cast<float>(x);
        e.y = static_cast<float>(y);
        if (!pending_events.empty() && pending_events.back().kind == InputEvent::Kind::Move)
            pending_events.back() = e;
        else
            pending_events.push_back(e);
    }
    const std::vector<InputEvent>& input_events() const override { return frame_events; }
    Repaint repaint_handle() override { return repaint; }
    float content_scale() const override { return draw_scale; }
    int screen_height() override {
        GLFWmonitor* m = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = m ? glfwGetVideoMode(m) : nullptr;
        return mode ? mode->height : 0;
    }

    GLFWwindow* window;
    Repaint repaint;
    std::chrono::milliseconds next_frame_in{500};
    std::vector<InputEvent> pending_events;  // filled by the callbacks
    std::vector<InputEvent> frame_events;    // this frame's events
    PointerState pointer;                    // as the events taken so far leave it (pixels)
    bool dragging = false;
    double drag_x = 0, drag_y = 0;  // the grabbed point in the window
    int window_x = 0, window_y = 0;  // the window's place as last reported
    bool damaged = true;  // the system lost the window's content: draw the next frame
    bool input_seen = false;  // any pointer, key or text event since the last frame
    // The window's size in points, the scale it is drawn at, and the monitor and content
    // scale that scale was fitted to.
    float points_w = 0.0f, points_h = 0.0f;
    float draw_scale = 1.0f;
    GLFWmonitor* fitted_monitor = nullptr;
    float fitted_content_scale = 0.0f;
    bool refit = false;  // moved or rescaled: check the fit once the pointer lets go
};

struct WorkArea {
    int x = 0, y = 0, w = 0, h = 0;
};

WorkArea work_area(GLFWmonitor* m) {
    WorkArea a;
    if (m) glfwGetMonitorWorkarea(m, &a.x, &a.y, &a.w, &a.h);
    return a;
}

float monitor_scale(GLFWmonitor* m) {
    float x = 1.0f, y = 1.0f;
    if (m) glfwGetMonitorContentScale(m, &x, &y);
    return x > 0.0f ? x : 1.0f;
}

// The monitor holding the window's centre; the primary one when none does.
GLFWmonitor* monitor_of(GLFWwindow* w) {
    int x = 0, y = 0, width = 0, height = 0;
    glfwGetWindowPos(w, &x, &y);
    glfwGetWindowSize(w, &width, &height);
    const int cx = x + width / 2, cy = y + height / 2;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitors[i], &mx, &my);
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        if (mode && cx >= mx && cx < mx + mode->width && cy >= my && cy < my + mode->height) return monitors[i];
    }
    return glfwGetPrimaryMonitor();
}

// Sizes and places the window for the monitor it is on, when that monitor or its scale changed.
void fit_to_monitor(GlfwFrame& f) {
    GLFWmonitor* m = monitor_of(f.window);
    float scale = 1.0f, unused = 1.0f;
    glfwGetWindowContentScale(f.window, &scale, &unused);
    if (scale <= 0.0f) scale = monitor_scale(m);
    if (m == f.fitted_monitor && scale == f.fitted_content_scale) return;
    f.fitted_monitor = m;
    f.fitted_content_scale = scale;
    const WorkArea a = work_area(m);
    const WindowFit fit = fit_window(f.points_w, f.points_h, scale, a.w, a.h, kScreenMargin);
    f.draw_scale = fit.scale;
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetWindowPos(f.window, &x, &y);
    glfwGetWindowSize(f.window, &w, &h);
    if (w != fit.width || h != fit.height) glfwSetWindowSize(f.window, fit.width, fit.height);
    if (a.w > 0 && a.h > 0) {
        const WindowPos p = place_inside(x, y, fit.width, fit.height, a.x, a.y, a.w, a.h);
        if (p.x != x || p.y != y) glfwSetWindowPos(f.window, p.x, p.y);
    }
    f.damaged = true;
}

// A window the toolkit hides for a frame to measure it (a new pop-up, menu or tooltip)
// shows in the next frame: that one must not wait for the timer.
bool window_waits_to_show() {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && (w->HiddenFramesCanSkipItems > 0 || w->HiddenFramesCannotSkipItems > 0)) return true;
    return false;
}

// The window system numbers its buttons as the program does.
static_assert(GLFW_MOUSE_BUTTON_LEFT == mouse::kPrimary && GLFW_MOUSE_BUTTON_RIGHT == mouse::kSecondary &&
              GLFW_MOUSE_BUTTON_MIDDLE == mouse::kMiddle && GLFW_MOUSE_BUTTON_4 == mouse::kButton4 &&
              GLFW_MOUSE_BUTTON_5 == mouse::kButton5);

GlfwFrame* frame_of(GLFWwindow* w) { return static_cast<GlfwFrame*>(glfwGetWindowUserPointer(w)); }

// Our callbacks are installed first; ImGui's backend chains to them.
// The toolkit's key state comes from these events (see take_frame_input), not from its backend.
void on_key(GLFWwindow* w, int key, int, int action, int) {
    frame_of(w)->input_seen = true;
    frame_of(w)->pending_events.push_back(
        {InputEvent::Kind::Key, key_from_glfw(key), 0, 0, 0, action == GLFW_REPEAT, action == GLFW_RELEASE});
}
void on_mouse_button(GLFWwindow* w, int button, int action, int) {
    GlfwFrame* f = frame_of(w);
    f->input_seen = true;
    InputEvent e{InputEvent::Kind::MouseButton};
    e.button = button;
    e.release = action == GLFW_RELEASE;
    f->pending_events.push_back(e);
    if (e.release && button == GLFW_MOUSE_BUTTON_LEFT) f->dragging = false;
}
void on_scroll(GLFWwindow* w, double x, double y) {
    frame_of(w)->input_seen = true;
    frame_of(w)->pending_events.push_back(
        {InputEvent::Kind::Wheel, Key::Unknown, 0, static_cast<float>(x), static_cast<float>(y)});
}
void on_char(GLFWwindow* w, unsigned int codepoint) {
    frame_of(w)->input_seen = true;
    InputEvent e{InputEvent::Kind::Char};
    e.codepoint = codepoint;
    frame_of(w)->pending_events.push_back(e);
}
// Entering, the window system reports the pointer's place next.
void on_cursor_enter(GLFWwindow* w, int entered) {
    frame_of(w)->input_seen = true;
    if (!entered) frame_of(w)->record_move(-FLT_MAX, -FLT_MAX);
}
void on_focus(GLFWwindow* w, int) { frame_of(w)->input_seen = true; }
void on_refresh(GLFWwindow* w) { frame_of(w)->damaged = true; }
void on_framebuffer_size(GLFWwindow* w, int, int) { frame_of(w)->damaged = true; }
// The window is fitted to its monitor again; the fonts follow after the next frame.
void on_content_scale(GLFWwindow* w, float, float) {
    frame_of(w)->damaged = true;
    frame_of(w)->refit = true;
}
// The window moved under the pointer: the pointer's place in it changed with no move of its own.
void on_window_pos(GLFWwindow* w, int x, int y) {
    GlfwFrame* f = frame_of(w);
    f->refit = true;
    f->window_x = x;
    f->window_y = y;
    if (!glfwGetWindowAttrib(w, GLFW_HOVERED)) return;
    double px = 0, py = 0;
    glfwGetCursorPos(w, &px, &py);
    f->record_move(px, py);
}

// ImGui's backend reports the window in pixels: frames lay out in points, drawn at `scale`.
void to_points(float scale) {
    ImGuiIO& io = ImGui::GetIO();
    if (scale == 1.0f || io.DisplaySize.x <= 0.0f || io.DisplaySize.y <= 0.0f) return;
    const ImVec2 px = io.DisplaySize;
    io.DisplaySize = ImVec2(px.x / scale, px.y / scale);
    io.DisplayFramebufferScale = ImVec2(io.DisplayFramebufferScale.x * scale, io.DisplayFramebufferScale.y * scale);
    if (io.MousePos.x != -FLT_MAX) io.MousePos = ImVec2(io.MousePos.x / scale, io.MousePos.y / scale);
}

// Text rows start on whole points, which at a fractional scale fall between pixels; glyphs
// are baked at the scaled size, so moving each glyph onto a pixel row keeps it sharp.
void snap_glyphs_to_pixels(ImDrawData& dd, float scale) {
    if (scale == 1.0f) return;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const ImVec2 white = atlas->TexUvWhitePixel;
    ImVec2 lines_min(2.0f, 2.0f), lines_max(-1.0f, -1.0f);  // the textured lines (none when unset)
    if (atlas->PackIdLines >= 0) atlas->CalcCustomRectUV(atlas->GetCustomRectByIndex(atlas->PackIdLines), &lines_min, &lines_max);
    for (int i = 0; i < dd.CmdListsCount; ++i) {
        ImDrawList* dl = dd.CmdLists[i];
        for (const ImDrawCmd& cmd : dl->CmdBuffer) {
            if (cmd.UserCallback || cmd.TextureId != atlas->TexID) continue;
            for (unsigned int k = 0; k < cmd.ElemCount; ++k) {
                ImDrawVert& v = dl->VtxBuffer[cmd.VtxOffset + dl->IdxBuffer[cmd.IdxOffset + k]];
                if (v.uv.x == white.x && v.uv.y == white.y) continue;
                if (v.uv.x >= lines_min.x && v.uv.x <= lines_max.x && v.uv.y >= lines_min.y && v.uv.y <= lines_max.y) continue;
                v.pos.y = std::round(v.pos.y * scale) / scale;
            }
        }
    }
}

// Hands the atlas to the renderer; the renderer's copy is all that is needed after that.
void upload_fonts() {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    ImGui::GetIO().Fonts->ClearTexData();
}

void on_cursor_pos(GLFWwindow* w, double x, double y) {
    GlfwFrame* f = frame_of(w);
    f->input_seen = true;
    f->record_move(x, y);
    f->follow_pointer(x, y);
}

}  // namespace

WindowFit fit_window(float points_w, float points_h, float content_scale, int work_w, int work_h, int margin) {
    const float scale = content_scale > 0.0f ? content_scale : 1.0f;
    WindowFit fit{scale, static_cast<int>(std::lround(points_w * scale)), static_cast<int>(std::lround(points_h * scale))};
    if (work_w <= 0 || work_h <= 0 || (fit.width <= work_w && fit.height <= work_h)) return fit;
    const float room = std::min(static_cast<float>(work_w - 2 * margin) / points_w,
                                static_cast<float>(work_h - 2 * margin) / points_h);
    // A work area too small for any sensible size still gets a window that can be read.
    fit.scale = std::clamp(room, 0.5f, scale);
    // Whole pixels, not one more than the room (the small term absorbs rounding in the scale).
    fit.width = static_cast<int>(std::floor(points_w * fit.scale + 1e-3f));
    fit.height = static_cast<int>(std::floor(points_h * fit.scale + 1e-3f));
    return fit;
}

WindowPos place_inside(int x, int y, int w, int h, int left, int top, int work_w, int work_h) {
    auto axis = [](int p, int size, int lo, int room) {
        return size > room ? lo + (room - size) / 2 : std::clamp(p, lo, lo + room - size);
    };
    return {axis(x, w, left, work_w), axis(y, h, top, work_h)};
}

namespace {

using GlViewport = void (*)(int, int, int, int);
using GlClearColor = void (*)(float, float, float, float);
using GlClear = void (*)(unsigned int);

// The window, its GL context and the app, in the phases of a run: set-up, one frame at a
// time, teardown.
class NativeWindow {
public:
    explicit NativeWindow(const WindowOptions& options) : options_(options) {}
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    // Opens the window and makes the app; on an error nothing is left open.
    Status setup(const AppCreator& create);
    bool open() const { return !glfwWindowShouldClose(window_); }
    // Waits as the pacer says, then runs, and draws when it changed, one frame.
    void frame();
    // The app goes first: it saves pending settings and stops its threads.
    void teardown();
    // The user's session ends: the app goes at once, as at the close.
    void end_now();

private:
    // Sized and placed before it shows: in points at the monitor's scale, smaller when that
    // does not fit the monitor's work area.
    struct FirstFit {
        GLFWmonitor* monitor = nullptr;
        WorkArea area;
        float scale = 1.0f;
        WindowFit fit;
    };
    FirstFit set_window_hints() const;
    void show(const FirstFit& first);
    void install_callbacks();
    void start_renderer();
    void wait_for_events();
    void come_forward();
    void draw(int fw, int fh);

    const WindowOptions& options_;
    GLFWwindow* window_ = nullptr;
    std::optional<GlfwFrame> frame_;
    std::unique_ptr<AppBase> app_;
    FramePacer pacer_;
    uint64_t shown_ = 0;  // fingerprint of the frame on screen
    bool in_frame_ = false;  // the app is in the middle of a frame
    bool closing_ = false;   // a close was asked: the window closes once the input before it is taken
    size_t backlog_ = 0;     // events received before that, still to take
    // The start-up tool (tools/startup.py) times the first frame on screen by this line.
    bool report_first_frame_ = false;
    GlViewport gl_viewport_ = nullptr;
    GlClearColor gl_clear_color_ = nullptr;
    GlClear gl_clear_ = nullptr;
};

Status NativeWindow::setup(const AppCreator& create) {
    glfwSetErrorCallback(on_glfw_error);
    if (!glfwInit()) return Error(glfw_error_text.empty() ? "could not initialise the window system" : glfw_error_text);
    const FirstFit first = set_window_hints();

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    // Making the window takes a while (the GL context most of it): the app prepares what it
    // can meanwhile. Nothing else touches the ImGui context until the job has ended.
    auto [prepared_tx, prepared] = Channel<bool>::make();
    if (options_.prepare) {
        // A failed preparation still ends the wait; the window goes on without what it made.
        spawn_detached(
            [tx = prepared_tx, prepare = options_.prepare, scale = first.fit.scale] {
                prepare(scale);
                tx.send(true);
            },
            [tx = prepared_tx](std::string) { tx.send(false); });
    }
    // The binding through an initialiser: clang 14 captures no structured binding otherwise.
    auto wait_prepared = [&, &rx = prepared, waited = !options_.prepare]() mutable {
        while (!waited) waited = rx.recv_for(std::chrono::seconds(1)).has_value();
    };
    window_ = glfwCreateWindow(first.fit.width, first.fit.height, options_.title.c_str(), nullptr, nullptr);
    if (!window_) {
        std::string why = glfw_error_text.empty() ? "could not create the window" : glfw_error_text;
        wait_prepared();
        ImGui::DestroyContext();
        glfwTerminate();
        return Error(why);
    }
    show(first);
    install_callbacks();
    watch_session_end(window_, [this] { end_now(); });
    {
        std::lock_guard lock(window_mutex);
        window_live = true;
    }

    wait_prepared();
    start_renderer();
    report_first_frame_ = std::getenv("QM_REPORT_FIRST_FRAME") != nullptr;
    app_ = create(*frame_);
    window_thread = std::this_thread::get_id();
    live_app = app_.get();
    watch_display_loss(save_at_display_loss);
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    upload_fonts();
    return {};
}

NativeWindow::FirstFit NativeWindow::set_window_hints() const {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, options_.resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, options_.decorations ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    FirstFit first;
    first.monitor = glfwGetPrimaryMonitor();
    first.area = work_area(first.monitor);
    first.scale = monitor_scale(first.monitor);
    first.fit = fit_window(options_.inner_width, options_.inner_height, first.scale, first.area.w, first.area.h,
                           kScreenMargin);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options_.app_name.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options_.app_name.c_str());
    return first;
}

void NativeWindow::show(const FirstFit& first) {
    if (!options_.icon.rgba.empty()) {
        GLFWimage img{options_.icon.width, options_.icon.height, const_cast<unsigned char*>(options_.icon.rgba.data())};
        glfwSetWindowIcon(window_, 1, &img);
    }
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(1);

    GlfwFrame& f = frame_.emplace(window_);
    glfwSetWindowUserPointer(window_, &f);
    f.points_w = options_.inner_width;
    f.points_h = options_.inner_height;
    f.draw_scale = first.fit.scale;
    f.fitted_monitor = first.monitor;
    f.fitted_content_scale = first.scale;
    const WorkArea& a = first.area;
    const WindowFit& fit = first.fit;
    if (a.w > 0 && a.h > 0) {
        const WindowPos p = place_inside(a.x + (a.w - fit.width) / 2, a.y + (a.h - fit.height) / 2, fit.width,
                                         fit.height, a.x, a.y, a.w, a.h);
        glfwSetWindowPos(window_, p.x, p.y);
    }
    glfwShowWindow(window_);
    glfwGetWindowPos(window_, &f.window_x, &f.window_y);
}

void NativeWindow::install_callbacks() {
    glfwSetKeyCallback(window_, on_key);
    glfwSetMouseButtonCallback(window_, on_mouse_button);
    glfwSetScrollCallback(window_, on_scroll);
    glfwSetCursorPosCallback(window_, on_cursor_pos);
    glfwSetCharCallback(window_, on_char);
    glfwSetCursorEnterCallback(window_, on_cursor_enter);
    glfwSetWindowFocusCallback(window_, on_focus);
    glfwSetWindowRefreshCallback(window_, on_refresh);
    glfwSetFramebufferSizeCallback(window_, on_framebuffer_size);
    glfwSetWindowContentScaleCallback(window_, on_content_scale);
    glfwSetWindowPosCallback(window_, on_window_pos);
}

void NativeWindow::start_renderer() {
    ImGui_ImplGlfw_InitForOpenGL(window_, true);
    // Keys, buttons, the wheel and typed text reach the toolkit through the frame's events
    // only, in their order (the backend's callbacks would lose a press and release that come
    // before one frame, and a click's place); keys as the program's key codes.
    glfwSetKeyCallback(window_, on_key);
    glfwSetCharCallback(window_, on_char);
    glfwSetMouseButtonCallback(window_, on_mouse_button);
    glfwSetScrollCallback(window_, on_scroll);
    map_keys(ImGui::GetIO());
    ImGui_ImplOpenGL3_Init("#version 130");
    gl_viewport_ = reinterpret_cast<GlViewport>(glfwGetProcAddress("glViewport"));
    gl_clear_color_ = reinterpret_cast<GlClearColor>(glfwGetProcAddress("glClearColor"));
    gl_clear_ = reinterpret_cast<GlClear>(glfwGetProcAddress("glClear"));
}

void NativeWindow::wait_for_events() {
    GlfwFrame& f = *frame_;
    const FramePacer::Step step = pacer_.next(f.next_frame_in);
    if (step.wait)
        glfwWaitEventsTimeout(std::chrono::duration<double>(step.timeout).count());
    else
        glfwPollEvents();
    if (f.input_seen) {
        f.input_seen = false;
        pacer_.input_seen();
    }
}

void NativeWindow::come_forward() {
    if (glfwGetWindowAttrib(window_, GLFW_ICONIFIED)) glfwRestoreWindow(window_);
    glfwShowWindow(window_);
    glfwFocusWindow(window_);
    // Where the system leaves the focus where it is, the window asks for the user's attention.
    if (!glfwGetWindowAttrib(window_, GLFW_FOCUSED)) glfwRequestWindowAttention(window_);
}

void NativeWindow::frame() {
    GlfwFrame& f = *frame_;
    wait_for_events();
    if (!app_) return;  // the session ended while the events were handled
    if (forward_requested.exchange(false)) come_forward();
    if (f.refit && !f.dragging) {
        f.refit = false;
        fit_to_monitor(f);
    }
    // Asked to close: the input received until then is handled first.
    if (close_requested.load() && !closing_) {
        closing_ = true;
        backlog_ = f.pending_events.size();
    }
    f.next_frame_in = std::chrono::milliseconds(500);

    const float scale = f.content_scale();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    // The backend's pointer and buttons are as they are now; the frame's are as its events say.
    const size_t waiting = f.pending_events.size();
    take_frame_input(f.pending_events, f.frame_events, f.pointer, ImGui::GetIO());
    // Input held back for the next frame: that frame follows at once.
    if (!f.pending_events.empty()) pacer_.input_held_back();
    if (closing_) {
        backlog_ -= std::min(backlog_, waiting - f.pending_events.size());
        if (backlog_ == 0) glfwSetWindowShouldClose(window_, GLFW_TRUE);
    }
    to_points(scale);
    enter_activates(ImGui::GetIO());
    ImGui::NewFrame();
    in_frame_ = true;
    app_->run_frame(f);
    in_frame_ = false;
    ImGui::Render();
    // A frame that asked for fonts not baked yet drew stand-ins: bake them and go again.
    if (app_->update_fonts(scale)) {
        upload_fonts();
        pacer_.frame_done(FramePacer::Outcome::FontsRebaked);
        return;
    }
    snap_glyphs_to_pixels(*ImGui::GetDrawData(), scale);

    // While minimised the framebuffer is 0 x 0: the frame ran (timers, autosave), nothing to draw.
    // Most idle frames look exactly like the last one: drawing them again (in software
    // under a virtual display, or by the driver) would cost the most of an idle frame.
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(window_, &fw, &fh);
    const uint64_t print = draw_data_hash(*ImGui::GetDrawData()) ^ (static_cast<uint64_t>(fw) << 32 | fh);
    const bool changed = print != shown_ || f.damaged || options_.draw_unchanged_frames;
    // What this frame changed or opened shows in the next one without waiting.
    const bool unsettled = fw > 0 && fh > 0 && (print != shown_ || window_waits_to_show());
    pacer_.frame_done(unsettled ? FramePacer::Outcome::Unsettled : FramePacer::Outcome::Settled);
    if (fw > 0 && fh > 0 && changed) {
        shown_ = print;
        draw(fw, fh);
    }
}

void NativeWindow::draw(int fw, int fh) {
    frame_->damaged = false;
    gl_viewport_(0, 0, fw, fh);
    gl_clear_color_(0.075f, 0.075f, 0.075f, 1.0f);
    gl_clear_(0x00004000 /* GL_COLOR_BUFFER_BIT */);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (options_.after_draw) options_.after_draw(fw, fh);
    glfwSwapBuffers(window_);
    if (report_first_frame_) {
        std::fputs("first frame\n", stderr);
        std::fflush(stderr);
        report_first_frame_ = false;
    }
}

void NativeWindow::end_now() {
    glfwSetWindowShouldClose(window_, GLFW_TRUE);
    // Within a frame (a dialog's own message loop) the app cannot go: the close follows the frame.
    if (in_frame_) return;
    live_app = nullptr;
    app_.reset();
}

void NativeWindow::teardown() {
    {
        std::lock_guard lock(window_mutex);
        window_live = false;
    }
    watch_session_end(window_, {});
    frame_->repaint->disarm();
    live_app = nullptr;
    app_.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window_);
    glfwTerminate();
}

}  // namespace

void request_close() {
    close_requested = true;
    std::lock_guard lock(window_mutex);
    if (window_live) glfwPostEmptyEvent();
}

bool request_forward() {
    std::lock_guard lock(window_mutex);
    if (window_closed) return false;
    // Only a new request wakes the loop: a flood of asks costs one frame, not one each.
    if (!forward_requested.exchange(true) && window_live) glfwPostEmptyEvent();
    return true;
}

Status run_native(const WindowOptions& options, const AppCreator& create) {
    watch_end_signals(request_close);
    NativeWindow window(options);
    if (Status s = window.setup(create); !s) return s;
    while (window.open()) window.frame();
    {
        // Saving and the rest take a while: a later start now waits for this copy's end.
        std::lock_guard lock(window_mutex);
        window_closed = true;
    }
    window.teardown();
    return {};
}

}  // namespace qm
