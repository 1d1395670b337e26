// ImGui's text fields over a std::string, with hint text.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::ui {

// At most `max_chars` characters are kept: a further one typed or pasted has no effect.
// `masked` hides the text (one-line fields only).
struct FieldLimits {
    size_t max_chars = SIZE_MAX;
    bool masked = false;
    // Characters refused where they are typed or pasted (a line break included); the last one
    // refused in this frame is written to `*refused_now` when given.
    std::u32string_view refused = {};
    char32_t* refused_now = nullptr;
    // Multi-line fields: Enter ends the edit, as in a dialog's one-line field (Ctrl+Enter
    // still types a line break, unless refused).
    bool enter_leaves = false;
    // Multi-line fields of commands: a pasted line break becomes ";", so that each pasted line
    // stays a command of its own, and `*break_pasted_now` is set. A line break typed is still
    // refused when `refused` holds it.
    bool* break_pasted_now = nullptr;
};

// The note under a field of commands whose pasted line breaks became ";".
inline constexpr std::string_view kPastedBreakNote =
    "Each pasted line break became \";\", so every line stays a command of its own.";

// The note under a field that refused `c` (a double quote or a line break) as it was typed.
std::string refused_char_note(char32_t c);

// A one-line field `width` px wide; true when the user changed the text this frame. The hint
// goes to ImGui as it is, so it is a C string.
bool text_field(std::string_view id, std::string& text, const char* hint, float width, FieldLimits limits = {});
// A multi-line field of `size`; the hint shows while it is empty. `reloaded`: the text was
// replaced from outside (another record, a reload), so an edit in progress is dropped (ImGui
// would write its own copy back) and the old caret, selection and undo are forgotten; a text
// that differs from the one the field left counts as replaced. Reached by the keyboard it
// selects its whole text, as a one-line field does, so typing replaces it.
bool text_field_multiline(std::string_view id, std::string& text, std::string_view hint, ImVec2 size,
                          bool reloaded = false, FieldLimits limits = {});
// Forgets the caret, selection, sideways scroll and undo that ImGui keeps for the last text
// field edited, when that is the field `field`: it takes them up again on that field's next
// activation, whatever text the field holds by then.
void forget_field_state(ImGuiID field);
// The id the field `id` gets when drawn in the current id scope (for moving the focus to it).
ImGuiID text_field_id(std::string_view id);
// Cuts `text` after `max_chars` code points.
void truncate_chars(std::string& text, size_t max_chars);

}  // namespace qm::ui
