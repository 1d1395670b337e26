// The window's keyboard focus order. The toolkit's own keys move by distance on screen and
// Tab reaches only text fields; here every control registers as it is drawn, and Tab, Shift+Tab
// and the arrows walk that order:
// - Tab and Shift+Tab: the sidebar's open entry, every control of the page in drawing order
//   (card by card, left column then right), then the top bar, wrapping;
// - the arrows: within a card (or the sidebar, or the top bar), in the same order; in a list,
//   Up and Down go from row to row and Left and Right along a row's own controls; in a
//   picture (the binds keyboard), to the nearest control that way on screen;
// - Right on a sidebar entry opens its page and focuses the page's first control;
// - Escape leaves a text field being edited; otherwise it leaves the focus where it is.
// The toolkit still shows the focus, activates it with Space and Enter and runs its own keys
// inside drop-downs and dialogs.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <functional>
#include <string_view>

struct ImRect;

namespace qm::ui {

enum class FocusZone : int { Page = 0, Sidebar = 1, Top = 2 };

// Called by the frame after the toolkit's frame has started and before anything is drawn:
// moves the focus for this frame's keys along the order drawn in the last frame.
void focus_frame_begin();
void focus_frame_end();

// The zone of the controls drawn while it lives (the top bar outside any).
class FocusZoneScope {
public:
    explicit FocusZoneScope(FocusZone zone);
    ~FocusZoneScope();
    FocusZoneScope(const FocusZoneScope&) = delete;
    FocusZoneScope& operator=(const FocusZoneScope&) = delete;

private:
    FocusZone saved_;
};

// A card: the arrows stay among the controls drawn between these two.
void focus_group_begin();
void focus_group_end();

// The controls drawn between these two form a picture `id`: one stop on Tab's way (the focused
// one, else `entry` when drawn, else the first), and the arrows move among them by their places.
void focus_picture_begin(ImGuiID id, ImGuiID entry);
void focus_picture_end();

// The next control drawn is reached by the arrows only, not by Tab.
void focus_skip_tab();
// The control just drawn takes Left and Right itself (a slider).
void focus_keeps_sideways();

// The control, among those drawn last, that Right on the sidebar moved the focus from in
// this frame (its page is to open); 0 when none.
ImGuiID focus_entering_page();

// Escape went to the text field being edited (which it left) in this frame: the page does
// not see it.
bool focus_took_escape();

// Puts the focus on the row `row` of `list` once it is drawn (the last row when fewer are
// left; nothing when none is): where it goes after the focused row was removed. The focus
// shows as it did before.
void focus_row(ImGuiID list, size_t row);

// Puts the focus on the control `id` once it is drawn in one of the next frames: where it
// goes after the focused control went away. The focus shows as it did before, or with `show`
// it shows.
void focus_item(ImGuiID id, bool show = false);

// While the focus stays on `from`, the next Tab goes to `to`: a list row that chose what a
// field further on edits hands Tab on to that field.
void focus_tab_goes(ImGuiID from, ImGuiID to);

// Draws rows [0, count) of a list whose rows are all `row_step` high (item spacing included;
// 0 or less: as high as the first row), only those in view and the one the focus goes to; each row in its own id scope and focus
// row. The first control of a row should be the row itself, so that the keyboard reaches it
// before the row's buttons. `row_key`, when given, names a row's id scope (so that its controls
// keep their ids when rows come or go above it); else the row's number does. Returns the
// list's id for focus_row.
ImGuiID clipped_rows(std::string_view key, size_t count, float row_step, const std::function<void(size_t)>& row,
                     const std::function<std::string_view(size_t)>& row_key = nullptr);

namespace detail {
// Every item the toolkit adds, from its item hook.
void focus_item_added(ImGuiContext& g, const ImRect& bb, ImGuiID id);
}  // namespace detail

}  // namespace qm::ui
