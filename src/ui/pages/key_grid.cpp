/*
 * Draws the binds picture and turns input events into the config's key names. draw_key_grid sizes
 * a clipped area from the available width, then draws each cap of the static keyboard and mouse
 * layouts through draw_key_cell. That function looks up the cap's bind, tints the cap by the
 * bind's category, dims caps that do not match the search, outlines the selected and multi-action
 * caps and shows a hover tooltip. Each cell reports its click and focus back to the grid, which
 * returns the clicked key. capture_bind_input scans a frame's events in order, and kKeyNames is
 * the only source of bindable keyboard names.
 */
#include "ui/pages/key_grid.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/focus.hpp"
#include "ui/fonts.hpp"
#include "ui/layout.hpp"
#include "ui/widgets.hpp"

namespace qm::ui {

namespace {

// Pairs an input key with the name written for it in bind configs; lookups scan the table below
// linearly, and the first entry for a key wins.
struct KeyName {
    Key key;
    std::string_view name;
};

// Every key of the picture but the mouse's; other keys cannot be bound.
constexpr KeyName kKeyNames[] = {
    {Key::Down, "DOWNARROW"},      {Key::Left, "LEFTARROW"}, {Key::Right, "RIGHTARROW"},
    {Key::Up, "UPARROW"},          {Key::Escape, "ESCAPE"},  {Key::Tab, "TAB"},
    {Key::Backspace, "BACKSPACE"}, {Key::Enter, "ENTER"},    {Key::Space, "SPACE"},
    {Key::Insert, "INS"},          {Key::Delete, "DEL"},     {Key::Home, "HOME"},
    {Key::End, "END"},             {Key::PageUp, "PGUP"},    {Key::PageDown, "PGDN"},
    {Key::Comma, ","},             {Key::Backslash, "\\"},   {Key::Slash, "/"},
    {Key::LeftBracket, "["},       {Key::RightBracket, "]"}, {Key::GraveAccent, "`"},
    {Key::Minus, "-"},             {Key::Period, "."},       {Key::Equal, "="},
    {Key::Semicolon, "SEMICOLON"}, {Key::Apostrophe, "'"},
    {Key::Digit0, "0"}, {Key::Digit1, "1"}, {Key::Digit2, "2"}, {Key::Digit3, "3"}, {Key::Digit4, "4"},
    {Key::Digit5, "5"}, {Key::Digit6, "6"}, {Key::Digit7, "7"}, {Key::Digit8, "8"}, {Key::Digit9, "9"},
    {Key::A, "a"}, {Key::B, "b"}, {Key::C, "c"}, {Key::D, "d"}, {Key::E, "e"},
    {Key::F, "f"}, {Key::G, "g"}, {Key::H, "h"}, {Key::I, "i"}, {Key::J, "j"},
    {Key::K, "k"}, {Key::L, "l"}, {Key::M, "m"}, {Key::N, "n"}, {Key::O, "o"},
    {Key::P, "p"}, {Key::Q, "q"}, {Key::R, "r"}, {Key::S, "s"}, {Key::T, "t"},
    {Key::U, "u"}, {Key::V, "v"}, {Key::W, "w"}, {Key::X, "x"}, {Key::Y, "y"},
    {Key::Z, "z"},
    {Key::F1, "F1"}, {Key::F2, "F2"},   {Key::F3, "F3"},   {Key::F4, "F4"},
    {Key::F5, "F5"}, {Key::F6, "F6"},   {Key::F7, "F7"},   {Key::F8, "F8"},
    {Key::F9, "F9"}, {Key::F10, "F10"}, {Key::F11, "F11"}, {Key::F12, "F12"},
    // The window system tells these apart where other toolkits fold them into the keys above.
    {Key::ScrollLock, "SCROLLLOCK"},   {Key::Pause, "PAUSE"},            {Key::NumLock, "NUMLOCK"},
    {Key::CapsLock, "CAPSLOCK"},       {Key::KeypadDivide, "KP_DIVIDE"}, {Key::KeypadMultiply, "KP_MULTIPLY"},
    {Key::KeypadSubtract, "KP_MINUS"}, {Key::KeypadAdd, "KP_PLUS"},      {Key::KeypadEnter, "KP_ENTER"},
    {Key::KeypadDecimal, "KP_DEL"},    {Key::Keypad0, "KP_0"},           {Key::Keypad1, "KP_1"},
    {Key::Keypad2, "KP_2"},            {Key::Keypad3, "KP_3"},           {Key::Keypad4, "KP_4"},
    {Key::Keypad5, "KP_5"},            {Key::Keypad6, "KP_6"},           {Key::Keypad7, "KP_7"},
    {Key::Keypad8, "KP_8"},            {Key::Keypad9, "KP_9"},           {Key::LeftShift, "SHIFT"},
    {Key::RightShift, "RSHIFT"},       {Key::LeftControl, "CTRL"},       {Key::RightControl, "RCTRL"},
    {Key::LeftAlt, "ALT"},             {Key::RightAlt, "RALT"},          {Key::LeftSuper, "LWIN"},
    {Key::RightSuper, "RWIN"},         {Key::Menu, "APP"},
};

// One colour step: computed in single precision, clamped and truncated.
uint8_t channel(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

// Applies f to each of the three channels, then clamps and truncates, so f may return values out
// of range without wrapping: 260.7 stores 255 and -3 stores 0.
Rgb map_channels(Rgb c, float (*f)(float)) {
    return {channel(f(c[0])), channel(f(c[1])), channel(f(c[2]))};
}

constexpr ImU32 kGridOutline = rgb(0x2c2c2c);
constexpr ImU32 kPreviewText = rgb(0xf0f0f0);

// Reserves the wrapped text's size with a Dummy so the tooltip window grows to fit it, then paints
// at the cursor position taken before the Dummy; both use the same 360 px wrap width so the
// reserved box matches the painted text.
void tooltip_line(std::string_view text, FontRef font, ImU32 color) {
    ImVec2 size = text_size(font, text, 360.0f);
    ImVec2 pos = cursor();
    ImGui::Dummy(size);
    paint_text(ImGui::GetWindowDrawList(), font, pos, color, text, 360.0f);
}

}  // namespace

// Script follows the current accent, so its caps change colour with the user's accent choice; the
// other categories are fixed. The return after the switch gives the Interface grey to a value
// outside the enumerators.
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

// Keys missing from kKeyNames, the mouse buttons among them, give none, and capture_bind_input
// then moves on to the next event.
std::optional<std::string_view> input_key_to_cfg_key(Key key) {
    for (const KeyName& k : kKeyNames)
        if (k.key == key) return k.name;
    return std::nullopt;
}

// The first event that names a key wins, so a wheel step that comes before a key press in the same
// frame is returned instead of the key. A wheel event with zero wheel_y names nothing.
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
            case mouse::kSecondary: return "MOUSE2";
            case mouse::kMiddle: return "MOUSE3";
            case mouse::kButton4: return "MOUSE4";
            case mouse::kButton5: return "MOUSE5";
            // The primary button and unlisted buttons fall through to the next event.
            default: break;
            }
            break;
        case InputEvent::Kind::Key:
            if (auto name = input_key_to_cfg_key(e.key)) return name;
            break;
        // Typed characters and pointer moves never name a key; a typed key is named through its
        // own Key event.
        case InputEvent::Kind::Char:
        case InputEvent::Kind::Move:
            break;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> capture_bind_input() { return capture_bind_input(frame_input_events()); }

// Starts from the base grey 28 (0x1c). A category moves each channel 30 % of the way from 28
// toward the category's value: 235 gives 28 + 0.3 × 207 = 90.1, so 90. Hover then moves it 8 %
// toward white: 90 + 0.08 × 165 = 103.2, so 103. A search miss then moves it 60 % toward black:
// 103 × 0.4 = 41.2, so 41. Because dimming is applied last, a hovered cap that misses the search
// still stays dark.
Rgb key_cell_fill(std::optional<Rgb> category, bool hovered, bool match) {
    Rgb c{0x1c, 0x1c, 0x1c};
    if (category) c = map_channels(*category, [](float v) { return (v - 28.0f) * 0.3f + 28.0f; });
    if (hovered) c = map_channels(c, [](float v) { return v + (255.0f - v) * 0.08f; });
    if (!match) c = map_channels(c, [](float v) { return v + (0.0f - v) * 0.6f; });
    return c;
}

// 5 % toward white on each channel: a bottom of 28 gives 28 + 0.05 × 227 = 39.35, so 39.
Rgb key_cell_fill_top(Rgb bottom) {
    return map_channels(bottom, [](float v) { return v + (255.0f - v) * 0.05f; });
}

namespace {

// A cap's name for the item list, and its id, from its key name.
std::string cap_name(std::string_view key) {
    // The same string names the cap in the item list and seeds its ID. cap_id and draw_key_cell
    // therefore derive equal IDs, provided both run under the same ID stack, as they do inside
    // draw_key_grid.
    std::string name = "kb";
    name += key;
    return name;
}
ImGuiID cap_id(std::string_view key) {
    const std::string name = cap_name(key);
    return ImGui::GetID(name.data(), name.data() + name.size());
}

// One cap at origin (ox, oy) with `u` px per key unit.
Response draw_key_cell(const KeyGridInput& in, float ox, float oy, float u, const KeyCap& cap) {
    // Spans the cap's box in key units scaled by u, cut short by 3 px on the right and bottom to
    // leave a gap between caps: with u = 40 and a cap at x = 1, w = 1, the cell runs from ox + 40
    // to ox + 77.
    const Rect cell{ImVec2(ox + cap.x * u, oy + cap.y * u), ImVec2(ox + cap.x * u + cap.w * u - 3.0f,
                                                                   oy + cap.y * u + cap.h * u - 3.0f)};
    const std::string name = cap_name(cap.key);
    name_next_item(name);
    const Response r = interact(cell, ImGui::GetID(name.data(), name.data() + name.size()), Sense::Click);

    // Category and the multi-action flag are computed only for bound keys; an unbound cap keeps
    // the plain grey fill and has no top bar.
    const std::optional<std::string_view> command = get_bind(in.bindings, cap.key);
    std::optional<BindCategory> category;
    bool multi = false;
    if (command) {
        category = bind_category(*command, in.alias_names);
        multi = combines_input_actions(*command, in.aliases);
    }
    // A cap that misses the search is dimmed in its fill, its top bar, its label and its preview
    // text.
    const bool match = key_cap_matches(command, cap.label, in.search);
    const bool selected = in.selected && *in.selected == cap.key;

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const std::optional<ImU32> cat_color = category ? std::optional(category_color(*category)) : std::nullopt;
    const Rgb bottom = key_cell_fill(cat_color ? std::optional(rgb_of(*cat_color)) : std::nullopt, r.hovered, match);
    fill_vertical_gradient(dl, cell, rgb(key_cell_fill_top(bottom)), rgb(bottom));
    if (cat_color) {
        // A 2 px category bar along the top, drawn at 40 % brightness for caps that miss the
        // search.
        const ImU32 bar = match ? *cat_color : scale_rgb(*cat_color, 0.4f);
        dl->AddRectFilled(cell.min, ImVec2(cell.max.x, cell.min.y + 2.0f), bar);
    }
    // Drawn outside the cell, into the 3 px gap, so neighbouring caps keep a black seam between
    // them.
    stroke_outside(dl, cell, col::kBlack);
    // Lines inside the edge: ImGui strokes half a pixel in from the corners it is given.
    if (selected) {
        // The selection outline takes precedence over the multi-action outline; a multi-action cap
        // still gets its "!" mark below.
        dl->AddRect(ImVec2(cell.min.x + 0.5f, cell.min.y + 0.5f), ImVec2(cell.max.x - 0.5f, cell.max.y - 0.5f),
                    accent_color(), 0.0f, 0, 2.0f);
    } else if (multi) {
        dl->AddRect(ImVec2(cell.min.x + 0.25f, cell.min.y + 0.25f), ImVec2(cell.max.x - 0.25f, cell.max.y - 0.25f),
                    col::kError, 0.0f, 0, 1.5f);
    }

    const ImU32 text_color = match ? col::kLabel : col::kHint;
    // When the cell is shorter than 0.8 key units, only a centred label fits. With u = 40, a
    // full-height cap is 37 px tall against a 32 px threshold and gets the label plus the command
    // preview; a half-height cap of 17 px gets the centred label only.
    if (0.8f * u > cell.height()) {
        const FontRef f = bold_font(9.0f);
        const ImVec2 ts = text_size(f, cap.label);
        const ImVec2 c = cell.center();
        paint_text(dl, f, ImVec2(c.x - ts.x * 0.5f, c.y - ts.y * 0.5f), text_color, cap.label);
    } else {
        paint_text(dl, bold_font(9.5f), ImVec2(cell.min.x + 4.0f, cell.min.y + 4.0f), text_color, cap.label);
        if (command) {
            // The preview is given the cell's width so it can be cut to fit.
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

    // The tooltip shows the key name, then the bound command or "unbound", then the multi-action
    // warning when it applies.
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
    return r;
}

}  // namespace

// Both the height and the cell unit derive from the same width, so the allocated area matches
// where the caps are drawn.
float key_grid_height(float width) { return kPictureHeightUnits * key_grid_unit(width); }

std::optional<std::string> draw_key_grid(const KeyGridInput& in) {
    const float w = available_width();
    const float u = key_grid_unit(w);
    // Allocated with hover sensing only, because each cap senses its own clicks.
    const Response area = allocate(ImVec2(w, key_grid_height(w)), Sense::Hover, 0);
    const float ox = area.rect.min.x, oy = area.rect.min.y;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Clipped to the area so that caps and the mouse block's label do not paint outside it.
    dl->PushClipRect(area.rect.min, area.rect.max, true);
    // One stop for Tab, entered on the selected key.
    focus_picture_begin(ImGui::GetID("keyboard-picture"), in.selected ? cap_id(*in.selected) : 0);
    // Used right after a key is detected, so that its cap takes the focus.
    if (in.show_selected && in.selected) focus_item(cap_id(*in.selected), true);

    // The caps never change: laid out once.
    static const std::vector<KeyCap> keyboard = build_keyboard_layout();
    static const std::vector<KeyCap> mouse = build_mouse_layout();
    std::optional<std::string_view> clicked;
    std::optional<Response> focused;
    // If several caps report a click, the last one drawn wins. The focused cap's response is kept
    // so its outline can be drawn again after the clip is removed.
    auto cell = [&](float x, float y, const KeyCap& cap) {
        const Response r = draw_key_cell(in, x, y, u, cap);
        if (r.clicked) clicked = cap.key;
        if (r.focused) focused = r;
    };
    for (const KeyCap& cap : keyboard) cell(ox, oy, cap);

    // The mouse block's origin is given in key units from the picture's corner, so it scales with
    // the rest of the picture.
    const float mx = ox + kMouseOriginX * u, my = oy + kMouseOriginY * u;
    // The block's outline sits 4 px outside the mouse caps on every side.
    const Rect block{ImVec2(mx - 4.0f, my - 4.0f),
                     ImVec2(mx - 4.0f + kMouseBlockWidth * u + 8.0f, my - 4.0f + kMouseBlockHeight * u + 8.0f)};
    stroke_inside(dl, block, kGridOutline);
    const FontRef f = bold_font(8.5f);
    const ImVec2 ts = text_size(f, "MOUSE");
    // The "MOUSE" label is centred across the block, 8 px above its top edge.
    paint_text(dl, f, ImVec2((block.min.x + block.max.x) * 0.5f - ts.x * 0.5f, block.min.y - 8.0f - ts.y * 0.5f),
               col::kHint, "MOUSE");
    for (const KeyCap& cap : mouse) cell(mx, my, cap);

    // The focus picture is closed before the clip is popped, matching the order in which both were
    // opened.
    focus_picture_end();
    dl->PopClipRect();
    // The focus outline again over the caps drawn after the focused one, and past the
    // picture's edge, so that it shows on all four sides.
    if (focused) ImGui::RenderNavHighlight(ImRect(focused->rect.min, focused->rect.max), focused->id);
    // Returned as an owned string because the caller keeps the key past this frame.
    if (clicked) return std::string(*clicked);
    return std::nullopt;
}

}  // namespace qm::ui
