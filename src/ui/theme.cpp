/*
 * Builds the window's ImGui style: ImGui's dark defaults, then fixed spacing, square corners and
 * thin borders, then a colour table mixing the shared palette, fixed greys and the accent. The
 * accent, and a darker shade of it, marks check marks, slider grabs, selections, headers and the
 * keyboard focus. apply_theme stores the accent in its cell before it installs the style.
 */
#include "ui/theme.hpp"

namespace qm::ui {

namespace {
// Unpacks a packed colour into the float form that ImGuiStyle::Colors holds.
ImVec4 f4(ImU32 c) { return ImGui::ColorConvertU32ToFloat4(c); }
}  // namespace

ImGuiStyle build_theme(Rgb accent) {
    ImGuiStyle s;
    // Every size and colour starts from the dark style, so any entry not set below keeps ImGui's
    // dark value.
    ImGui::StyleColorsDark(&s);
    const ImU32 a = rgb(accent);
    // The accent scaled by 0.75, used for header fills and the background of selected text.
    const ImU32 dim = scale_rgb(a, 0.75f);

    s.ItemSpacing = ImVec2(6.0f, 5.0f);
    s.FramePadding = ImVec2(8.0f, 3.0f);
    s.ScrollbarSize = 6.0f;
    // Zero rounding on every kind of corner gives the square look.
    s.WindowRounding = s.ChildRounding = s.FrameRounding = s.PopupRounding = 0.0f;
    s.ScrollbarRounding = s.GrabRounding = s.TabRounding = 0.0f;
    s.WindowBorderSize = 1.0f;
    s.PopupBorderSize = 1.0f;
    s.FrameBorderSize = 1.0f;
    s.ChildBorderSize = 0.0f;
    s.WindowPadding = ImVec2(8.0f, 8.0f);

    ImVec4* c = s.Colors;
    c[ImGuiCol_Text] = f4(col::kLabel);
    c[ImGuiCol_TextDisabled] = f4(col::kHint);
    c[ImGuiCol_WindowBg] = f4(col::kWindow);
    // Transparent, so the parent's fill shows through child windows.
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_PopupBg] = f4(col::kWindow);
    c[ImGuiCol_Border] = f4(rgb(0x3c3c3c));
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    // Text fields take the extreme background, as in the rest of the look.
    c[ImGuiCol_FrameBg] = f4(rgb(0x0f0f0f));
    c[ImGuiCol_FrameBgHovered] = f4(rgb(0x2d2d2d));
    c[ImGuiCol_FrameBgActive] = f4(rgb(0x343434));
    c[ImGuiCol_Button] = f4(rgb(0x212121));
    c[ImGuiCol_ButtonHovered] = f4(rgb(0x2d2d2d));
    c[ImGuiCol_ButtonActive] = f4(rgb(0x343434));
    c[ImGuiCol_Header] = f4(dim);
    c[ImGuiCol_HeaderHovered] = f4(rgb(0x2d2d2d));
    c[ImGuiCol_HeaderActive] = f4(rgb(0x343434));
    c[ImGuiCol_Separator] = f4(col::kCardStroke);
    c[ImGuiCol_SeparatorHovered] = f4(rgb(0x3c3c3c));
    c[ImGuiCol_SeparatorActive] = f4(a);
    c[ImGuiCol_CheckMark] = f4(a);
    c[ImGuiCol_SliderGrab] = f4(a);
    c[ImGuiCol_SliderGrabActive] = f4(a);
    c[ImGuiCol_TextSelectedBg] = f4(dim);
    c[ImGuiCol_ScrollbarBg] = f4(rgb(0x0f0f0f));
    c[ImGuiCol_ScrollbarGrab] = f4(rgb(0x3c3c3c));
    c[ImGuiCol_ScrollbarGrabHovered] = f4(rgb(0x4a4a4a));
    c[ImGuiCol_ScrollbarGrabActive] = f4(a);
    c[ImGuiCol_TableRowBgAlt] = f4(rgb(0x1b1b1b));
    c[ImGuiCol_TableRowBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_MenuBarBg] = f4(col::kPanel);
    c[ImGuiCol_TitleBg] = f4(col::kPanel);
    c[ImGuiCol_TitleBgActive] = f4(col::kPanel);
    // The keyboard focus: an outline in the accent.
    c[ImGuiCol_NavHighlight] = f4(a);
    c[ImGuiCol_ModalWindowDimBg] = f4(IM_COL32(0, 0, 0, 100));
    return s;
}

void apply_theme(Rgb accent) {
    set_accent_color(accent);
    // Replaces the whole current style: any earlier change to ImGui's style is lost.
    ImGui::GetStyle() = build_theme(accent);
}

}  // namespace qm::ui
