#include "ui/ui_harness.hpp"

#include <imgui_internal.h>

#include "ui/theme.hpp"

namespace qm::test {

namespace {

class FnApp final : public AppBase {
public:
    std::function<void(FrameContext&)> fn;
    void run_frame(FrameContext& f) override {
        if (fn) fn(f);
    }
};

}  // namespace

ImFontAtlas* shared_font_atlas() {
    static ImFontAtlas* atlas = [] {
        auto* a = new ImFontAtlas();
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGuiContext* ctx = ImGui::CreateContext(a);
        ImGui::SetCurrentContext(ctx);
        ui::install_fonts(ui::read_font_files());
        ImGui::DestroyContext(ctx);
        ImGui::SetCurrentContext(previous);
        return a;
    }();
    return atlas;
}

WidgetHost::WidgetHost(float w, ImVec2 o) : runner(1060.0f, 720.0f, shared_font_atlas()), width(w), origin(o) {
    FnApp& app = runner.create([](CreationContext&) { return std::make_unique<FnApp>(); });
    app_ = &app;
    ui::apply_theme(ui::kDefaultAccent);
    // A first frame makes the root window, so that the pointer can hover it from the next one.
    frame([] {});
}

WidgetHost::~WidgetHost() = default;

void WidgetHost::frame(const std::function<void()>& body, const std::vector<InputEvent>& events) {
    static_cast<FnApp*>(app_)->fn = [this, &body](FrameContext& f) {
        ui::reset_auto_ids();
        ui::set_frame_input(&f.input_events());
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("##host", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBackground);
        ImGui::PopStyleVar();
        ImGui::SetCursorScreenPos(origin);
        {
            ui::Area area(width);
            body();
        }
        ImGui::End();
        ui::set_frame_input(nullptr);
    };
    runner.run(events);
    static_cast<FnApp*>(app_)->fn = nullptr;
}

void WidgetHost::hover(ImVec2 p, const std::function<void()>& body) {
    runner.mouse_move(p.x, p.y);
    frame(body);
}

void WidgetHost::press(ImVec2 p, const std::function<void()>& body) {
    runner.mouse_move(p.x, p.y);
    runner.mouse_button(true);
    frame(body);
}

void WidgetHost::release(ImVec2 p, const std::function<void()>& body) {
    runner.mouse_move(p.x, p.y);
    runner.mouse_button(false);
    frame(body);
}

const ImDrawList* WidgetHost::draw_list() const {
    ImGuiContext* ctx = runner.context();
    for (ImGuiWindow* w : ctx->Windows)
        if (std::string_view(w->Name) == "##host") return w->DrawList;
    return nullptr;
}

bool draw_list_has_color(const ImDrawList* dl, ImU32 color) {
    if (!dl) return false;
    for (const ImDrawVert& v : dl->VtxBuffer)
        if (v.col == color) return true;
    return false;
}

InputEvent key(int glfw_key, bool repeat) {
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    e.key = glfw_key;
    e.repeat = repeat;
    return e;
}

}  // namespace qm::test
