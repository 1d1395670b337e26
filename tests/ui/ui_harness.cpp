#include "ui/ui_harness.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <string_view>

#include "ui/color.hpp"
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

InputEvent key(Key k, bool repeat) {
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    e.key = k;
    e.repeat = repeat;
    return e;
}

std::vector<ui::Rect> flat_button_rects(const ImDrawList* dl) {
    struct Look {
        ImU32 top, bottom;
    };
    const Look looks[] = {{ui::rgb(0x242424), ui::rgb(0x1a1a1a)},
                          {ui::rgb(0x2d2d2d), ui::rgb(0x202020)},
                          {ui::rgb(0x191919), ui::rgb(0x232323)}};
    std::vector<ui::Rect> out;
    const ImDrawVert* v = dl->VtxBuffer.Data;
    for (int i = 0; i + 3 < dl->VtxBuffer.Size; ++i) {
        for (const Look& l : looks) {
            if (v[i].col != l.top || v[i + 1].col != l.top || v[i + 2].col != l.bottom || v[i + 3].col != l.bottom) continue;
            ui::Rect r{v[i].pos, v[i + 2].pos};
            if (r.height() != 22.0f) continue;
            out.push_back(r);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const ui::Rect& a, const ui::Rect& b) { return a.min.y < b.min.y; });
    return out;
}

ImGuiWindow* active_window_named(ImGuiContext* ctx, std::string_view part) {
    for (ImGuiWindow* w : ctx->Windows)
        if (std::string_view(w->Name).find(part) != std::string_view::npos && w->Active) return w;
    return nullptr;
}

}  // namespace qm::test
