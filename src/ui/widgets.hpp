// The painted widgets every page is built from, and the small helpers they share.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/local_time.hpp"  // the pages show dates with format_local_date
#include "ui/runner/runner.hpp"
#include "ui/color.hpp"
#include "ui/fonts.hpp"
#include "ui/layout.hpp"

namespace qm::ui {

// Text with its own font and, optionally, its own colour.
struct StyledText {
    std::string text;
    FontRef font;
    std::optional<ImU32> color;
};

// Small grey explanation text.
StyledText hint(std::string text);
// Text in the proportional font at this size and colour.
StyledText styled(std::string text, float size, ImU32 color);
// Text in this font and colour.
StyledText styled(std::string text, FontRef f, ImU32 color);
// The width of a small bold badge (9 pt) holding this text, its padding included.
float badge_width(std::string_view text);
// The height of that badge.
float badge_height(std::string_view text);
// TextUnformatted in the current font, wrapped as wrap_at_blanks wraps where a text wrap
// position is set (ImGui's own wrap breaks names and paths after "." and ",").
void wrapped_text(std::string_view text);
// A label in the body style; wraps at the area's right edge, at blanks only.
void label(std::string_view text, ImU32 color = col::kLabel);
void label(const StyledText& text);

// A framed section with its title on the top border. The body draws inside it. The title
// text must live until end_titled_card (titled_card sees to that).
void begin_titled_card(std::string_view title);
void end_titled_card();
template <class F>
decltype(auto) titled_card(std::string_view title, F&& body) {
    struct End {
        ~End() { end_titled_card(); }
    };
    begin_titled_card(title);
    End end;
    return std::forward<F>(body)();
}

// A selectable list entry showing `text`, which may be user text (never used as an id).
bool selectable_text(std::string_view text, bool selected);

Response flat_button(std::string_view label, float width);
Response wide_button(std::string_view label);
Response toggle_chip(bool& value, std::string_view label);
Response toggle_chip(bool& value, const StyledText& label);
// Edits `value` within [min, max]. Only the user's drag, track click or arrow key writes it;
// a stored value outside the range shows at the track's end with its true text until then.
Response slider_row(std::string_view label, uint8_t& value, int64_t min, int64_t max, std::string_view unit);
// The parts every slider is built from. slider_track: the label, then a row of the track (at
// most 220 px) with room for the value text after it; `v` enters as the stored value and
// leaves after pointer and arrow input (one `step` per arrow key while hovered), not yet
// rounded or clamped. slider_choice: what that input chose, snapped to `step` and clamped;
// none when `v` is still `before` (no input moved it). paint_slider_track: the track filled
// to `v` (clamped to the track), then `value_text`.
Response slider_track(std::string_view label, double& v, double min, double max, double step);
std::optional<double> slider_choice(double before, double v, double min, double max, double step);
void paint_slider_track(const Response& r, double v, double min, double max, std::string_view value_text);
void badge(std::string_view text, ImU32 color);
// A drop-down whose closed text may be user text: shown as it is, "##" included (ImGui
// would hide what follows "##" in a plain preview). `entries` draws the open list.
void combo_with_entries(const char* id, std::string_view preview, float width, ImGuiComboFlags flags,
                        void (*entries)(void*), void* context);
template <class F>
void combo(const char* id, std::string_view preview, float width, F&& entries, ImGuiComboFlags flags = 0) {
    using Fn = std::remove_reference_t<F>;
    combo_with_entries(id, preview, width, flags, [](void* f) { (*static_cast<Fn*>(f))(); },
                       const_cast<void*>(static_cast<const void*>(&entries)));
}
// One line of painted text in its own font as an item of the current row (no wrapping, not
// a format string); the rectangle it took.
Rect inline_text(std::string_view text, FontRef f, ImU32 color);
// A tooltip of one plain text at the pointer, for this frame.
void tooltip(std::string_view text);
// `text` as it fits one line `width` wide: whole when it fits, else its longest start of
// whole characters followed by "…".
std::string fit_to_width(std::string_view text, FontRef f, float width);
// The texts fit_to_width shortens are added to this list while it is given (for the tests
// that check every label has its room); otherwise nothing is kept.
void record_shortened_texts(std::vector<std::string>* into);
// One line of text (may be user text) painted at `pos` to fit before `max_x`; while the
// pointer is over a text that had to be cut, it shows whole in a tooltip.
void paint_fitted(ImDrawList* dl, FontRef f, ImVec2 pos, float max_x, ImU32 color, std::string_view text);
// The same as an item of the current row, `width` wide.
void fitted_text(std::string_view text, FontRef f, ImU32 color, float width);
// A status in `f` across the area, its room drawn whether or not there is text for it: what
// background work fills in later shows there without moving what lies below. The text wraps at
// blanks onto the lines it needs, so that it is read whole without a pointer. The room kept is
// what `room_text` takes wrapped in `room` (the font of the line's other texts, when they come
// in more than one; else `f`), at least one line of it; the line's alternatives pass the same
// two. A text that needs more still shows whole, taking more room.
void status_line(std::string_view text, FontRef f, ImU32 color, std::optional<FontRef> room = std::nullopt,
                 std::string_view room_text = {});
void two_tone_separator();

void paint_hatched(ImDrawList* dl, const Rect& r);
void fill_vertical_gradient(ImDrawList* dl, const Rect& r, ImU32 top, ImU32 bottom);

// This frame's input events, set by the frame loop for the widgets that read keys.
void set_frame_input(const std::vector<InputEvent>* events);
bool enter_pressed();
bool escape_pressed();
struct ArrowSteps {
    bool left = false;
    bool right = false;
};
ArrowSteps count_arrow_steps();
// This frame's input events in order; empty outside a frame.
const std::vector<InputEvent>& frame_input_events();

// Every item ImGui adds with an id, as drawn, for the tests that click each control like a
// user. ImGui's item hooks report them while a list is given; otherwise they stay off.
struct DrawnItem {
    std::string label;  // the name given, else ImGui's label without its "##" id part
    Rect rect;          // the part left after clipping
    ImGuiID id = 0;
    bool enabled = true;      // false inside ImGui's disabled blocks, where clicks do nothing
    bool interactive = true;  // false for items that only show something on hover
};
void record_items(std::vector<DrawnItem>* into);
// Called as a frame starts: turns the current context's item hooks on while a list is given.
void hook_items_this_frame();
// The label of the next item added, for items whose ImGui label is an id or that have none.
void name_next_item(std::string_view label);
// The item just added with this id only reacts to hovering.
void mark_hover_only(ImGuiID id);
// A combo box named after its id ("##kind" is "kind").
bool begin_combo(const char* id, const char* preview, ImGuiComboFlags flags = 0);

// A selectable button as wide as its text, for a row of choices: the selected one on the
// header colour in (240, 240, 240), the others in the hint colour.
Response choice_button(std::string_view text, bool selected);

}  // namespace qm::ui
