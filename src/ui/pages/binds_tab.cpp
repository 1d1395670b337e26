#include "ui/pages/binds_tab.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>

#include "binds/binds_editor.hpp"
#include "core/text.hpp"
#include "scripts/script_cfg.hpp"
#include "scripts/script_keys.hpp"
#include "settings/program_cfg.hpp"
#include "steam/game_files.hpp"
#include "steam/vdf.hpp"
#include "ui/focus.hpp"
#include "ui/fonts.hpp"
#include "ui/pages/key_grid.hpp"
#include "ui/tabs.hpp"
#include "ui/text_field.hpp"
#include "ui/widgets.hpp"

namespace qm {

using namespace ui;

namespace {

constexpr ImU32 kCommandText = rgb(0xafafaf);
constexpr float kLegendLine = 22.0f;

constexpr std::array<BindCategory, 8> kCategories = {
    BindCategory::Movement, BindCategory::Combat,    BindCategory::Weapons,  BindCategory::Buy,
    BindCategory::Comms,    BindCategory::Interface, BindCategory::Practice, BindCategory::Script,
};

// Text for ImGui's own pop-ups, which size themselves to it.
void popup_text(std::string_view text, FontRef f, ImU32 color) {
    ScopedFont font(f);
    ImGui::SetWindowFontScale(window_font_scale(f));
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::SetWindowFontScale(1.0f);
}

// Items laid out left to right that wrap at the right edge, all on lines of one height.
class FlowRow {
public:
    FlowRow(float left, float top, float right, float spacing)
        : left_(left), right_(right), x_(left), y_(top), spacing_(spacing) {}
    // The rectangle for the next item of this size; `gap` is its distance to the previous one.
    Rect place(ImVec2 size, float gap) {
        float x = x_ == left_ ? left_ : x_ + gap;
        if (x_ != left_ && x + size.x > right_) {
            y_ += kLegendLine + spacing_;
            x = left_;
        }
        x_ = x + size.x;
        const float cy = y_ + kLegendLine * 0.5f;
        return Rect{ImVec2(x, cy - size.y * 0.5f), ImVec2(x + size.x, cy + size.y * 0.5f)};
    }
    // A group that ends at the right edge: on this line when it fits, else on the next.
    float place_right(float width, float gap) {
        if (x_ != left_ && x_ + gap + width > right_) {
            y_ += kLegendLine + spacing_;
            x_ = left_;
        }
        x_ = right_;
        return y_ + kLegendLine * 0.5f;
    }
    float bottom() const { return y_ + kLegendLine; }

private:
    float left_, right_, x_, y_, spacing_;
};

// The legend under the picture, with "Detect key" and the search field at its right end.
void legend_row(BindsEditor& b) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const ImVec2 start = cursor();
    FlowRow row(start.x, start.y, start.x + available_width(), ImGui::GetStyle().ItemSpacing.y);
    const FontRef small = font_of(Family::Proportional, 10.0f);
    for (BindCategory c : kCategories) {
        const Rect sq = row.place(ImVec2(9.0f, 9.0f), spacing + 4.0f);
        dl->AddRectFilled(sq.min, sq.max, category_color(c));
        const std::string_view name = bind_category_name(c);
        const Rect t = row.place(text_size(small, name), spacing);
        paint_text(dl, small, t.min, col::kHint, name);
    }
    const FontRef bang_font = bold_font(10.0f);
    const Rect bang = row.place(text_size(bang_font, "!"), spacing + 4.0f);
    paint_text(dl, bang_font, bang.min, col::kError, "!");
    const std::string_view note = "ignored multi-input bind";
    const Rect nt = row.place(text_size(small, note), spacing);
    paint_text(dl, small, nt.min, col::kHint, note);

    const float cy = row.place_right(110.0f + spacing + 140.0f, spacing * 2.0f);
    RightToLeft group(start.x + available_width(), cy, spacing);
    const Rect button = group.take(ImVec2(110.0f, 22.0f));
    const Rect search = group.take(ImVec2(140.0f, ImGui::GetFrameHeight()));

    ImGui::SetCursorScreenPos(search.min);
    text_field("search", b.search, "search binds", 140.0f);
    ImGui::SetCursorScreenPos(button.min);
    if (flat_button(b.detect_key ? "Press any key\xE2\x80\xA6" : "Detect key", 110.0f).clicked) b.detect_key = !b.detect_key;

    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(available_width(), row.bottom() - start.y));
}

std::optional<std::string> keyboard_card_body(BindsEditor& b, const AliasMap& aliases,
                                              std::span<const std::string> alias_names, bool detected) {
    fix_width(available_width());
    if (b.error()) label(styled(*b.error(), 10.5f, col::kError));
    // The legend row under the picture is drawn first: its search field and "Detect key" come
    // before the picture on Tab's way, so that Tab from the picture goes on to the Key card.
    const ImVec2 top = cursor();
    ImGui::SetCursorScreenPos(
        ImVec2(top.x, top.y + key_grid_height(available_width()) + ImGui::GetStyle().ItemSpacing.y + 4.0f));
    legend_row(b);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 end = window->DC.CursorPos, end_max = window->DC.CursorMaxPos;
    ImGui::SetCursorScreenPos(top);
    const std::string_view search = trim(b.search);
    std::optional<std::string> clicked =
        draw_key_grid(KeyGridInput{b.current, search, aliases, alias_names, b.selected_key, detected});
    // On below the legend, as if drawn in order.
    window->DC.CursorPos = end;
    window->DC.CursorMaxPos = ImMax(window->DC.CursorMaxPos, end_max);
    return clicked;
}

// The Key card's requests of one frame.
struct KeyEdit {
    std::optional<size_t> script;
    std::optional<std::string> command;
};

void key_card_header(const BindsEditor& b, const std::string& key, std::span<const std::string> alias_names) {
    const FontRef kf = bold_font(16.0f);
    const Rect name = inline_text(key, kf, accent_color());
    const float cy = name.center().y;
    auto next_badge = [&](std::string_view text, ImU32 color) {
        ImGui::SameLine();
        const float h = badge_height(text);
        ImGui::SetCursorScreenPos(ImVec2(cursor().x, cy - h * 0.5f));
        badge(text, color);
    };
    if (auto cat = bind_category(b.edit_text, alias_names))
        next_badge(to_upper_unicode(bind_category_name(*cat)), category_color(*cat));
    if (saved_command(b, key) != trim(b.edit_text)) next_badge("MODIFIED", accent_color());
    ImGui::SetCursorScreenPos(ImVec2(name.min.x, std::max(name.max.y, cursor().y)));
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

void insert_command_combo(const BindsEditor& b, KeyEdit& edit) {
    ImGui::SetNextItemWidth(170.0f);
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(FLT_MAX, 360.0f));
    if (!begin_combo("##insert_cmd", "Insert command\xE2\x80\xA6")) return;
    std::optional<BindCategory> previous;
    for (size_t i = 0; i < kBindActions.size(); ++i) {
        const BindAction& a = kBindActions[i];
        if (a.category != previous) {
            popup_text(bind_category_name(a.category), bold_font(10.0f), category_color(a.category));
            previous = a.category;
        }
        IdScope id(static_cast<int>(i));
        if (selectable_text(fmt::format("{}  \xC2\xB7  {}", a.command, a.label), false))
            edit.command = insert_command_text(b.edit_text, a.command, b.append);
    }
    ImGui::EndCombo();
}

void bind_script_combo(const std::vector<Script>& scripts, KeyEdit& edit) {
    ImGui::SetNextItemWidth(150.0f);
    if (!begin_combo("##insert_script", "Bind script\xE2\x80\xA6")) return;
    for (size_t i = 0; i < scripts.size(); ++i) {
        IdScope id(static_cast<int>(i));
        // The name is user text: shown as text, never as a label or format.
        if (selectable_text(fmt::format("[{}] {}", script_kind_label(scripts[i].kind), scripts[i].name), false))
            edit.script = i;
    }
    ImGui::EndCombo();
}

void key_card_body(BindsEditor& b, const std::vector<Script>& scripts, const std::string& key, bool reloaded,
                   const AliasMap& aliases, std::span<const std::string> alias_names, KeyEdit& edit) {
    fix_width(available_width());
    key_card_header(b, key, alias_names);
    label("Command");

    const float rows = 2.0f * ImGui::GetTextLineHeight() + 2.0f * ImGui::GetStyle().FramePadding.y;
    // What the game's files cannot hold never gets into the command: refused as it is typed,
    // and Enter ends the edit (the command is applied as typed) instead of breaking the line.
    FieldLimits limits{.refused = game_text_refused_chars(), .refused_now = &b.refused, .enter_leaves = true};
    limits.break_pasted_now = &b.break_pasted;
    if (text_field_multiline("command", b.edit_text, "e.g.  buy ak47; buy vesthelm", ImVec2(available_width(), rows),
                             reloaded, limits))
        edit.command = b.edit_text;
    // The focus stays on the field, as after Escape: Enter again edits the command anew,
    // where moving on would let the next Enters open "Insert command…" and pick its first entry.
    if (ImGui::IsItemDeactivated() && enter_pressed()) focus_item(ImGui::GetItemID(), true);
    if (b.refused != 0)
        label(styled(refused_char_note(b.refused), 10.5f, col::kError));
    if (b.break_pasted) label(hint(std::string(kPastedBreakNote)));

    const InputActionSet actions = bind_input_actions(b.edit_text, aliases);
    if (actions.size() >= 2)
        label(styled(fmt::format("\xE2\x9A\xA0 Combines {} - CS2 ignores binds with more than one movement/attack "
                                 "action (19 Aug 2024 update).",
                                 join_input_actions(actions)),
                     10.5f, col::kError));
    if (uses_program_script(b.edit_text))
        label(hint("Uses a Quellmark script - it needs quellmark.cfg (written on save)."));
    add_space(4.0f);

    insert_command_combo(b, edit);
    ImGui::SameLine();
    bind_script_combo(scripts, edit);
    ImGui::SameLine();
    // The chip is shorter than the combo boxes: centre it on their line.
    ImGui::SetCursorScreenPos(ImVec2(cursor().x, cursor().y + (ImGui::GetFrameHeight() - 14.0f) * 0.5f));
    toggle_chip(b.append, "append");

    if (flat_button("Unbind", 90.0f).clicked) edit.command = std::string();
    ImGui::SameLine();
    if (flat_button("Revert key", 90.0f).clicked) edit.command = saved_command(b, key);
}

}  // namespace

ImGuiID show_key_card(BindsEditor& b, const BindsNeeds& needs) {
    const AliasMap& aliases = needs.aliases;
    std::span<const std::string> alias_names = needs.alias_names;
    // The Command field's id, known before the field is first drawn.
    ImGuiID command = 0;
    if (!b.selected_key) {
        titled_card("Key", [&] {
            command = text_field_id("command");
            fix_width(available_width());
            label(hint("Click a key (or use Detect key) to edit its bind."));
        });
        return command;
    }
    const std::string key = *b.selected_key;
    // Another key (or a reload): typing that was under way, and its caret, belonged to the old text.
    const bool reloaded = b.edit_key() != b.selected_key;
    if (reloaded) b.refused = 0;
    if (reloaded) b.break_pasted = false;
    b.sync_edit_text();
    std::vector<Script>& scripts = needs.cs2.scripts;
    KeyEdit edit;
    titled_card("Key", [&] {
        command = text_field_id("command");
        key_card_body(b, scripts, key, reloaded, aliases, alias_names, edit);
    });

    if (edit.script && *edit.script < scripts.size()) edit.command = bind_script_to_key(scripts, *edit.script, key);
    if (edit.command) apply_key_command(b, scripts, key, *edit.command);
    return command;
}

void show_binds_file_card(BindsEditor& b, const BindsNeeds& needs, PageContext& ctx) {
    const size_t changes = b.changes();
    bool save = false, revert = false, reload = false, copy = false;
    titled_card("Binds file", [&] {
        fix_width(available_width());
        label(hint(fmt::format("Account: {}", ctx.account_label(ctx.selected_account()))));
        if (changes > 0)
            label(changes == 1 ? std::string("1 unsaved change") : fmt::format("{} unsaved changes", changes), accent_color());
        else
            label(hint("No unsaved changes"));
        save = flat_button(ctx.account_write_running(kSaveBindsControl) ? "Saving\xE2\x80\xA6" : "Save to account", 140.0f)
                   .clicked;
        ImGui::SameLine();
        revert = flat_button("Revert all", 90.0f).clicked;
        reload = flat_button("Reload", 90.0f).clicked;
        ImGui::SameLine();
        copy = flat_button("Copy as bind commands", 140.0f).clicked;
        if (ctx.cs2_running()) label(styled("CS2 is running - close it before saving.", 10.0f, col::kError));
    });

    if (save) {
        BindsSaveQuestion q = binds_save_question(changes, ctx.account_label(ctx.selected_account()));
        ctx.ask_confirm(q.title, std::move(q.message), q.button,
                        [&b, &cs2 = needs.cs2](PageContext& c) { save_binds(b, cs2, c); });
    }
    if (revert) b.revert_all();
    if (reload) b.load(ctx.steam_dir(), ctx.selected_account());
    if (copy) {
        const std::string text = binds_as_commands(b.current);
        ImGui::SetClipboardText(text.c_str());
        ctx.toast_ok("All binds copied as console commands.");
    }
}

namespace {

// The width of the widest key in the list, measured again only when the keys or the font
// changed (a probe's width stands for the font's metrics, which a new scale changes).
float widest_key(const BindsEditor& b, FontRef f) {
    struct Measured {
        uint64_t stamp = 0;
        FontRef font;
        float probe = -1.0f;
        float width = 0.0f;
    };
    static Measured m;
    const float probe = text_size(f, "Wg0").x;
    if (m.stamp != b.current.stamp() || m.font.font != f.font || m.font.size != f.size || m.probe != probe) {
        m = Measured{b.current.stamp(), f, probe, 0.0f};
        for (const std::string& key : b.bound_keys()) m.width = std::max(m.width, text_size(f, key).x);
    }
    return m.width;
}

}  // namespace

void show_all_binds_card(BindsEditor& b, ImGuiID command_field) {
    titled_card("All binds", [&] {
        fix_width(available_width());
        const FontRef kf = bold_font(10.0f), cf = font_of(Family::Proportional, 10.5f);
        const std::vector<std::string>& bound = b.bound_keys();
        const float key_w = widest_key(b, kf);
        const size_t rows = bound.size();
        if (rows == 0) return;
        const float row_h = std::max(text_size(kf, "Ag").y, text_size(cf, "Ag").y);
        const float content_h = static_cast<float>(rows) * (row_h + 3.0f) - 3.0f;
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
        ImGui::BeginChild("all_binds", ImVec2(available_width(), std::min(content_h, 215.0f)), false,
                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NavFlattened);
        ImGui::PopStyleVar();
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10.0f, 3.0f));
        ImDrawList* dl = ImGui::GetWindowDrawList();
        // Keys come from the file: the row number is the id, never the text.
        clipped_rows("binds_grid", rows, row_h + 3.0f, [&](size_t i) {
            const std::string& key = bound[i];
            const std::string& command = b.current.get().find(key)->second;
            name_next_item("bind row");
            const Response r = allocate(ImVec2(key_w, row_h), Sense::Click, ImGui::GetID("row"));
            const bool selected = b.selected_key && *b.selected_key == key;
            paint_text(dl, kf, r.rect.min, selected ? accent_color() : col::kLabel, key);
            paint_text(dl, cf, ImVec2(r.rect.max.x + 10.0f, r.rect.min.y), kCommandText, command);
            if (r.clicked) b.selected_key = key;
            // The key chosen here is edited further on: Tab goes to its Command field, as
            // from a key's cap.
            if (r.clicked && command_field != 0) focus_tab_goes(r.id, command_field);
        });
        ImGui::PopStyleVar();
        ImGui::EndChild();
    });
}

void show_binds_tab(BindsEditor& b, const BindsNeeds& needs, PageContext& ctx) {
    const AliasMap& aliases = needs.aliases;
    const std::vector<std::string>& alias_names = needs.alias_names;

    bool detected = false;
    if (b.detect_key) {
        if (auto k = capture_bind_input()) {
            b.selected_key = std::string(*k);
            b.detect_key = false;
            detected = true;
        }
    }
    std::optional<std::string> clicked =
        titled_card("Keyboard", [&] { return keyboard_card_body(b, aliases, alias_names, detected); });
    if (clicked) {
        b.selected_key = std::move(*clicked);
        b.detect_key = false;
    }
    ImGuiID command_field = 0;
    two_columns(
        0.56f, [&] { command_field = show_key_card(b, needs); },
        [&] {
            show_binds_file_card(b, needs, ctx);
            show_all_binds_card(b, command_field);
        });
}

void save_binds(BindsEditor& page, const Cs2Settings& cs2, PageContext& ctx) {
    BindsSaveEnv env{ctx.account_write_seams(), ctx.steam_dir(), ctx.selected_account()};
    ctx.start_account_write(env.account, std::string(kSaveBindsControl),
                            [editor = page, program_cfg = needed_program_cfg(cs2), env,
                             &page]() mutable -> PageContext::PageAction {
        const KeyBindings before = editor.saved();
        Result<std::string> r = save_binds_to_account(editor, program_cfg, env);
        const bool written = editor.saved() != before;
        return [r = std::move(r), written, saved = KeyBindings(editor.saved()), account = env.account,
                &page](PageContext& c) {
            // What was written is the account's file now, unless the editor moved to another account.
            if (written && c.selected_account() == account) page.mark_saved(saved);
            c.toast_result(r);
        };
    });
}

}  // namespace qm
