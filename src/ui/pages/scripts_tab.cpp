#include "ui/pages/scripts_tab.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "core/text.hpp"
#include "scripts/script_cfg.hpp"
#include "scripts/script_keys.hpp"
#include "settings/program_cfg.hpp"
#include "steam/game_files.hpp"
#include "binds/key_layout.hpp"
#include "scripts/page.hpp"
#include "ui/focus.hpp"
#include "ui/fonts.hpp"
#include "ui/tabs.hpp"
#include "ui/text_field.hpp"
#include "ui/widgets.hpp"

namespace qm {

using namespace ui;

namespace {

constexpr std::string_view kNotBound = "not bound";
constexpr ImU32 kBuyTotal = rgb(0x8cd25a);

ImU32 side_color(uint8_t side) {
    switch (side) {
    case 1: return rgb(0xde9b35);
    case 2: return rgb(0x5d79ae);
    default: return rgb(0x828282);
    }
}

// Continues the current row with an item `width` wide, or starts a new row when it would
// pass the area's right edge.
void wrap_before(float width, bool first, float right) {
    if (first) return;
    ImGui::SameLine();
    if (cursor().x + width > right) ImGui::NewLine();
}

// A button that shows `text` (may be user text; the id comes from the widget order).
Response text_button(std::string_view text, FontRef f, ImU32 color, std::optional<ImU32> outline = {}) {
    const ImVec2 ts = text_size(f, text);
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    name_next_item(text);
    const Response r = allocate(ImVec2(ts.x + 2.0f * pad.x, std::max(ts.y, 14.0f) + 2.0f * pad.y), Sense::Click);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(r.rect.min, r.rect.max, ImGui::GetColorU32(r.pressed ? ImGuiCol_ButtonActive
                                                                 : r.hovered ? ImGuiCol_ButtonHovered
                                                                             : ImGuiCol_Button));
    if (outline) stroke_inside(dl, r.rect, *outline);
    const ImVec2 c = r.rect.center();
    paint_text(dl, f, ImVec2(c.x - ts.x * 0.5f, c.y - ts.y * 0.5f), color, text);
    return r;
}

// Buttons laid out left to right, wrapping at the area's right edge.
class Wrap {
public:
    Wrap() : right_(cursor().x + available_width()) {}
    void next(float width) {
        wrap_before(width, first_, right_);
        first_ = false;
    }

private:
    float right_;
    bool first_ = true;
};

float text_button_width(std::string_view text, FontRef f) {
    return text_size(f, text).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

// One script's row: kind, name (the row itself: it selects the script), key and "✕".
void script_row(ScriptsPage& page, const Script& s, size_t i, float right, float row_h,
                std::optional<size_t>& delete_index) {
    const ImVec2 start = cursor();
    const float top = start.y;
    badge(to_upper_unicode(script_kind_label(s.kind)), script_kind_color(s.kind));
    ImGui::SameLine();
    const FontRef nf = body_text();
    const bool selected = page.selected_script && *page.selected_script == i;
    name_next_item("script name");
    const Response name = allocate(text_size(nf, s.name), Sense::Click, ImGui::GetID("name"));
    paint_text(ImGui::GetWindowDrawList(), nf, name.rect.min,
               selected ? accent_color() : name.hovered ? col::kHovered : col::kLabel, s.name);
    if (name.clicked) page.selected_script = i;

    // Right end of the row: "✕", then the key left of it.
    const float cy = (top + name.rect.max.y) * 0.5f;
    RightToLeft group(right, cy, ImGui::GetStyle().ItemSpacing.x);
    const FontRef xf = font_of(Family::Proportional, 10.0f);
    const Rect xr = group.take(ImVec2(18.0f, 16.0f));
    name_next_item("delete script");
    const Response x = interact(xr, ImGui::GetID("delete"), Sense::Click);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(xr.min, xr.max, ImGui::GetColorU32(x.hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button));
    const ImVec2 xs = text_size(xf, "\xE2\x9C\x95");
    paint_text(dl, xf, ImVec2(xr.center().x - xs.x * 0.5f, xr.center().y - xs.y * 0.5f),
               x.hovered ? col::kHovered : col::kLabel, "\xE2\x9C\x95");
    if (x.hovered) ImGui::SetTooltip("Delete script");
    if (x.clicked) delete_index = i;
    if (s.key) {
        const FontRef kf = bold_font(9.5f);
        const Rect kr = group.take(text_size(kf, *s.key));
        paint_text(dl, kf, kr.min, col::kHint, *s.key);
    }
    // Every row one pitch high, whatever its items took, for the list's clipping.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(0.0f, row_h));
}

void scripts_card_body(ScriptsPage& page, const std::vector<Script>& scripts, std::optional<size_t>& delete_index,
                       std::optional<Script>& new_script, ImGuiID& list) {
    fix_width(available_width());
    const float right = cursor().x + available_width();
    const float row_h = std::max(badge_height("AUTO"), text_size(body_text(), "Ag").y);
    list = clipped_rows("scripts", scripts.size(), row_h + ImGui::GetStyle().ItemSpacing.y,
                        [&](size_t i) { script_row(page, scripts[i], i, right, row_h, delete_index); });
    two_tone_separator();
    label(hint("New"));
    static constexpr std::string_view kNew[] = {"+ Buy", "+ Toggle", "+ Hold", "+ Alias", "+ Chat"};
    Wrap wrap;
    for (size_t k = 0; k < std::size(kNew); ++k) {
        wrap.next(text_button_width(kNew[k], button_text()));
        if (text_button(kNew[k], button_text(), col::kLabel).clicked) new_script = new_script_of_kind(k);
    }
    ImGui::SetNextItemWidth(std::min(available_width(), 220.0f));
    if (begin_combo("##templates", "From template\xE2\x80\xA6")) {
        const std::vector<Script> templates = build_script_templates();
        for (size_t i = 0; i < templates.size(); ++i) {
            IdScope id(static_cast<int>(i));
            if (selectable_text(fmt::format("[{}] {}", script_kind_label(templates[i].kind), templates[i].name), false))
                new_script = templates[i];
        }
        ImGui::EndCombo();
    }
}

void toggle_editor(std::vector<std::string>& states) {
    label("States - each key press runs the next one, then wraps around");
    std::optional<size_t> remove;
    for (size_t i = 0; i < states.size(); ++i) {
        IdScope id(static_cast<int>(i));
        inline_text(fmt::format("{}.", i + 1), font_of(Family::Proportional, 10.0f), col::kHint);
        ImGui::SameLine();
        {
            ScopedFont mono(monospace_text());
            text_field("state", states[i], "", std::max(40.0f, available_width() - 30.0f));
        }
        ImGui::SameLine();
        if (text_button("\xE2\x9C\x95", font_of(Family::Proportional, 10.0f), col::kLabel).clicked) remove = i;
    }
    if (remove) states.erase(states.begin() + static_cast<std::ptrdiff_t>(*remove));
    if (text_button("+ state", button_text(), col::kLabel).clicked) states.emplace_back();
}

// What an alias's body cannot hold: it stands between double quotes on one line of quellmark.cfg.
constexpr std::u32string_view kUnsavableInAlias = U"\"\n";

// The alias body's field: refuses what quellmark.cfg cannot hold where it is typed, and says so.
void alias_body_field(ScriptsPage& page, std::string& body, bool other) {
    label("Commands (separate with ;)");
    {
        ScopedFont mono(monospace_text());
        const float h = 3.0f * ImGui::GetTextLineHeight() + 2.0f * ImGui::GetStyle().FramePadding.y;
        const FieldLimits limits{.refused = kUnsavableInAlias,
                                 .refused_now = &page.body_refused,
                                 .enter_leaves = true,
                                 .break_pasted_now = &page.body_break_pasted};
        text_field_multiline("body", body, "", ImVec2(available_width(), h), other, limits);
        // Enter ends the edit and leaves the focus on the field, as in the Binds tab's Command field.
        if (ImGui::IsItemDeactivated() && enter_pressed()) focus_item(ImGui::GetItemID(), true);
    }
    if (page.body_refused != 0)
        label(styled(refused_char_note(page.body_refused), 10.5f, col::kError));
    if (page.body_break_pasted) label(hint(std::string(kPastedBreakNote)));
}

// `other`: the editor shows another script than in the last frame.
void kind_editor(ScriptsPage& page, Script& s, bool other) {
    if (auto* buy = std::get_if<BuyScript>(&s.kind)) {
        show_buy_editor(buy->items);
    } else if (auto* toggle = std::get_if<ToggleScript>(&s.kind)) {
        toggle_editor(toggle->states);
    } else if (auto* hold = std::get_if<HoldScript>(&s.kind)) {
        ScopedFont mono(monospace_text());
        label("On press");
        text_field("press", hold->press, "", available_width());
        label("On release");
        text_field("release", hold->release, "", available_width());
    } else if (auto* alias = std::get_if<AliasScript>(&s.kind)) {
        alias_body_field(page, alias->body, other);
    } else if (auto* chat = std::get_if<ChatScript>(&s.kind)) {
        label("Message");
        text_field("message", chat->message, "", available_width());
        toggle_chip(chat->team, "Team chat only");
    }
}

void key_row(const Script& s, std::optional<KeyChoice>& choice) {
    inline_text("Key", body_text(), col::kLabel);
    ImGui::SameLine();
    const std::string preview = s.key ? *s.key : std::string(kNotBound);
    ImGui::SetNextItemWidth(140.0f);
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(FLT_MAX, 320.0f));
    if (begin_combo("##script_key", preview.c_str())) {
        if (selectable_text(kNotBound, !s.key)) choice = KeyChoice{};
        int n = 0;
        auto entries = [&](const std::vector<KeyCap>& caps) {
            for (const KeyCap& c : caps) {
                IdScope id(n++);
                if (selectable_text(c.key, s.key && *s.key == c.key)) choice = KeyChoice{std::string(c.key)};
            }
        };
        entries(build_keyboard_layout());
        entries(build_mouse_layout());
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    inline_text("(or pick the script on a key in Binds)", font_of(Family::Proportional, 10.0f), col::kHint);
}

void script_editor_body(ScriptsPage& page, const std::vector<Script>& scripts, Script& s, const Script& before,
                        bool other, std::optional<KeyChoice>& choice) {
    fix_width(available_width());
    inline_text("Name", body_text(), col::kLabel);
    ImGui::SameLine();
    text_field("name", s.name, "", 220.0f);
    ImGui::SameLine();
    badge(to_upper_unicode(script_kind_label(s.kind)), script_kind_color(s.kind));
    label(hint(fmt::format("alias: {}", script_alias_name(s))));
    two_tone_separator();
    kind_editor(page, s, other);
    two_tone_separator();
    key_row(s, choice);
    // The alias map follows this frame's edit of the name or the commands.
    if (s.name != before.name || s.kind != before.kind) page.scripts_changed();
    const std::string warning = multi_input_warning(page, s, scripts);
    if (!warning.empty()) label(styled(warning, font_of(Family::Proportional, 10.5f), col::kError));
}

// Each line of `text` as it fits `width`, ended with "…" when it had to be cut.
std::string fitted_lines(std::string_view text, FontRef f, float width) {
    std::string out;
    for (size_t start = 0;;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        out += fit_to_width(text.substr(start, end - start), f, width);
        if (end == text.size()) return out;
        out += '\n';
        start = end + 1;
    }
}

void toggle_note(const Script& s) {
    if (std::holds_alternative<ToggleScript>(s.kind))
        label(hint("CS2 removed `wait`, so scripts can't loop by themselves - a toggle is a cycle that advances one "
                   "step per key press."));
}

void generated_body(const Script& s) {
    fix_width(available_width());
    // A fresh copy every frame, read-only: it can be selected and copied, never changed.
    std::string whole = generated_script_text(s);
    ScopedFont mono(monospace_text());
    const int lines = static_cast<int>(std::count(whole.begin(), whole.end(), '\n')) + 1;
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const float h = static_cast<float>(std::max(lines, 3)) * ImGui::GetTextLineHeight() + 2.0f * pad.y;
    const float w = available_width();
    // The field always holds the whole lines, so that a click, a selection and a copy act on
    // the text shown. At rest a long line shows ending in "…", painted over the field's own
    // text (hidden): the characters before the "…" stand where the field has them, so the
    // click that starts a selection lands on the character under the pointer. In use, the
    // field shows its own text and scrolls to the caret.
    const ImGuiID id = ImGui::GetID("##generated");
    const bool in_use = ImGui::GetActiveID() == id;
    // Its text is new every frame and shows unscrolled at rest: what ImGui kept of its last use
    // (above all the sideways scroll) would place the next click on other characters.
    if (!in_use) forget_field_state(id);
    const std::string shown = in_use ? whole : fitted_lines(whole, monospace_text(), w - 2.0f * pad.x);
    const bool shortened = shown != whole;
    if (shortened) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
    ImGui::InputTextMultiline("##generated", whole.data(), whole.size() + 1, ImVec2(w, h), ImGuiInputTextFlags_ReadOnly);
    if (shortened) {
        ImGui::PopStyleColor();
        const bool hovered = ImGui::IsItemHovered();
        // The field's own window, which draws over this one.
        const ImVector<ImGuiWindow*>& children = ImGui::GetCurrentWindow()->DC.ChildWindows;
        if (!children.empty() && children.back()->ChildId == id) {
            ImGuiWindow* field = children.back();
            ImDrawList* dl = field->DrawList;
            dl->PushClipRect(field->InnerClipRect.Min, field->InnerClipRect.Max, false);
            dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(),
                        ImVec2(field->Pos.x + pad.x - field->Scroll.x, field->Pos.y + pad.y - field->Scroll.y),
                        ImGui::GetColorU32(ImGuiCol_Text), shown.data(), shown.data() + shown.size());
            dl->PopClipRect();
        }
        if (hovered) tooltip(whole);
    }
    toggle_note(s);
}

}  // namespace

ImU32 script_kind_color(const ScriptKind& kind) {
    switch (kind.index()) {
    case 0: return rgb(0x5fcd55);
    case 1: return rgb(0x5096ff);
    case 2: return rgb(0xf0a537);
    case 3: return accent_color();
    default: return rgb(0xc373e6);
    }
}

void show_buy_editor(std::vector<std::string>& items) {
    const FontRef small = font_of(Family::Proportional, 10.0f);
    inline_text("Buy order", body_text(), col::kLabel);
    ImGui::SameLine();
    uint64_t total = 0;
    for (const std::string& item : items)
        if (const WeaponInfo* w = find_weapon(item)) total += w->price;
    inline_text(fmt::format("${}", total), bold_font(13.0f), kBuyTotal);
    ImGui::SameLine();
    inline_text("max cost", small, col::kHint);

    // The chips are named by their place, the catalogue's buttons by their item: a chip that
    // comes or goes never hands a button's id (and the focus on it) to another item.
    std::optional<size_t> remove;
    std::vector<ImGuiID> chips;
    if (items.empty()) {
        label(hint("click items below to add them"));
    } else {
        IdScope scope("chips");
        Wrap wrap;
        for (size_t i = 0; i < items.size(); ++i) {
            const std::string text = buy_item_chip_text(i, items[i]);
            wrap.next(text_button_width(text, button_text()));
            const Response r = text_button(text, button_text(), col::kLabel);
            chips.push_back(r.id);
            if (r.clicked) remove = i;
        }
    }
    label(styled("Buying both the T and CT version (e.g. AK-47 + M4) makes one bind work on either side.", small,
                 col::kHint));

    const FontRef bf = font_of(Family::Proportional, 10.5f);
    const auto names = weapon_category_names();
    ImGuiID removed_item = 0;  // the catalogue's button of the chip removed
    for (size_t c = 0; c < names.size(); ++c) {
        label(styled(std::string(names[c]), bold_font(10.0f), col::kHint));
        Wrap wrap;
        for (const WeaponInfo& w : weapon_catalogue()) {
            if (w.category != c) continue;
            // Items are matched as find_weapon matches them: "AK47" is the AK-47.
            auto is_this = [&](const std::string& item) { return ascii_iequals(item, w.id); };
            const bool chosen = std::any_of(items.begin(), items.end(), is_this);
            const std::string text = fmt::format("{}  ${}", w.label, w.price);
            wrap.next(text_button_width(text, bf));
            IdScope id(w.id);
            const Response r = text_button(text, bf, chosen ? accent_color() : col::kLabel, with_alpha(side_color(w.side), 140));
            if (remove && *remove < items.size() && is_this(items[*remove])) removed_item = r.id;
            if (r.clicked) {
                if (chosen)
                    std::erase_if(items, is_this);
                else
                    items.emplace_back(w.id);
            }
        }
    }
    inline_text("\xE2\x96\xA0", small, side_color(1));
    ImGui::SameLine();
    inline_text("T only", small, col::kHint);
    ImGui::SameLine();
    inline_text("\xE2\x96\xA0", small, side_color(2));
    ImGui::SameLine();
    inline_text("CT only", small, col::kHint);
    ImGui::SameLine();
    inline_text("\xC2\xB7 prices are approximate", small, col::kHint);

    if (remove && *remove < items.size()) {
        const size_t i = *remove;
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        // The chip after it takes its place (and id); else the focus goes to the chip before
        // it, or to the item's own button when no chip is left.
        if (ImGui::GetFocusID() == chips[i] && i + 1 == chips.size()) {
            if (i > 0)
                focus_item(chips[i - 1]);
            else if (removed_item != 0)
                focus_item(removed_item);
        }
    }
}

void show_scripts_card(ScriptsPage& page, const ScriptsNeeds& needs) {
    std::vector<Script>& scripts = needs.cs2.scripts;
    std::optional<size_t> delete_index;
    std::optional<Script> new_script;
    ImGuiID list = 0;
    titled_card("Scripts", [&] { scripts_card_body(page, scripts, delete_index, new_script, list); });
    if (new_script || delete_index) page.scripts_changed();
    apply_scripts_card_requests(scripts, needs.binds, page.selected_script, std::move(new_script),
                                delete_index);
    // The next row itself, never its "✕": a second Enter selects instead of deleting again.
    if (delete_index) focus_row(list, *delete_index);
}

void show_install_button(const ScriptsNeeds& needs, PageContext& ctx) {
    bool install = false;
    titled_card("Install", [&] {
        fix_width(available_width());
        label(hint("Toggle / hold / alias scripts live in quellmark.cfg, run from autoexec.cfg. Buy and chat scripts "
                   "work straight from your binds."));
        install = wide_button("Write quellmark.cfg").clicked;
        label(hint("Steam \xE2\x86\x92 CS2 \xE2\x86\x92 Properties \xE2\x86\x92 Launch options:"));
        label(styled("+exec autoexec", font_of(Family::Monospace, 11.0f), accent_color()));
        label(hint("Reload while playing with console:  exec quellmark"));
    });
    if (install) ctx.toast_result(install_program_cfg(ctx.steam_dir(), program_cfg_text(needs.cs2)));
}

void show_script_card(ScriptsPage& page, const ScriptsNeeds& needs) {
    std::vector<Script>& scripts = needs.cs2.scripts;
    clamp_script_selection(page.selected_script, scripts.size());
    if (!page.selected_script) {
        titled_card("Script", [] {
            fix_width(available_width());
            label(hint("Create a script on the left."));
        });
        return;
    }
    const size_t index = *page.selected_script;
    const Script before = scripts[index];
    // Another script: its fields start afresh.
    const bool other = page.editor_showed != index;
    page.editor_showed = index;
    if (other) {
        page.body_refused = 0;
        page.body_break_pasted = false;
    }
    std::optional<KeyChoice> choice;
    titled_card("Script", [&] { script_editor_body(page, scripts, scripts[index], before, other, choice); });
    titled_card("Generated", [&] { generated_body(scripts[index]); });
    apply_script_key_handling(scripts, index, before, needs.binds, choice);
}

void show_scripts_tab(ScriptsPage& page, const ScriptsNeeds& needs, PageContext& ctx) {
    clamp_script_selection(page.selected_script, needs.cs2.scripts.size());
    two_columns(
        0.34f,
        [&] {
            show_scripts_card(page, needs);
            show_install_button(needs, ctx);
        },
        [&] { show_script_card(page, needs); });
}

}  // namespace qm
