#include "ui/tabs.hpp"

#include <imgui.h>

#include <cmath>

#include "ui/app.hpp"
#include "ui/page_contexts.hpp"
#include "ui/widgets.hpp"

namespace qm {

using namespace ui;

namespace {

// A page's draw function with the shared part only, or with its own part too, built for
// this frame by the builder of its state's type.
template <class State>
void draw_page(App& app, State& page, void (*draw)(State&, PageContext&)) {
    draw(page, app.page_context());
}
template <class State, class Needs>
void draw_page(App& app, State& page, void (*draw)(State&, const Needs&, PageContext&)) {
    draw(page, page_needs(app, page), app.page_context());
}

// Keeps the cards clear of the scroll bar.
constexpr float kScrollBarGap = 4.0f;

}  // namespace

void two_columns(float fraction, const std::function<void()>& left, const std::function<void()>& right) {
    const ColumnWidths w = split_columns(available_width(), fraction);
    const ImVec2 start = cursor();
    {
        Area area(w.left);
        fix_width(w.left);
        left();
    }
    // Lines start on whole pixels: the right column begins at the pixel and keeps its right edge.
    const float right_x = std::floor(start.x + w.left + w.gap);
    const float right_w = w.right + (start.x + w.left + w.gap - right_x);
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::SetCursorScreenPos(ImVec2(right_x, start.y));
    {
        Area area(right_w);
        fix_width(right_w);
        right();
    }
}

void show_tab_content(App& app) {
    add_space(4.0f);
    switch (app.tab) {
#define QM_PAGE_DRAW(tab, icon, label, State, member, draw) \
    case Tab::tab:                                          \
        draw_page(app, app.member, draw);                   \
        break;
        QM_PAGE_TABLE(QM_PAGE_DRAW)
#undef QM_PAGE_DRAW
    }
    add_space(10.0f);
}

void show_content_area(App& app, const Rect& area) {
    ImGui::SetCursorScreenPos(area.min);
    ImGui::PushID(static_cast<int>(app.tab));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    // Its own place for the keyboard: arrows walk the page or the sidebar, not both at once.
    ImGui::BeginChild("content", area.size(), false,
                      ImGuiWindowFlags_AlwaysVerticalScrollbar | ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
    {
        Area body(available_width() - kScrollBarGap);
        show_tab_content(app);
    }
    ImGui::EndChild();
    ImGui::PopID();
}

}  // namespace qm
