#include "ui/pages/key_grid.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/fonts.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"

namespace qm::ui {

namespace {

struct KeyName {
    int glfw;
    std::string_view name;
};

// Every key of the picture but the mouse's; other keys cannot be bound.
constexpr KeyName kKeyNames[] = {
    {GLFW_KEY_DOWN, "DOWNARROW"},      {GLFW_KEY_LEFT, "LEFTARROW"},     {GLFW_KEY_RIGHT, "RIGHTARROW"},
    {GLFW_KEY_UP, "UPARROW"},          {GLFW_KEY_ESCAPE, "ESCAPE"},      {GLFW_KEY_TAB, "TAB"},
    {GLFW_KEY_BACKSPACE, "BACKSPACE"}, {GLFW_KEY_ENTER, "ENTER"},        {GLFW_KEY_SPACE, "SPACE"},
    {GLFW_KEY_INSERT, "INS"},          {GLFW_KEY_DELETE, "DEL"},         {GLFW_KEY_HOME, "HOME"},
    {GLFW_KEY_END, "END"},             {GLFW_KEY_PAGE_UP, "PGUP"},       {GLFW_KEY_PAGE_DOWN, "PGDN"},
    {GLFW_KEY_COMMA, ","},             {GLFW_KEY_BACKSLASH, "\\"},       {GLFW_KEY_SLASH, "/"},
    {GLFW_KEY_LEFT_BRACKET, "["},      {GLFW_KEY_RIGHT_BRACKET, "]"},    {GLFW_KEY_GRAVE_ACCENT, "`"},
    {GLFW_KEY_MINUS, "-"},             {GLFW_KEY_PERIOD, "."},           {GLFW_KEY_EQUAL, "="},
    {GLFW_KEY_SEMICOLON, "SEMICOLON"}, {GLFW_KEY_APOSTROPHE, "'"},
    {GLFW_KEY_0, "0"}, {GLFW_KEY_1, "1"}, {GLFW_KEY_2, "2"}, {GLFW_KEY_3, "3"}, {GLFW_KEY_4, "4"},
    {GLFW_KEY_5, "5"}, {GLFW_KEY_6, "6"}, {GLFW_KEY_7, "7"}, {GLFW_KEY_8, "8"}, {GLFW_KEY_9, "9"},
    {GLFW_KEY_A, "a"}, {GLFW_KEY_B, "b"}, {GLFW_KEY_C, "c"}, {GLFW_KEY_D, "d"}, {GLFW_KEY_E, "e"},
    {GLFW_KEY_F, "f"}, {GLFW_KEY_G, "g"}, {GLFW_KEY_H, "h"}, {GLFW_KEY_I, "i"}, {GLFW_KEY_J, "j"},
    {GLFW_KEY_K, "k"}, {GLFW_KEY_L, "l"}, {GLFW_KEY_M, "m"}, {GLFW_KEY_N, "n"}, {GLFW_KEY_O, "o"},
    {GLFW_KEY_P, "p"}, {GLFW_KEY_Q, "q"}, {GLFW_KEY_R, "r"}, {GLFW_KEY_S, "s"}, {GLFW_KEY_T, "t"},
    {GLFW_KEY_U, "u"}, {GLFW_KEY_V, "v"}, {GLFW_KEY_W, "w"}, {GLFW_KEY_X, "x"}, {GLFW_KEY_Y, "y"},
    {GLFW_KEY_Z, "z"},
    {GLFW_KEY_F1, "F1"}, {GLFW_KEY_F2, "F2"}, {GLFW_KEY_F3, "F3"},   {GLFW_KEY_F4, "F4"},
    {GLFW_KEY_F5, "F5"}, {GLFW_KEY_F6, "F6"}, {GLFW_KEY_F7, "F7"},   {GLFW_KEY_F8, "F8"},
    {GLFW_KEY_F9, "F9"}, {GLFW_KEY_F10, "F10"}, {GLFW_KEY_F11, "F11"}, {GLFW_KEY_F12, "F12"},
    // GLFW tells these apart where other toolkits fold them into the keys above.
    {GLFW_KEY_SCROLL_LOCK, "SCROLLLOCK"}, {GLFW_KEY_PAUSE, "PAUSE"},       {GLFW_KEY_NUM_LOCK, "NUMLOCK"},
    {GLFW_KEY_CAPS_LOCK, "CAPSLOCK"},     {GLFW_KEY_KP_DIVIDE, "KP_DIVIDE"}, {GLFW_KEY_KP_MULTIPLY, "KP_MULTIPLY"},
    {GLFW_KEY_KP_SUBTRACT, "KP_MINUS"},   {GLFW_KEY_KP_ADD, "KP_PLUS"},    {GLFW_KEY_KP_ENTER, "KP_ENTER"},
    {GLFW_KEY_KP_DECIMAL, "KP_DEL"},      {GLFW_KEY_KP_0, "KP_0"},         {GLFW_KEY_KP_1, "KP_1"},
    {GLFW_KEY_KP_2, "KP_2"},              {GLFW_KEY_KP_3, "KP_3"},         {GLFW_KEY_KP_4, "KP_4"},
    {GLFW_KEY_KP_5, "KP_5"},              {GLFW_KEY_KP_6, "KP_6"},         {GLFW_KEY_KP_7, "KP_7"},
    {GLFW_KEY_KP_8, "KP_8"},              {GLFW_KEY_KP_9, "KP_9"},         {GLFW_KEY_LEFT_SHIFT, "SHIFT"},
    {GLFW_KEY_RIGHT_SHIFT, "RSHIFT"},     {GLFW_KEY_LEFT_CONTROL, "CTRL"}, {GLFW_KEY_RIGHT_CONTROL, "RCTRL"},
    {GLFW_KEY_LEFT_ALT, "ALT"},           {GLFW_KEY_RIGHT_ALT, "RALT"},    {GLFW_KEY_LEFT_SUPER, "LWIN"},
    {GLFW_KEY_RIGHT_SUPER, "RWIN"},       {GLFW_KEY_MENU, "APP"},
};

// One colour step: computed in single precision, clamped and truncated.
uint8_t channel(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

Rgb map_channels(Rgb c, float (*f)(float)) {
    return {channel(f(c[0])), channel(f(c[1])), channel(f(c[2]))};
}

constexpr ImU32 kGridOutline = rgb(0x2c2c2c);
constexpr ImU32 kPreviewText = rgb(0xf0f0f0);

void tooltip_line(std::string_view text, FontRef font, ImU32 color) {
    ImVec2 size = text_size(font, text, 360.0f);
    ImVec2 pos = cursor();
    ImGui::Dummy(size);
    paint_text(ImGui::GetWindowDrawList(), font, pos, color, text, 360.0f);
}

}  // namespace

ImU32 category_color(BindCategory category) {
    switch (category) {
    case BindCategory::Movement: return rgb(0x5096ff);
    case BindCategory::Combat: return rgb(0xeb5050);
    case BindCategory::Weapons: return rgb(0xf0a537);
    case BindCategory::Buy: return rgb(0x5fcd55);
    case BindCategory::Comms: return rgb(0xc373e6);
    case BindCategory::Interface: return rgb(0x969696);
    case BindCategory::Practice: return rgb(0x50d2d2);
    case BindCategory::Script: return accent_color();
    }
    return rgb(0x969696);
}

std::optional<std::string_view> input_key_to_cfg_key(int glfw_key) {
    for (const KeyName& k : kKeyNames)
        if (k.glfw == glfw_key) return k.name;
    return std::nullopt;
}

std::optional<std::string_view> capture_bind_input(std::span<const InputEvent> events) {
    for (const InputEvent& e : events) {
        switch (e.kind) {
        case InputEvent::Kind::Wheel:
            if (e.wheel_y > 0.0f) return "MWHEELUP";
            if (e.wheel_y < 0.0f) return "MWHEELDOWN";
            break;
        case InputEvent::Kind::MouseButton:
            // The primary button is how the page itself is clicked.
            switch (e.button) {
            case GLFW_MOUSE_BUTTON_RIGHT: return "MOUSE2";
            case GLFW_MOUSE_BUTTON_MIDDLE: return "MOUSE3";
            case GLFW_MOUSE_BUTTON_4: return "MOUSE4";
            case GLFW_MOUSE_BUTTON_5: return "MOUSE5";
            default: break;
            }
            break;
        case InputEvent::Kind::Key:
            if (auto name = input_key_to_cfg_key(e.key)) return name;
            break;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> capture_bind_input() { return capture_bind_input(frame_input_events()); }

Rgb key_cell_fill(std::optional<Rgb> category, bool hovered, bool match) {
    Rgb c{0x1c, 0x1c, 0x1c};
    if (category) c = map_channels(*category, [](float v) { return (v - 28.0f) * 0.3f + 28.0f; });
    if (hovered) c = map_channels(c, [](float v) { return v + (255.0f - v) * 0.08f; });
    if (!match) c = map_channels(c, [](float v) { return v + (0.0f - v) * 0.6f; });
    return c;
}

Rgb key_cell_fill_top(Rgb bottom) {
    return map_channels(bottom, [](float v) { return v + (255.0f - v) * 0.05f; });
}

std::optional<std::string_view> draw_key_cell(const KeyGridInput& in, float ox, float oy, float u, const KeyCap& cap) {
    const Rect cell{ImVec2(ox + cap.x * u, oy + cap.y * u), ImVec2(ox + cap.x * u + cap.w * u - 3.0f,
                                                                   oy + cap.y * u + cap.h * u - 3.0f)};
    std::string id = "kb";
    id += cap.key;
    name_next_item(id);
    const Response r = interact(cell, ImGui::GetID(id.data(), id.data() + id.size()), Sense::Click);

    const std::optional<std::string_view> command = get_bind(in.bindings, cap.key);
    std::optional<BindCategory> category;
    bool multi = false;
    if (command) {
        category = bind_category(*command, in.alias_names);
        multi = combines_input_actions(*command, in.aliases);
    }
    const bool match = key_cap_matches(command, cap.label, in.search);
    const bool selected = in.selected && *in.selected == cap.key;

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const std::optional<ImU32> cat_color = category ? std::optional(category_color(*category)) : std::nullopt;
    const Rgb bottom = key_cell_fill(cat_color ? std::optional(rgb_of(*cat_color)) : std::nullopt, r.hovered, match);
    fill_vertical_gradient(dl, cell, rgb(key_cell_fill_top(bottom)), rgb(bottom));
    if (cat_color) {
        const ImU32 bar = match ? *cat_color : scale_rgb(*cat_color, 0.4f);
        dl->AddRectFilled(cell.min, ImVec2(cell.max.x, cell.min.y + 2.0f), bar);
    }
    stroke_outside(dl, cell, col::kBlack);
    // Lines inside the edge: ImGui strokes half a pixel in from the corners it is given.
    if (selected) {
        dl->AddRect(ImVec2(cell.min.x + 0.5f, cell.min.y + 0.5f), ImVec2(cell.max.x - 0.5f, cell.max.y - 0.5f),
                    accent_color(), 0.0f, 0, 2.0f);
    } else if (multi) {
        dl->AddRect(ImVec2(cell.min.x + 0.25f, cell.min.y + 0.25f), ImVec2(cell.max.x - 0.25f, cell.max.y - 0.25f),
                    col::kError, 0.0f, 0, 1.5f);
    }

    const ImU32 text_color = match ? col::kLabel : col::kHint;
    if (0.8f * u > cell.height()) {
        const FontRef f = bold_font(9.0f);
        const ImVec2 ts = text_size(f, cap.label);
        const ImVec2 c = cell.center();
        paint_text(dl, f, ImVec2(c.x - ts.x * 0.5f, c.y - ts.y * 0.5f), text_color, cap.label);
    } else {
        paint_text(dl, bold_font(9.5f), ImVec2(cell.min.x + 4.0f, cell.min.y + 4.0f), text_color, cap.label);
        if (command) {
            const std::string preview = key_preview_text(*command, cell.width());
            const FontRef f = font_of(Family::Proportional, 8.0f);
            const ImVec2 ts = text_size(f, preview);
            paint_text(dl, f, ImVec2(cell.center().x - ts.x * 0.5f, cell.max.y - 4.0f - ts.y),
                       match ? kPreviewText : col::kHint, preview);
        }
    }
    if (multi) {
        const FontRef f = bold_font(9.5f);
        const ImVec2 ts = text_size(f, "!");
        paint_text(dl, f, ImVec2(cell.max.x - 4.0f - ts.x, cell.min.y + 3.0f), col::kError, "!");
    }

    if (r.hovered) {
        ImGui::BeginTooltip();
        tooltip_line(cap.key, bold_font(11.0f), accent_color());
        if (command)
            tooltip_line(*command, body_text(), col::kLabel);
        else
            tooltip_line("unbound", body_text(), col::kHint);
        if (multi)
            tooltip_line("Combines several movement/attack actions - CS2 ignores this bind on official servers.",
                         body_text(), col::kError);
        ImGui::EndTooltip();
    }
    if (r.clicked) return cap.key;
    return std::nullopt;
}

std::optional<std::string> draw_key_grid(const KeyGridInput& in) {
    const float w = available_width();
    const float u = key_grid_unit(w);
    const Response area = allocate(ImVec2(w, kPictureHeightUnits * u), Sense::Hover, 0);
    const float ox = area.rect.min.x, oy = area.rect.min.y;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(area.rect.min, area.rect.max, true);

    // The caps never change: laid out once.
    static const std::vector<KeyCap> keyboard = build_keyboard_layout();
    static const std::vector<KeyCap> mouse = build_mouse_layout();
    std::optional<std::string_view> clicked;
    for (const KeyCap& cap : keyboard)
        if (auto k = draw_key_cell(in, ox, oy, u, cap)) clicked = k;

    const float mx = ox + kMouseOriginX * u, my = oy + kMouseOriginY * u;
    const Rect block{ImVec2(mx - 4.0f, my - 4.0f),
                     ImVec2(mx - 4.0f + kMouseBlockWidth * u + 8.0f, my - 4.0f + kMouseBlockHeight * u + 8.0f)};
    stroke_inside(dl, block, kGridOutline);
    const FontRef f = bold_font(8.5f);
    const ImVec2 ts = text_size(f, "MOUSE");
    paint_text(dl, f, ImVec2((block.min.x + block.max.x) * 0.5f - ts.x * 0.5f, block.min.y - 8.0f - ts.y * 0.5f),
               col::kHint, "MOUSE");
    for (const KeyCap& cap : mouse)
        if (auto k = draw_key_cell(in, mx, my, u, cap)) clicked = k;

    dl->PopClipRect();
    if (clicked) return std::string(*clicked);
    return std::nullopt;
}

}  // namespace qm::ui
