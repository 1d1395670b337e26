// A small layout layer over ImGui: rectangles, widget responses, vertical areas of a fixed
// width, and the pure geometry of the shell's splits, so that the geometry can be tested.
#pragma once

#include <imgui.h>

#include <optional>
#include <string_view>

namespace qm::ui {

struct Rect {
    ImVec2 min{0.0f, 0.0f};
    ImVec2 max{0.0f, 0.0f};

    static Rect from_size(ImVec2 pos, ImVec2 size) { return {pos, ImVec2(pos.x + size.x, pos.y + size.y)}; }
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    ImVec2 size() const { return ImVec2(width(), height()); }
    ImVec2 center() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
    Rect shrink(float d) const { return {ImVec2(min.x + d, min.y + d), ImVec2(max.x - d, max.y - d)}; }
    Rect expand(float d) const { return shrink(-d); }
    bool operator==(const Rect& o) const {
        return min.x == o.min.x && min.y == o.min.y && max.x == o.max.x && max.y == o.max.y;
    }
};

enum class Sense : uint8_t { Hover, Click, ClickAndDrag };

// What happened to a widget this frame.
struct Response {
    Rect rect;
    ImGuiID id = 0;
    bool hovered = false;
    bool clicked = false;       // primary button pressed and released on it
    bool pressed = false;       // primary button held down on it
    bool drag_started = false;  // the press on it began this frame
    bool dragged = false;       // held down with Sense::ClickAndDrag
    bool changed = false;       // the widget changed the value it edits
    bool focused = false;       // it has the keyboard focus, shown
    std::optional<ImVec2> pointer;  // pointer position while hovered or held
};

// Widget ids that come from the order of the widgets, never from their texts. The counter
// restarts every frame and in every id scope.
void reset_auto_ids();
ImGuiID next_auto_id();
void push_id_scope(std::string_view fixed_key);
void pop_id_scope();
class IdScope {
public:
    explicit IdScope(std::string_view fixed_key);
    explicit IdScope(int n);
    ~IdScope();
    IdScope(const IdScope&) = delete;
    IdScope& operator=(const IdScope&) = delete;
};

// Registers a rectangle for interaction without moving the layout cursor. A clickable one
// takes part in keyboard navigation: Space or Enter on it is a click, its focus is outlined.
// `hovered` and `pointer` are the pointer's only.
Response interact(const Rect& r, ImGuiID id, Sense sense);
// Takes a rectangle of `size` at the layout cursor and registers it.
Response allocate(ImVec2 size, Sense sense);
Response allocate(ImVec2 size, Sense sense, ImGuiID id);

ImVec2 cursor();
float available_width();
// Vertical space with no item spacing added (negative moves up).
void add_space(float px);
// Makes the current area at least this wide from its left edge.
void fix_width(float width);

// A vertical area of a fixed width at the cursor: text wraps and widgets stop at its right
// edge. It becomes one item of its enclosing layout, as tall as its content.
class Area {
public:
    explicit Area(float width);
    ~Area();
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;
    float left() const { return left_; }
    float width() const { return width_; }

private:
    float left_;
    float width_;
    float saved_content_max_x_;
    float saved_work_max_x_;
};

// Widths of a two-column split.
struct ColumnWidths {
    float left = 0.0f;
    float gap = 0.0f;
    float right = 0.0f;
};
inline constexpr float kColumnGap = 14.0f;
ColumnWidths split_columns(float available, float fraction);

// Places items from a right edge leftwards, centred on a horizontal line.
class RightToLeft {
public:
    RightToLeft(float right, float center_y, float spacing) : x_(right), cy_(center_y), spacing_(spacing) {}
    Rect take(ImVec2 size) {
        Rect r{ImVec2(x_ - size.x, cy_ - size.y * 0.5f), ImVec2(x_, cy_ + size.y * 0.5f)};
        x_ -= size.x + spacing_;
        return r;
    }
    void space(float px) { x_ -= px; }
    float x() const { return x_; }

private:
    float x_;
    float cy_;
    float spacing_;
};

// Painting helpers for 1 px outlines.
void stroke_inside(ImDrawList* dl, const Rect& r, ImU32 col);
void stroke_outside(ImDrawList* dl, const Rect& r, ImU32 col);

// A filled rectangle whose place in the draw order is taken now and whose size is given
// later: a background behind content that is drawn before its size is known.
class DeferredFill {
public:
    explicit DeferredFill(ImDrawList* dl);
    void fill(const Rect& r, ImU32 col);

private:
    ImDrawList* dl_;
    int vtx_ = 0;
    int idx_ = 0;
    unsigned int base_ = 0;
};

}  // namespace qm::ui
