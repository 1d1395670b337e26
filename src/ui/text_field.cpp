#include "ui/text_field.hpp"

#include <imgui_internal.h>

#include "ui/color.hpp"

namespace qm::ui {

namespace {

// Grows the string as ImGui writes into it.
int resize_callback(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* s = static_cast<std::string*>(data->UserData);
        s->resize(static_cast<size_t>(data->BufTextLen));
        data->Buf = s->data();
    }
    return 0;
}

}  // namespace

bool text_field(std::string_view id, std::string& text, const char* hint, float width) {
    ImGui::PushID(id.data(), id.data() + id.size());
    ImGui::SetNextItemWidth(width);
    const bool changed = ImGui::InputTextWithHint("##field", hint, text.data(), text.capacity() + 1,
                                                  ImGuiInputTextFlags_CallbackResize, resize_callback, &text);
    ImGui::PopID();
    return changed;
}

bool text_field_multiline(std::string_view id, std::string& text, std::string_view hint, ImVec2 size,
                          bool reloaded) {
    ImGui::PushID(id.data(), id.data() + id.size());
    if (reloaded && ImGui::GetActiveID() == ImGui::GetID("##field")) ImGui::ClearActiveID();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const bool changed = ImGui::InputTextMultiline("##field", text.data(), text.capacity() + 1, size,
                                                   ImGuiInputTextFlags_CallbackResize, resize_callback, &text);
    if (text.empty()) {
        const ImVec2 pad = ImGui::GetStyle().FramePadding;
        ImGui::GetWindowDrawList()->AddText(ImVec2(pos.x + pad.x, pos.y + pad.y), col::kHint, hint.data(),
                                            hint.data() + hint.size());
    }
    ImGui::PopID();
    return changed;
}

}  // namespace qm::ui
