#include "ui/text_field.hpp"

#include <imgui_internal.h>

#include "core/text.hpp"
#include "ui/color.hpp"
#include "ui/widgets.hpp"

namespace qm::ui {

namespace {

struct FieldData {
    std::string* text;
    const FieldLimits* limits;
};

// Grows the string as ImGui writes into it, and drops what goes past the limit.
int field_callback(ImGuiInputTextCallbackData* data) {
    auto* d = static_cast<FieldData*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        d->text->resize(static_cast<size_t>(data->BufTextLen));
        data->Buf = d->text->data();
    } else if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) {
        const int keep = static_cast<int>(
            code_point_prefix(std::string_view(data->Buf, static_cast<size_t>(data->BufTextLen)), d->limits->max_chars)
                .size());
        if (keep < data->BufTextLen) data->DeleteChars(keep, data->BufTextLen - keep);
    } else if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) {
        const char32_t c = static_cast<char32_t>(data->EventChar);
        // ImGui types a line break only for Enter, which it handles before a paste in the
        // same frame: any other line break comes from the clipboard.
        const bool typed = ImGui::IsKeyPressedMap(ImGuiKey_Enter) || ImGui::IsKeyPressedMap(ImGuiKey_KeyPadEnter);
        if (c == U'\n' && !typed && d->limits->break_pasted_now) {
            data->EventChar = static_cast<ImWchar>(U';');
            *d->limits->break_pasted_now = true;
            return 0;
        }
        if (d->limits->refused.find(c) != std::u32string_view::npos) {
            if (d->limits->refused_now) *d->limits->refused_now = c;
            return 1;
        }
    }
    return 0;
}

ImGuiInputTextFlags field_flags(const FieldLimits& limits) {
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
    if (limits.max_chars != SIZE_MAX) flags |= ImGuiInputTextFlags_CallbackEdit;
    if (limits.masked) flags |= ImGuiInputTextFlags_Password;
    if (!limits.refused.empty() || limits.break_pasted_now) flags |= ImGuiInputTextFlags_CallbackCharFilter;
    if (limits.enter_leaves) flags |= ImGuiInputTextFlags_CtrlEnterForNewLine;
    return flags;
}

// The multi-line field whose caret, selection and undo ImGui keeps, and the text it left: a
// different text the next time means it was replaced from outside.
struct KeptField {
    ImGuiID id = 0;
    std::string text;
};
thread_local KeptField kept;

// The field `id` was made active by the keyboard in the frame that drew it.
bool reached_by_keys(const ImGuiContext& g, ImGuiID id) {
    return g.ActiveId == id &&
           (g.NavActivateInputId == id || (g.NavActivateId == id && g.NavInputSource == ImGuiInputSource_Keyboard));
}

}  // namespace

std::string refused_char_note(char32_t c) {
    return std::string("The game's files cannot hold ") + (c == U'"' ? "a double quote" : "a line break") +
           ": it was left out.";
}

ImGuiID text_field_id(std::string_view id) {
    ImGui::PushID(id.data(), id.data() + id.size());
    const ImGuiID field = ImGui::GetID("##field");
    ImGui::PopID();
    return field;
}

void forget_field_state(ImGuiID field) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.InputTextState.ID == field) g.InputTextState.ID = 0;
}

void truncate_chars(std::string& text, size_t max_chars) { text.resize(code_point_prefix(text, max_chars).size()); }

bool text_field(std::string_view id, std::string& text, const char* hint, float width, FieldLimits limits) {
    truncate_chars(text, limits.max_chars);
    FieldData d{&text, &limits};
    ImGui::PushID(id.data(), id.data() + id.size());
    ImGui::SetNextItemWidth(width);
    name_next_item(id);
    const bool changed = ImGui::InputTextWithHint("##field", hint, text.data(), text.capacity() + 1,
                                                  field_flags(limits), field_callback, &d);
    ImGui::PopID();
    return changed;
}

bool text_field_multiline(std::string_view id, std::string& text, std::string_view hint, ImVec2 size,
                          bool reloaded, FieldLimits limits) {
    limits.masked = false;
    truncate_chars(text, limits.max_chars);
    FieldData d{&text, &limits};
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGui::PushID(id.data(), id.data() + id.size());
    const ImGuiID field = ImGui::GetID("##field");
    if (g.InputTextState.ID == field && kept.id == field && kept.text != text) reloaded = true;
    if (reloaded) {
        if (g.ActiveId == field) ImGui::ClearActiveID();
        // The caret, selection and undo kept belong to the old text.
        forget_field_state(field);
    }
    const bool was_active = g.ActiveId == field;
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    name_next_item(id);
    const bool changed = ImGui::InputTextMultiline("##field", text.data(), text.capacity() + 1, size,
                                                   field_flags(limits), field_callback, &d);
    // ImGui selects the text on the keyboard's arrival in one-line fields only.
    if (!was_active && reached_by_keys(g, field))
        if (ImGuiInputTextState* state = ImGui::GetInputTextState(field)) state->SelectAll();
    if (g.InputTextState.ID == field) {
        kept.id = field;
        kept.text = text;
    }
    if (text.empty()) {
        const ImVec2 pad = ImGui::GetStyle().FramePadding;
        ImGui::GetWindowDrawList()->AddText(ImVec2(pos.x + pad.x, pos.y + pad.y), col::kHint, hint.data(),
                                            hint.data() + hint.size());
    }
    ImGui::PopID();
    return changed;
}

}  // namespace qm::ui
