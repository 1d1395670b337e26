#include "ui/widgets.hpp"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/focus.hpp"

namespace qm::ui {

namespace {

thread_local const std::vector<InputEvent>* frame_input = nullptr;
thread_local std::vector<DrawnItem>* recorded_items = nullptr;
thread_local std::string next_item_label;
thread_local std::vector<std::string>* shortened_texts = nullptr;

bool key_down(Key key) {
    if (!frame_input) return false;
    for (const InputEvent& e : *frame_input)
        if (e.kind == InputEvent::Kind::Key && e.key == key) return true;
    return false;
}

// The left and right arrows of this frame went to a slider: the keyboard focus stays where
// it is (and appears nowhere when it was not shown).
void keep_arrows_from_focus() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.NavMoveSubmitted && (g.NavMoveDir == ImGuiDir_Left || g.NavMoveDir == ImGuiDir_Right))
        ImGui::NavMoveRequestCancel();
    if (g.NavInitRequestFromMove) {
        g.NavInitRequest = g.NavInitRequestFromMove = false;
        g.NavInitResultId = 0;
        g.NavDisableHighlight = true;
    }
}

// What a card needs between its start and its end.
struct CardState {
    ImVec2 start;
    DeferredFill fill;
    std::string_view title;  // the caller's text, alive until the card ends
    float saved_content_max_x;
    float saved_work_max_x;
};
thread_local std::vector<CardState> open_cards;

constexpr float kCardLeft = 12.0f, kCardRight = 12.0f, kCardTop = 14.0f, kCardBottom = 10.0f;

}  // namespace

StyledText hint(std::string text) { return styled(std::move(text), 10.0f, col::kHint); }

StyledText styled(std::string text, float size, ImU32 color) {
    return {std::move(text), font_of(Family::Proportional, size), color};
}

StyledText styled(std::string text, FontRef f, ImU32 color) { return {std::move(text), f, color}; }

float badge_width(std::string_view text) { return text_size(bold_font(9.0f), text).x + 8.0f; }
float badge_height(std::string_view text) { return text_size(bold_font(9.0f), text).y + 2.0f; }

void wrapped_text(std::string_view text) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float wrap_pos = window->DC.TextWrapPos;
    if (wrap_pos < 0.0f) {
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        return;
    }
    const float width = ImGui::CalcWrapWidthForPos(window->DC.CursorPos, wrap_pos);
    const std::string wrapped = wrap_at_blanks(FontRef{ImGui::GetFont(), ImGui::GetFontSize()}, text, width);
    ImGui::PushTextWrapPos(-1.0f);
    ImGui::TextUnformatted(wrapped.data(), wrapped.data() + wrapped.size());
    ImGui::PopTextWrapPos();
}

void label(std::string_view text, ImU32 color) {
    ScopedFont f(body_text());
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::PushTextWrapPos(0.0f);
    wrapped_text(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void label(const StyledText& text) {
    ImGui::PushFont(text.font.font);
    // A nearest-size font is scaled to the asked size.
    ImGui::SetWindowFontScale(window_font_scale(text.font));
    ImGui::PushStyleColor(ImGuiCol_Text, text.color.value_or(col::kLabel));
    ImGui::PushTextWrapPos(0.0f);
    wrapped_text(text.text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopFont();
}

void begin_titled_card(std::string_view title) {
    add_space(7.0f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 start = cursor();
    float inner_width = available_width() - kCardLeft - kCardRight;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    open_cards.push_back(
        CardState{start, DeferredFill(dl), title, window->ContentRegionRect.Max.x, window->WorkRect.Max.x});
    ImGui::BeginGroup();
    ImGui::SetCursorScreenPos(ImVec2(start.x + kCardLeft, start.y + kCardTop));
    // The body's area; its id scope keeps ids of one card apart from the next.
    ImGui::BeginGroup();
    window->ContentRegionRect.Max.x = start.x + kCardLeft + inner_width;
    window->WorkRect.Max.x = start.x + kCardLeft + inner_width;
    push_id_scope(title);
    focus_group_begin();
}

void end_titled_card() {
    CardState card = std::move(open_cards.back());
    open_cards.pop_back();
    focus_group_end();
    pop_id_scope();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->ContentRegionRect.Max.x = card.saved_content_max_x;
    window->WorkRect.Max.x = card.saved_work_max_x;
    ImGui::EndGroup();
    Rect inner{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    Rect r{card.start, ImVec2(std::max(inner.max.x, card.start.x + kCardLeft) + kCardRight,
                              std::max(inner.max.y, card.start.y + kCardTop) + kCardBottom)};
    window->DC.CursorMaxPos = ImMax(window->DC.CursorMaxPos, r.max);
    ImGui::EndGroup();

    ImDrawList* dl = ImGui::GetWindowDrawList();
    card.fill.fill(r, col::kCardFill);
    stroke_inside(dl, r, col::kCardStroke);
    stroke_outside(dl, r, col::kBlack);
    if (!card.title.empty()) {
        FontRef f = bold_font(11.0f);
        ImVec2 ts = text_size(f, card.title);
        ImVec2 t(r.min.x + 12.0f, r.min.y - ts.y * 0.5f);
        dl->AddRectFilled(ImVec2(t.x - 4.0f, t.y), ImVec2(t.x + ts.x + 4.0f, t.y + ts.y), col::kCardFill);
        paint_text(dl, f, t, col::kLabel, card.title);
    }
}

namespace {

// What a user reads of an ImGui label: the text before "##", else the id after it.
std::string_view shown_name(std::string_view imgui_label) {
    const size_t hashes = imgui_label.find("##");
    if (hashes == std::string_view::npos) return imgui_label;
    if (hashes > 0) return imgui_label.substr(0, hashes);
    const size_t id = imgui_label.find_first_not_of('#');
    return id == std::string_view::npos ? std::string_view() : imgui_label.substr(id);
}

}  // namespace

void record_items(std::vector<DrawnItem>* into) {
    recorded_items = into;
    next_item_label.clear();
    if (ImGuiContext* g = ImGui::GetCurrentContext()) g->TestEngineHookItems = into != nullptr;
}

// Always on: the focus order is made from the same hook.
void hook_items_this_frame() { ImGui::GetCurrentContext()->TestEngineHookItems = true; }

void name_next_item(std::string_view text) {
    if (recorded_items) next_item_label.assign(text);
}

void mark_hover_only(ImGuiID id) {
    if (recorded_items && !recorded_items->empty() && recorded_items->back().id == id)
        recorded_items->back().interactive = false;
}

bool begin_combo(const char* id, const char* preview, ImGuiComboFlags flags) {
    name_next_item(shown_name(id));
    return ImGui::BeginCombo(id, preview, flags);
}

namespace {

void item_added(ImGuiContext& g, const ImRect& bb, ImGuiID id) {
    detail::focus_item_added(g, bb, id);
    if (!recorded_items) return;
    // ButtonBehavior calls the hook too for parts a window never adds as items (scrollbars,
    // resize grips); only ItemAdd has made the item the last one before calling it.
    if (g.LastItemData.ID != id) return;
    ImGuiWindow* window = g.CurrentWindow;
    // Not controls: a child window taking its place in its parent, a title bar, and ImGui's
    // implicit "Debug" window, which each frame begins and hides unless drawn into.
    if (g.WithinEndChild || id == window->MoveId || window->IsFallbackWindow) return;
    std::string name = std::move(next_item_label);
    next_item_label.clear();
    const ImRect seen(ImMax(bb.Min, window->ClipRect.Min), ImMin(bb.Max, window->ClipRect.Max));
    if (seen.GetWidth() <= 0.0f || seen.GetHeight() <= 0.0f) return;
    const bool enabled = (g.LastItemData.InFlags & ImGuiItemFlags_Disabled) == 0;
    recorded_items->push_back(DrawnItem{std::move(name), Rect{seen.Min, seen.Max}, id, enabled, true});
}

// ImGui's own widgets tell their label after adding the item.
void item_labelled(ImGuiID id, const char* imgui_label) {
    if (!recorded_items || recorded_items->empty() || !imgui_label) return;
    DrawnItem& item = recorded_items->back();
    if (item.id != id || !item.label.empty()) return;
    item.label.assign(shown_name(imgui_label));
}

}  // namespace

Response choice_button(std::string_view text, bool selected) {
    const FontRef f = body_text();
    const ImVec2 ts = text_size(f, text);
    const ImVec2 pad(6.0f, 2.0f);
    name_next_item(text);
    Response r = allocate(ImVec2(ts.x + pad.x * 2.0f, ts.y + pad.y * 2.0f), Sense::Click);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (selected || r.hovered)
        dl->AddRectFilled(r.rect.min, r.rect.max,
                          ImGui::GetColorU32(r.pressed   ? ImGuiCol_HeaderActive
                                             : selected ? ImGuiCol_Header
                                                        : ImGuiCol_HeaderHovered));
    paint_text(dl, f, ImVec2(r.rect.min.x + pad.x, r.rect.min.y + pad.y), selected ? rgb(0xf0f0f0) : col::kHint, text);
    return r;
}

bool selectable_text(std::string_view text, bool selected) {
    const ImVec2 pos = cursor();
    name_next_item(text);
    const bool clicked = ImGui::Selectable("##entry", selected, 0, ImVec2(0.0f, ImGui::GetTextLineHeight()));
    // A list opened by the keyboard starts on the current entry, so Up and Down step from it.
    if (selected) ImGui::SetItemDefaultFocus();
    ImGui::GetWindowDrawList()->AddText(pos, ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
    return clicked;
}

Response flat_button(std::string_view text, float width) {
    name_next_item(text);
    Response r = allocate(ImVec2(width, 22.0f), Sense::Click);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // A disabled button (ImGui lowers the style's alpha) is drawn faded.
    const uint8_t alpha = static_cast<uint8_t>(std::clamp(ImGui::GetStyle().Alpha, 0.0f, 1.0f) * 255.0f);
    auto paint = [alpha](ImU32 c) { return with_alpha(c, alpha); };
    ImU32 top = rgb(0x242424), bottom = rgb(0x1a1a1a);
    if (r.pressed) {
        top = rgb(0x191919);
        bottom = rgb(0x232323);
    } else if (r.hovered) {
        top = rgb(0x2d2d2d);
        bottom = rgb(0x202020);
    }
    fill_vertical_gradient(dl, r.rect, paint(top), paint(bottom));
    stroke_outside(dl, r.rect, paint(col::kBlack));
    stroke_inside(dl, r.rect, paint(rgb(0x323232)));
    FontRef f = bold_font(10.5f);
    ImVec2 ts = text_size(f, text);
    ImVec2 c = r.rect.center();
    paint_text(dl, f, ImVec2(c.x - ts.x * 0.5f, c.y - ts.y * 0.5f), paint(r.hovered ? col::kHovered : col::kLabel), text);
    return r;
}

Response wide_button(std::string_view text) { return flat_button(text, std::min(available_width(), 260.0f)); }

namespace {

Response chip(bool& value, std::string_view text, FontRef font, std::optional<ImU32> text_color) {
    ImVec2 ts = text_size(font, text);
    name_next_item(text);
    Response r = allocate(ImVec2(ts.x + 16.0f, std::max(ts.y, 14.0f)), Sense::Click);
    if (r.clicked) {
        value = !value;
        r.changed = true;
    }
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float cy = r.rect.center().y;
    Rect sq{ImVec2(r.rect.min.x, cy - 4.0f), ImVec2(r.rect.min.x + 8.0f, cy + 4.0f)};
    if (value) {
        ImU32 a = accent_color();
        fill_vertical_gradient(dl, sq, a, scale_rgb(a, 0.6f));
    } else {
        fill_vertical_gradient(dl, sq, rgb(r.hovered ? 0x555555 : 0x464646), rgb(0x2d2d2d));
    }
    stroke_outside(dl, sq, col::kBlack);
    ImU32 color = text_color.value_or(r.hovered ? col::kHovered : col::kLabel);
    paint_text(dl, font, ImVec2(r.rect.min.x + 16.0f, cy - ts.y * 0.5f), color, text);
    return r;
}

}  // namespace

Response toggle_chip(bool& value, std::string_view text) { return chip(value, text, body_text(), std::nullopt); }

Response toggle_chip(bool& value, const StyledText& text) { return chip(value, text.text, text.font, text.color); }

Response slider_track(std::string_view text, double& v, double min, double max, double step) {
    if (!text.empty()) {
        label(text);
        add_space(-3.0f);
    }
    const float track = std::min(220.0f, std::max(60.0f, available_width() - 56.0f));
    name_next_item(text.empty() ? std::string_view("slider") : text);
    Response r = allocate(ImVec2(track + 56.0f, 12.0f), Sense::ClickAndDrag);
    focus_keeps_sideways();
    if (r.pointer && (r.dragged || r.drag_started || r.clicked)) {
        const double t = std::clamp((static_cast<double>(r.pointer->x) - r.rect.min.x) / track, 0.0, 1.0);
        v = min + (max - min) * t;
    }
    // The arrows step the focused slider, or the one under the pointer while no other control
    // shows the focus; then they do not move the focus as well.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool focus_elsewhere = g.NavId != 0 && g.NavId != r.id && !g.NavDisableHighlight;
    if (r.focused || (r.hovered && !focus_elsewhere)) {
        const ArrowSteps steps = count_arrow_steps();
        // Both arrows in one frame cancel out exactly, even for fractional steps.
        const int net = static_cast<int>(steps.right) - static_cast<int>(steps.left);
        if (net != 0) v += net * step;
        if (steps.left || steps.right) keep_arrows_from_focus();
    }
    if (r.hovered) tooltip("Drag, or use \xE2\x86\x90 / \xE2\x86\x92 for fine steps");
    return r;
}

std::optional<double> slider_choice(double before, double v, double min, double max, double step) {
    if (v == before) return std::nullopt;
    return std::clamp(std::round(v / step) * step, min, max);
}

void paint_slider_track(const Response& r, double v, double min, double max, std::string_view value_text) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 p = r.rect.min;
    const float track = r.rect.width() - 56.0f;
    const Rect bar{ImVec2(p.x, p.y + 2.5f), ImVec2(p.x + track, p.y + 9.5f)};
    fill_vertical_gradient(dl, bar, rgb(0x282828), rgb(0x373737));
    // A stored value outside the range shows at the track's end.
    const double f = max > min ? std::clamp((v - min) / (max - min), 0.0, 1.0) : 0.0;
    if (f > 0.0) {
        const ImU32 a = accent_color();
        const Rect filled{bar.min, ImVec2(bar.min.x + static_cast<float>(f) * track, bar.max.y)};
        fill_vertical_gradient(dl, filled, a, scale_rgb(a, 0.55f));
    }
    stroke_outside(dl, bar, col::kBlack);
    const FontRef vf = bold_font(10.0f);
    const ImVec2 vs = text_size(vf, value_text);
    paint_text(dl, vf, ImVec2(bar.max.x + 9.0f, bar.center().y - vs.y * 0.5f),
               (r.hovered || r.dragged) ? col::kHovered : col::kLabel, value_text);
    add_space(2.0f);
}

Response slider_row(std::string_view text, uint8_t& value, int64_t min, int64_t max, std::string_view unit) {
    const double lo = static_cast<double>(min), hi = static_cast<double>(max);
    double v = value;
    Response r = slider_track(text, v, lo, hi, 1.0);
    if (std::optional<double> chosen = slider_choice(value, v, lo, hi, 1.0)) {
        r.changed = *chosen != static_cast<double>(value);
        value = static_cast<uint8_t>(*chosen);
    }
    paint_slider_track(r, value, lo, hi, fmt::format("{}{}", value, unit));
    return r;
}

void combo_with_entries(const char* id, std::string_view preview, float width, ImGuiComboFlags flags,
                        void (*entries)(void*), void* context) {
    ImGui::SetNextItemWidth(width);
    if (begin_combo(id, nullptr, flags | static_cast<ImGuiComboFlags>(ImGuiComboFlags_CustomPreview))) {
        entries(context);
        ImGui::EndCombo();
    }
    if (ImGui::BeginComboPreview()) {
        ImGui::TextUnformatted(preview.data(), preview.data() + preview.size());
        ImGui::EndComboPreview();
    }
}

Rect inline_text(std::string_view text, FontRef f, ImU32 color) {
    const Response r = allocate(text_size(f, text), Sense::Hover, 0);
    paint_text(ImGui::GetWindowDrawList(), f, r.rect.min, color, text);
    return r.rect;
}

void tooltip(std::string_view text) {
    ImGui::BeginTooltip();
    // A long text wraps so that the tip fits the window (ImGui then moves it inside).
    const ImGuiStyle& style = ImGui::GetStyle();
    const float room = ImGui::GetIO().DisplaySize.x - 2.0f * (style.DisplaySafeAreaPadding.x + style.WindowPadding.x);
    ImGui::PushTextWrapPos(style.WindowPadding.x + std::max(room, 1.0f));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void record_shortened_texts(std::vector<std::string>* into) { shortened_texts = into; }

namespace {

// How far a text may pass its room and still count as fitting: a room made as wide as its
// text by adding and subtracting positions comes back short by float rounding.
constexpr float kFitSlack = 0.01f;

}  // namespace

std::string fit_to_width(std::string_view text, FontRef f, float width) {
    width += kFitSlack;
    if (text_size(f, text).x <= width) return std::string(text);
    if (shortened_texts) shortened_texts->emplace_back(text);
    constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
    // Character starts, so that no character is split.
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    // The most characters whose width with the ellipsis fits: widths only grow with length.
    size_t lo = 0, hi = starts.size();
    auto fits = [&](size_t n) {
        std::string s(text.substr(0, n < starts.size() ? starts[n] : text.size()));
        return text_size(f, s + std::string(kEllipsis)).x <= width;
    };
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    std::string out(text.substr(0, lo < starts.size() ? starts[lo] : text.size()));
    // No blank just before the ellipsis.
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + std::string(kEllipsis);
}

void paint_fitted(ImDrawList* dl, FontRef f, ImVec2 pos, float max_x, ImU32 color, std::string_view text) {
    const std::string shown = fit_to_width(text, f, max_x - pos.x);
    paint_text(dl, f, pos, color, shown);
    if (shown == text) return;
    const ImVec2 ts = text_size(f, shown);
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
        ImGui::IsMouseHoveringRect(pos, ImVec2(pos.x + ts.x, pos.y + ts.y)))
        tooltip(text);
}

void fitted_text(std::string_view text, FontRef f, ImU32 color, float width) {
    const Rect r = allocate(ImVec2(std::max(width, 1.0f), text_size(f, text).y), Sense::Hover, 0).rect;
    paint_fitted(ImGui::GetWindowDrawList(), f, r.min, r.max.x, color, text);
}

void status_line(std::string_view text, FontRef f, ImU32 color, std::optional<FontRef> room, std::string_view room_text) {
    const float width = std::max(available_width(), 1.0f);
    const FontRef kept_font = room.value_or(f);
    const float first = text_size(kept_font, "Ag").y;
    const float kept = room_text.empty() ? first : std::max(first, text_size(kept_font, room_text, width).y);
    // Text of a smaller font sits on the middle of the room's first line.
    const float top = std::max(0.0f, (first - text_size(f, "Ag").y) * 0.5f);
    const float needed = text.empty() ? 0.0f : top + text_size(f, text, width).y;
    const Rect r = allocate(ImVec2(width, std::max(kept, needed)), Sense::Hover, 0).rect;
    if (!text.empty()) paint_text(ImGui::GetWindowDrawList(), f, ImVec2(r.min.x, r.min.y + top), color, text, width);
}

void badge(std::string_view text, ImU32 color) {
    FontRef f = bold_font(9.0f);
    Response r = allocate(ImVec2(badge_width(text), badge_height(text)), Sense::Hover);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Straight alpha: the renderer blends it to what the premultiplied tint would give.
    dl->AddRectFilled(r.rect.min, r.rect.max, with_alpha(color, 28));
    stroke_inside(dl, r.rect, with_alpha(color, 120));
    paint_text(dl, f, ImVec2(r.rect.min.x + 4.0f, r.rect.min.y + 1.0f), color, text);
}

void two_tone_separator() {
    Response r = allocate(ImVec2(available_width(), 7.0f), Sense::Hover, 0);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float y = std::floor(r.rect.min.y + 3.5f);
    dl->AddRectFilled(ImVec2(r.rect.min.x, y), ImVec2(r.rect.max.x, y + 1.0f), col::kBlack);
    dl->AddRectFilled(ImVec2(r.rect.min.x, y + 1.0f), ImVec2(r.rect.max.x, y + 2.0f), col::kCardStroke);
}

void paint_hatched(ImDrawList* dl, const Rect& r) {
    dl->AddRectFilled(r.min, r.max, rgb(0x131313));
    const ImU32 line = rgb(0x101010);
    const float w = r.width(), h = r.height();
    // Hard 1 px lines: a few hundred smoothed lines over the whole window cost a software
    // renderer more than everything else in the frame.
    const ImDrawListFlags saved = dl->Flags;
    dl->Flags &= ~(ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedLinesUseTex);
    for (float d = 0.0f; d < w + h; d += 4.0f) {
        // Points with x + y = c, from the upper right to the lower left, clipped to r.
        float c = r.min.x + r.min.y + d;
        float x_hi = std::min(r.max.x, c - r.min.y);
        float x_lo = std::max(r.min.x, c - r.max.y);
        if (x_lo > x_hi) continue;
        dl->AddLine(ImVec2(x_hi, c - x_hi), ImVec2(x_lo, c - x_lo), line, 1.0f);
    }
    dl->Flags = saved;
}

void fill_vertical_gradient(ImDrawList* dl, const Rect& r, ImU32 top, ImU32 bottom) {
    dl->AddRectFilledMultiColor(r.min, r.max, top, top, bottom, bottom);
}

void set_frame_input(const std::vector<InputEvent>* events) { frame_input = events; }

const std::vector<InputEvent>& frame_input_events() {
    static const std::vector<InputEvent> none;
    return frame_input ? *frame_input : none;
}

bool enter_pressed() { return key_down(Key::Enter) || key_down(Key::KeypadEnter); }

bool escape_pressed() { return key_down(Key::Escape) && !focus_took_escape(); }

ArrowSteps count_arrow_steps() { return {key_down(Key::Left), key_down(Key::Right)}; }

}  // namespace qm::ui

// ImGui, built with its test-engine hooks, calls these for every item while the context's
// TestEngineHookItems is set (only while a list records items).
void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, const ImRect& bb, ImGuiID id) { qm::ui::item_added(*ctx, bb, id); }
void ImGuiTestEngineHook_ItemInfo(ImGuiContext*, ImGuiID id, const char* label, ImGuiItemStatusFlags) {
    qm::ui::item_labelled(id, label);
}
void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}
// ImGui's debug windows print this: no name known.
const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) { return ""; }
