/*
 * Implements the layout layer on ImGui internals. A per-thread stack of counters gives widgets ids
 * by position: reset_auto_ids restarts it each frame, and every id scope pushes an ImGui ID and a
 * fresh counter, which are popped together. interact registers rectangles through ItemAdd and
 * ButtonBehavior, and Area narrows the window's content and work rectangles inside a group until
 * it is destroyed. Areas must end in the same window in nested order, since each restores the
 * edges it saved. DeferredFill reserves its quad at construction, so it lies beneath anything
 * drawn after it.
 */
#include "ui/layout.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/widgets.hpp"

namespace qm::ui {

namespace {
// Starts with one zero counter for the top level, so back() is valid before any scope is pushed.
thread_local std::vector<int> auto_id_counters{0};
}

void reset_auto_ids() { auto_id_counters.assign(1, 0); }

// Hashes the counter into the current window's ID stack and then advances it; the third automatic
// widget in a scope hashes 2.
ImGuiID next_auto_id() { return ImGui::GetCurrentWindow()->GetID(auto_id_counters.back()++); }

void push_id_scope(std::string_view fixed_key) {
    ImGui::PushID(fixed_key.data(), fixed_key.data() + fixed_key.size());
    auto_id_counters.push_back(0);
}

void pop_id_scope() {
    auto_id_counters.pop_back();
    // An unbalanced pop still leaves one counter, so next_auto_id never reads an empty stack.
    if (auto_id_counters.empty()) auto_id_counters.push_back(0);
    ImGui::PopID();
}

IdScope::IdScope(std::string_view fixed_key) { push_id_scope(fixed_key); }

// Numbered scopes, such as one per row, also get their own counter restarting at 0.
IdScope::IdScope(int n) {
    ImGui::PushID(n);
    auto_id_counters.push_back(0);
}

IdScope::~IdScope() { pop_id_scope(); }

Response interact(const Rect& r, ImGuiID id, Sense sense) {
    Response resp;
    resp.rect = r;
    resp.id = id;
    ImRect bb(r.min, r.max);
    // What only shows something on hover is no stop for the keyboard.
    const bool visible = ImGui::ItemAdd(bb, id, nullptr, sense == Sense::Hover ? ImGuiItemFlags_NoNav : 0);
    if (sense == Sense::Hover) mark_hover_only(id);
    // A clipped item gets a response with only its rect and id.
    if (!visible) return resp;
    if (sense == Sense::Hover) {
        resp.hovered = ImGui::ItemHoverable(bb, id);
    } else {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        bool hovered = false, held = false;
        // NoHoveredOnFocus keeps keyboard focus from being reported as hover.
        resp.clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_NoHoveredOnFocus);
        resp.hovered = hovered;
        resp.pressed = held;
        // True only on the frame the press activated the item.
        resp.drag_started = held && ImGui::IsItemActivated();
        resp.dragged = held && sense == Sense::ClickAndDrag;
        // Counts as focused only while ImGui shows the navigation highlight.
        resp.focused = g.NavId == id && !g.NavDisableHighlight;
        ImGui::RenderNavHighlight(bb, id);
        // Held by the keyboard, the control is not where the pointer is.
        if (g.ActiveId == id && g.ActiveIdSource == ImGuiInputSource_Nav) return resp;
    }
    // The pointer is reported only for a pointer interaction; hover-only and clickable items both
    // reach here.
    if (resp.hovered || resp.pressed) resp.pointer = ImGui::GetIO().MousePos;
    return resp;
}

Response allocate(ImVec2 size, Sense sense, ImGuiID id) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The rectangle is taken before ItemSize moves the cursor past it.
    Rect r = Rect::from_size(window->DC.CursorPos, size);
    ImGui::ItemSize(size);
    return interact(r, id, sense);
}

// Consumes one auto id, so the order of calls decides which widget gets which id.
Response allocate(ImVec2 size, Sense sense) { return allocate(size, sense, next_auto_id()); }

ImVec2 cursor() { return ImGui::GetCursorScreenPos(); }

// Clamped because the available region goes negative when the cursor is past the right edge.
float available_width() { return std::max(0.0f, ImGui::GetContentRegionAvail().x); }

void add_space(float px) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->DC.CursorPos.y += px;
    // After an item, ImGui keeps CursorMaxPos.y one item spacing above CursorPos.y; this keeps
    // that relation. For example, y 100 plus 20 with spacing 4 raises the max to at least 116.
    window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, window->DC.CursorPos.y - ImGui::GetStyle().ItemSpacing.y);
}

void fix_width(float width) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The area's left edge at the current indent and column offset.
    float left = window->Pos.x + window->DC.Indent.x + window->DC.ColumnsOffset.x;
    window->DC.CursorMaxPos.x = std::max(window->DC.CursorMaxPos.x, left + width);
}

Area::Area(float width) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    left_ = window->DC.CursorPos.x;
    width_ = std::max(0.0f, width);
    // Both edges are saved for the destructor to restore.
    saved_content_max_x_ = window->ContentRegionRect.Max.x;
    saved_work_max_x_ = window->WorkRect.Max.x;
    // The group begins before narrowing, so the whole area becomes one item of the outer layout.
    ImGui::BeginGroup();
    window->ContentRegionRect.Max.x = left_ + width_;
    window->WorkRect.Max.x = left_ + width_;
}

Area::~Area() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->ContentRegionRect.Max.x = saved_content_max_x_;
    window->WorkRect.Max.x = saved_work_max_x_;
    // The edges are restored first, so EndGroup and later items see the window's full width again.
    ImGui::EndGroup();
}

ColumnWidths split_columns(float available, float fraction) {
    // For example, available 300 and fraction 0.5 give w 286, then left 143, gap 14 and right 143;
    // below 14 px available, both columns come out negative.
    float w = available - kColumnGap;
    float left = fraction * w;
    return {left, kColumnGap, w - left};
}

void stroke_inside(ImDrawList* dl, const Rect& r, ImU32 col) { dl->AddRect(r.min, r.max, col, 0.0f, 0, 1.0f); }

void stroke_outside(ImDrawList* dl, const Rect& r, ImU32 col) {
    // Grown by 1 px on each side, so the line falls just outside r.
    Rect o = r.expand(1.0f);
    dl->AddRect(o.min, o.max, col, 0.0f, 0, 1.0f);
}

DeferredFill::DeferredFill(ImDrawList* dl) : dl_(dl) {
    // Reserves 4 vertices and 6 indices, then advances the write pointers as if they were written.
    // Their positions are kept as offsets, because the buffers may reallocate when more is drawn
    // before fill().
    dl->PrimReserve(6, 4);
    base_ = dl->_VtxCurrentIdx;
    vtx_ = static_cast<int>(dl->_VtxWritePtr - dl->VtxBuffer.Data);
    idx_ = static_cast<int>(dl->_IdxWritePtr - dl->IdxBuffer.Data);
    dl->_VtxWritePtr += 4;
    dl->_IdxWritePtr += 6;
    dl->_VtxCurrentIdx += 4;
    // Until filled it draws nothing.
    for (int i = 0; i < 6; ++i) dl->IdxBuffer[idx_ + i] = static_cast<ImDrawIdx>(base_);
    ImVec2 uv = dl->_Data->TexUvWhitePixel;
    for (int i = 0; i < 4; ++i) dl->VtxBuffer[vtx_ + i] = ImDrawVert{ImVec2(0, 0), uv, 0};
}

void DeferredFill::fill(const Rect& r, ImU32 col) {
    ImVec2 uv = dl_->_Data->TexUvWhitePixel;
    // Writes the reserved slots in place by offset. The corners go min, top-right, max,
    // bottom-left, making triangles 0-1-2 and 0-2-3.
    ImDrawVert* v = &dl_->VtxBuffer[vtx_];
    v[0] = ImDrawVert{r.min, uv, col};
    v[1] = ImDrawVert{ImVec2(r.max.x, r.min.y), uv, col};
    v[2] = ImDrawVert{r.max, uv, col};
    v[3] = ImDrawVert{ImVec2(r.min.x, r.max.y), uv, col};
    ImDrawIdx* ix = &dl_->IdxBuffer[idx_];
    const ImDrawIdx b = static_cast<ImDrawIdx>(base_);
    ix[0] = b;
    ix[1] = static_cast<ImDrawIdx>(b + 1);
    ix[2] = static_cast<ImDrawIdx>(b + 2);
    ix[3] = b;
    ix[4] = static_cast<ImDrawIdx>(b + 2);
    ix[5] = static_cast<ImDrawIdx>(b + 3);
}

}  // namespace qm::ui
