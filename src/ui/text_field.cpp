#include "ui/text_field.hpp"

#include <imgui_internal.h>

#include "core/text.hpp"
#include "ui/color.hpp"
#include "ui/widgets.hpp"

namespace qm::ui {

namespace {

struct FieldData {
    std::string* text;
    size_t max_chars;
};

// Grows the string as ImGui writes into it, and drops what goes past the limit.
int field_callback(ImGuiInputTextCallbackData* data) {
    auto* d = static_cast<FieldData*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        d->text->resize(static_cast<size_t>(data->BufTextLen));
        data->Buf = d->text->data();
    } else if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) {
        const int keep = static_cast<int>(
            code_point_prefix(std::string_view(data->Buf, static_cast<size_t>(data->BufTextLen)), d->max_chars).size());
        if (keep < data->BufTextLen) data->DeleteChars(keep, data->BufTextLen - keep);
    }
    return 0;
}

ImGuiInputTextFlags field_flags(const FieldLimits& limits) {
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
    if (limits.max_chars != SIZE_MAX) flags |= ImGuiInputTextFlags_CallbackEdit;
    if (limits.masked) flags |= ImGuiInputTextFlags_Password;
    return flags;
}

}  // namespace

void truncate_chars(std::string& text, size_t max_chars) { text.resize(code_point_prefix(text, max_chars).size()); }

bool text_field(std::string_view id, std::string& text, const char* hint, float width, FieldLimits limits) {
    truncate_chars(text, limits.max_chars);
    FieldData d{&text, limits.max_chars};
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
    FieldData d{&text, limits.max_chars};
    ImGui::PushID(id.data(), id.data() + id.size());
    if (reloaded && ImGui::GetActiveID() == ImGui::GetID("##field")) ImGui::ClearActiveID();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    name_next_item(id);
    const bool changed = ImGui::InputTextMultiline("##field", text.data(), text.capacity() + 1, size,
                                                   field_flags(limits), field_callback, &d);
    if (text.empty()) {
        const ImVec2 pad = ImGui::GetStyle().FramePadding;
        ImGui::GetWindowDrawList()->AddText(ImVec2(pos.x + pad.x, pos.y + pad.y), col::kHint, hint.data(),
                                            hint.data() + hint.size());
    }
    ImGui::PopID();
    return changed;
}

}  // namespace qm::ui
