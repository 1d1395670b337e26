// Headless frames for the interface tests: one font atlas baked once for the whole test
// program, and a host that runs a widget body inside a plain root window.
#pragma once

#include <imgui.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/runner/headless.hpp"
#include "ui/fonts.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"

struct ImGuiWindow;

namespace qm::test {

// Baked once with the real font files; shared by every context of the test program.
ImFontAtlas* shared_font_atlas();

// Runs `body` every frame inside a root window whose content area starts at `origin` and is
// `width` wide.
class WidgetHost {
public:
    explicit WidgetHost(float width = 400.0f, ImVec2 origin = ImVec2(20.0f, 30.0f));
    ~WidgetHost();

    void frame(const std::function<void()>& body, const std::vector<InputEvent>& events = {});
    // Pointer helpers: move, press, release (each runs one frame with `body`).
    void hover(ImVec2 p, const std::function<void()>& body);
    void press(ImVec2 p, const std::function<void()>& body);
    void release(ImVec2 p, const std::function<void()>& body);

    HeadlessRunner runner;
    float width;
    ImVec2 origin;
    // The root window's draw list of the last frame.
    const ImDrawList* draw_list() const;

private:
    AppBase* app_ = nullptr;
};

// Colours of the vertices that a draw list holds.
bool draw_list_has_color(const ImDrawList* dl, ImU32 color);

InputEvent key(Key k, bool repeat = false);

// Rectangles of the flat buttons a draw list holds (their resting gradient), top to bottom.
std::vector<ui::Rect> flat_button_rects(const ImDrawList* dl);

// The first active window whose name holds `part`; none when there is none.
ImGuiWindow* active_window_named(ImGuiContext* ctx, std::string_view part);

// The texts of a drawn frame that are cut at the left or right: a glyph partly outside the
// clip rectangle it is drawn under, as the renderer cuts it (drawn_clip), or already narrowed by ImGui.
// Each is the row of glyphs it stands in, "?" for the cut ones. Rows cut at the top or the
// bottom of a scrolled list are not counted, nor what the windows named with a part of
// `fields` show (multi-line text fields, which scroll to what they hold).
std::vector<std::string> cut_texts(const ImDrawData& dd, const std::vector<std::string_view>& fields = {});
// A command's clip rectangle as the renderer applies it (in whole framebuffer pixels, as the
// OpenGL backend truncates them), in points.
ImVec4 drawn_clip(const ImDrawCmd& cmd, const ImDrawData& dd);
// The flat buttons of a drawn frame whose 1 px outline the renderer cuts, one line each.
// Buttons cut by a scrolled list's top or bottom edge are not counted.
std::vector<std::string> cut_outlines(const ImDrawData& dd);
// The rows of text a draw list shows, top to bottom, as cut_texts tells them (blanks draw
// nothing, so they are left out); only those of glyphs that reach into `within` when given.
std::vector<std::string> drawn_rows(const ImDrawList* dl, std::optional<ui::Rect> within = std::nullopt);
// Whether the draw list shows `text`: some 16 of its glyphs in a row, blanks left out, so that
// a wrapped text, or one whose row meets a neighbouring column's, is still found.
bool draw_list_shows(const ImDrawList* dl, std::string_view text);

}  // namespace qm::test
