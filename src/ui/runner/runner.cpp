#include "ui/runner/runner.hpp"

#include "ui/runner/draw_hash.hpp"
#include "ui/runner/keys.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <stb_image.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

void on_glfw_error(int code, const char* text) { glfw_error_text = fmt::format("{} (GLFW error {:#x})", text, code); }

class GlfwFrame final : public FrameContext, public CreationContext {
public:
    explicit GlfwFrame(GLFWwindow* w) : window(w), repaint(std::make_shared<RepaintHandle>([] { glfwPostEmptyEvent(); })) {}

    void request_repaint_after(std::chrono::milliseconds d) override { next_frame_in = std::min(next_frame_in, d); }
    void close() override { glfwSetWindowShouldClose(window, GLFW_TRUE); }
    void minimize() override { glfwIconifyWindow(window); }
    void start_drag() override {
        double cx = 0, cy = 0;
        glfwGetCursorPos(window, &cx, &cy);
        drag_x = cx;
        drag_y = cy;
        dragging = true;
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
    bool dragging = false;
    double drag_x = 0, drag_y = 0;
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

// Pixels kept free around a window that had to be made smaller to fit.
constexpr int kScreenMargin = 16;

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

// How many frames run without waiting after input: the press, then the release or what it
// opened. A tap whose press and release came in one wake-up needs both.
constexpr int kFramesAfterInput = 2;
// Frames that changed what is shown run on at once, but no more than this many in a row
// without input: something that changes every frame must not spin the loop.
constexpr int kMaxFollowUpFrames = 4;

// A window the toolkit hides for a frame to measure it (a new pop-up, menu or tooltip)
// shows in the next frame: that one must not wait for the timer.
bool window_waits_to_show() {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && (w->HiddenFramesCanSkipItems > 0 || w->HiddenFramesCannotSkipItems > 0)) return true;
    return false;
}

GlfwFrame* frame_of(GLFWwindow* w) { return static_cast<GlfwFrame*>(glfwGetWindowUserPointer(w)); }

// Our callbacks are installed first; ImGui's backend chains to them.
// The toolkit's key state comes from these events (see take_frame_input), not from its backend.
void on_key(GLFWwindow* w, int key, int, int action, int mods) {
    frame_of(w)->input_seen = true;
    frame_of(w)->pending_events.push_back(
        {InputEvent::Kind::Key, key, 0, 0, 0, mods, action == GLFW_REPEAT, action == GLFW_RELEASE});
}
void on_mouse_button(GLFWwindow* w, int button, int action, int mods) {
    GlfwFrame* f = frame_of(w);
    f->input_seen = true;
    if (action == GLFW_PRESS) f->pending_events.push_back({InputEvent::Kind::MouseButton, 0, button, 0, 0, mods});
    if (action == GLFW_RELEASE && button == GLFW_MOUSE_BUTTON_LEFT) f->dragging = false;
}
void on_scroll(GLFWwindow* w, double x, double y) {
    frame_of(w)->input_seen = true;
    frame_of(w)->pending_events.push_back(
        {InputEvent::Kind::Wheel, 0, 0, static_cast<float>(x), static_cast<float>(y), 0});
}
void on_char(GLFWwindow* w, unsigned int) { frame_of(w)->input_seen = true; }
void on_cursor_enter(GLFWwindow* w, int) { frame_of(w)->input_seen = true; }
void on_focus(GLFWwindow* w, int) { frame_of(w)->input_seen = true; }
void on_refresh(GLFWwindow* w) { frame_of(w)->damaged = true; }
void on_framebuffer_size(GLFWwindow* w, int, int) { frame_of(w)->damaged = true; }
// The window is fitted to its monitor again; the fonts follow after the next frame.
void on_content_scale(GLFWwindow* w, float, float) {
    frame_of(w)->damaged = true;
    frame_of(w)->refit = true;
}
void on_window_pos(GLFWwindow* w, int, int) { frame_of(w)->refit = true; }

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

// GLFW has no system move for undecorated windows: keep the grabbed point under the pointer.
void on_cursor_pos(GLFWwindow* w, double x, double y) {
    GlfwFrame* f = frame_of(w);
    f->input_seen = true;
    if (!f->dragging) return;
    int wx = 0, wy = 0;
    glfwGetWindowPos(w, &wx, &wy);
    glfwSetWindowPos(w, wx + static_cast<int>(x - f->drag_x), wy + static_cast<int>(y - f->drag_y));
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

Status run_native(const WindowOptions& options, const AppCreator& create) {
    glfwSetErrorCallback(on_glfw_error);
    if (!glfwInit()) return Error(glfw_error_text.empty() ? "could not initialise the window system" : glfw_error_text);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, options.resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, options.decorations ? GLFW_TRUE : GLFW_FALSE);
    // Sized and placed before it shows: in points at the monitor's scale, smaller when that
    // does not fit the monitor's work area.
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWmonitor* primary = glfwGetPrimaryMonitor();
    const WorkArea area = work_area(primary);
    const float primary_scale = monitor_scale(primary);
    const WindowFit fit =
        fit_window(options.inner_width, options.inner_height, primary_scale, area.w, area.h, kScreenMargin);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_name.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_name.c_str());

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    // Making the window takes a while (the GL context most of it): the app prepares what it
    // can meanwhile. Nothing else touches the ImGui context until the job has ended.
    auto [prepared_tx, prepared] = Channel<bool>::make();
    if (options.prepare) {
        spawn_detached([tx = prepared_tx, prepare = options.prepare, scale = fit.scale] {
            prepare(scale);
            tx.send(true);
        });
    }
    auto wait_prepared = [&, waited = !options.prepare]() mutable {
        while (!waited) waited = prepared.recv_for(std::chrono::seconds(1)).has_value();
    };
    GLFWwindow* window = glfwCreateWindow(fit.width, fit.height, options.title.c_str(), nullptr, nullptr);
    if (!window) {
        std::string why = glfw_error_text.empty() ? "could not create the window" : glfw_error_text;
        wait_prepared();
        ImGui::DestroyContext();
        glfwTerminate();
        return Error(why);
    }
    if (!options.icon.rgba.empty()) {
        GLFWimage img{options.icon.width, options.icon.height, const_cast<unsigned char*>(options.icon.rgba.data())};
        glfwSetWindowIcon(window, 1, &img);
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    GlfwFrame frame(window);
    glfwSetWindowUserPointer(window, &frame);
    frame.points_w = options.inner_width;
    frame.points_h = options.inner_height;
    frame.draw_scale = fit.scale;
    frame.fitted_monitor = primary;
    frame.fitted_content_scale = primary_scale;
    if (area.w > 0 && area.h > 0) {
        const WindowPos p = place_inside(area.x + (area.w - fit.width) / 2, area.y + (area.h - fit.height) / 2,
                                         fit.width, fit.height, area.x, area.y, area.w, area.h);
        glfwSetWindowPos(window, p.x, p.y);
    }
    glfwShowWindow(window);
    glfwSetKeyCallback(window, on_key);
    glfwSetMouseButtonCallback(window, on_mouse_button);
    glfwSetScrollCallback(window, on_scroll);
    glfwSetCursorPosCallback(window, on_cursor_pos);
    glfwSetCharCallback(window, on_char);
    glfwSetCursorEnterCallback(window, on_cursor_enter);
    glfwSetWindowFocusCallback(window, on_focus);
    glfwSetWindowRefreshCallback(window, on_refresh);
    glfwSetFramebufferSizeCallback(window, on_framebuffer_size);
    glfwSetWindowContentScaleCallback(window, on_content_scale);
    glfwSetWindowPosCallback(window, on_window_pos);

    wait_prepared();
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    // Keys reach the toolkit through the frame's events only (the backend's callback would
    // lose a press and release that come before one frame).
    glfwSetKeyCallback(window, on_key);
    ImGui_ImplOpenGL3_Init("#version 130");

    using GlViewport = void (*)(int, int, int, int);
    using GlClearColor = void (*)(float, float, float, float);
    using GlClear = void (*)(unsigned int);
    auto gl_viewport = reinterpret_cast<GlViewport>(glfwGetProcAddress("glViewport"));
    auto gl_clear_color = reinterpret_cast<GlClearColor>(glfwGetProcAddress("glClearColor"));
    auto gl_clear = reinterpret_cast<GlClear>(glfwGetProcAddress("glClear"));

    // The start-up tool (tools/startup.py) times the first frame on screen by this line.
    bool report_first_frame = std::getenv("QM_REPORT_FIRST_FRAME") != nullptr;
    {
        std::unique_ptr<AppBase> app = create(frame);
        ImGui_ImplOpenGL3_CreateDeviceObjects();
        upload_fonts();
        int eager = kFramesAfterInput;  // frames still to run without waiting; the first ones show the window
        int follow_ups = 0;             // frames in a row run at once for a change
        bool again = false;             // the last frame was not shown: run the next one at once
        uint64_t shown = 0;             // fingerprint of the frame on screen
        while (!glfwWindowShouldClose(window)) {
            if (again) {
                glfwPollEvents();
            } else if (eager > 0) {
                --eager;
                glfwPollEvents();
            } else {
                glfwWaitEventsTimeout(std::chrono::duration<double>(frame.next_frame_in).count());
            }
            if (frame.input_seen) {
                frame.input_seen = false;
                eager = kFramesAfterInput;
                follow_ups = 0;
            }
            if (frame.refit && !frame.dragging) {
                frame.refit = false;
                fit_to_monitor(frame);
            }
            frame.next_frame_in = std::chrono::milliseconds(500);
            take_frame_input(frame.pending_events, frame.frame_events, ImGui::GetIO());
            // Input held back for the next frame: that frame follows at once.
            if (!frame.pending_events.empty()) eager = std::max(eager, 1);

            const float scale = frame.content_scale();
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            to_points(scale);
            enter_activates(ImGui::GetIO());
            ImGui::NewFrame();
            app->run_frame(frame);
            ImGui::Render();
            // A frame that asked for fonts not baked yet drew stand-ins: bake them and go again.
            again = app->update_fonts(scale);
            if (again) {
                upload_fonts();
                continue;
            }
            snap_glyphs_to_pixels(*ImGui::GetDrawData(), scale);

            // While minimised the framebuffer is 0 x 0: the frame ran (timers, autosave), nothing to draw.
            // Most idle frames look exactly like the last one: drawing them again (in software
            // under a virtual display, or by the driver) would cost the most of an idle frame.
            int fw = 0, fh = 0;
            glfwGetFramebufferSize(window, &fw, &fh);
            const uint64_t print = draw_data_hash(*ImGui::GetDrawData()) ^ (static_cast<uint64_t>(fw) << 32 | fh);
            const bool changed = print != shown || frame.damaged || options.draw_unchanged_frames;
            // What this frame changed or opened shows in the next one without waiting.
            const bool unsettled = fw > 0 && fh > 0 && (print != shown || window_waits_to_show());
            if (!unsettled) {
                follow_ups = 0;
            } else if (eager == 0 && follow_ups < kMaxFollowUpFrames) {
                eager = 1;
                ++follow_ups;
            }
            if (fw > 0 && fh > 0 && changed) {
                shown = print;
                frame.damaged = false;
                gl_viewport(0, 0, fw, fh);
                gl_clear_color(0.075f, 0.075f, 0.075f, 1.0f);
                gl_clear(0x00004000 /* GL_COLOR_BUFFER_BIT */);
                ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
                if (options.after_draw) options.after_draw(fw, fh);
                glfwSwapBuffers(window);
                if (report_first_frame) {
                    std::fputs("first frame\n", stderr);
                    std::fflush(stderr);
                    report_first_frame = false;
                }
            }
        }
        frame.repaint->disarm();
        // The app goes first: it saves pending settings and stops its threads.
    }

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return {};
}

}  // namespace qm
