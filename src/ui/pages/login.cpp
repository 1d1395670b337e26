/*
 * Draws the sign-in screen and applies the results of the sign-in jobs. show_login_window paints
 * the title and byline straight onto the draw list, then lays out a 360 px card centred on the
 * area. The card's body only records the submit and offline requests in Flags, and those requests
 * are carried out after everything has been drawn. The server row sits at a fixed foot below the
 * card. poll_login_jobs runs separately, turning every finished job's reports into toasts and
 * passing any end-of-session notice to needs.end_session.
 */
#include "ui/pages/login.hpp"

#include <imgui_internal.h>

#include "ui/color.hpp"
#include "ui/focus.hpp"
#include "ui/fonts.hpp"
#include "ui/text_field.hpp"
#include "ui/system_words.hpp"
#include "ui/widgets.hpp"

namespace qm {

using namespace ui;

// Loops until take_result yields nothing, so several jobs that finish in the same frame are all
// applied.
void poll_login_jobs(LoginPage& page, const LoginNeeds& needs, PageContext& ctx) {
    while (std::optional<LoginOutcome> o = page.take_result(needs.login_state)) {
        for (Result<std::string>& r : o->reports) ctx.toast_result(std::move(r));
        if (o->end_session) needs.end_session(std::move(o->end_session));
    }
}

namespace {

constexpr ImU32 kNoticeRed = rgb(Rgb{230, 80, 80});
constexpr ImU32 kDimHost = rgb(0x787878);

// Painted text of its own font as one item; true when clicked.
bool text_item(std::string_view text, FontRef f, ImU32 color, bool clickable) {
    // Only clickable text is named and hand-cursored; plain text reports false even if its
    // allocation registers a click.
    if (clickable) name_next_item(text);
    Response r = allocate(text_size(f, text), clickable ? Sense::Click : Sense::Hover);
    if (clickable && r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    paint_text(ImGui::GetWindowDrawList(), f, r.rect.min, color, text);
    return clickable && r.clicked;
}

void caption(std::string_view text) { text_item(text, font_of(Family::Proportional, 10.5f), col::kLabel, false); }

// Requests collected while the form is drawn and acted on only at the end of show_login_window, so
// the page's state does not change halfway through layout.
struct Flags {
    bool submit = false;
    bool offline = false;
};

void login_mode_switch(LoginPage& p) {
    FontRef f = bold_font(11.0f);
    const ImU32 accent = accent_color();
    // The active mode's label is shown in the accent colour and the other in the hint colour;
    // clicking either one switches the mode.
    if (text_item("Sign in", f, p.register_mode() ? col::kHint : accent, true)) p.set_register_mode(false);
    ImGui::SameLine(0.0f, 14.0f);
    if (text_item("Create account", f, p.register_mode() ? accent : col::kHint, true)) p.set_register_mode(true);
}

void login_form_body(LoginPage& p, Flags& flags) {
    const float w = available_width();
    login_mode_switch(p);
    two_tone_separator();

    caption("Username");
    // Focuses the username field on the first frame the form is drawn. focus_given is kept in the
    // page, so later frames leave the focus where the user put it.
    if (!p.focus_given) {
        ImGui::SetKeyboardFocusHere();
        p.focus_given = true;
    }
    text_field("username", p.username, "", w, {.max_chars = 24});

    caption("Password");
    text_field("password", p.password, "", w, {.masked = true});
    // Enter submits when it closes the password field, but only when signing in; in register mode
    // the confirm field's line below replaces this value, so only its Enter counts there.
    bool enter = !p.register_mode() && ImGui::IsItemDeactivated() && enter_pressed();

    if (p.register_mode()) {
        caption("Confirm password");
        text_field("confirm", p.confirm, "", w, {.masked = true});
        enter = ImGui::IsItemDeactivated() && enter_pressed();
        text_item("3-24 characters: letters, numbers, _ . -  \xC2\xB7  password 8+ characters",
                  font_of(Family::Proportional, 10.0f), col::kHint, false);
    }

    add_space(2.0f);
    toggle_chip(p.remember, "Remember me on this PC");
    add_space(4.0f);

    const char* label = p.busy() ? "Please wait\xE2\x80\xA6" : p.register_mode() ? "CREATE ACCOUNT" : "SIGN IN";
    Response r = flat_button(label, std::min(available_width(), 260.0f));
    // While a request is busy, clicks and Enter are ignored and no second submit can start.
    if (p.busy()) {
        // Faded and inert while the request runs.
        ImGui::GetWindowDrawList()->AddRectFilled(r.rect.min, r.rect.max, IM_COL32(23, 23, 23, 150));
    } else if (r.clicked || enter) {
        flags.submit = true;
    }

    if (p.notice()) ui::label(StyledText{*p.notice(), font_of(Family::Proportional, 10.5f), kNoticeRed});
    // The offline link appears only when the server could not be reached.
    if (p.unreachable())
        if (text_item("Continue offline (cloud features disabled)", font_of(Family::Proportional, 10.5f),
                      accent_color(), true))
            flags.offline = true;
}

void server_row(LoginPage& p, std::string& api_url) {
    FontRef f = font_of(Family::Proportional, 10.0f);
    text_item("Server:", f, col::kHint, false);
    ImGui::SameLine(0.0f, 6.0f);
    // Until the host text is clicked, the row shows the host read-only; the click switches it into
    // an editable field.
    if (!p.server_edit) {
        // Shown as stored, untrimmed.
        std::string host = api_host(api_url);
        if (text_item(host, f, kDimHost, true)) {
            p.server_edit = true;
            // Into the field it opens (drawn from the next frame on), so typed keys go there.
            focus_item(text_field_id("api_url"));
        }
        return;
    }
    // Escape leaves the field with the address it held when it was entered, as a dialog's field
    // does: the typed text goes. The focus handling takes that Escape before ImGui could revert.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiID field = text_field_id("api_url");
    // While the field is not active, the address is snapshotted each frame. The snapshot therefore
    // holds the value from the moment editing began. On the frame the field stops being active
    // after an Escape, the snapshot is restored instead.
    if (g.ActiveId != field) {
        if (g.ActiveIdPreviousFrame == field && focus_took_escape())
            api_url = p.address_before_edit;
        else
            p.address_before_edit = api_url;
    }
    text_field("api_url", api_url, "", 250.0f);
    ImGui::SameLine();
    // Replaces the address outright, whatever is in the field.
    if (ImGui::Button("Default")) api_url = std::string(kDefaultApiUrl);
}

}  // namespace

void show_login_window(LoginPage& p, const LoginNeeds& needs, const Rect& area) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    paint_hatched(dl, area);
    const float cx = area.center().x;
    const float top = area.min.y;

    // The product name in two colour runs.
    FontRef title = bold_font(30.0f);
    const std::string_view first = "Quell", rest = "mark";
    const float w1 = text_size(title, first).x, w2 = text_size(title, rest).x;
    // Centres both runs together: x0 is half their combined width left of the centre.
    const float x0 = cx - (w1 + w2) * 0.5f;
    paint_text(dl, title, ImVec2(x0, top + 70.0f), rgb(0xf0f0f0), first);
    paint_text(dl, title, ImVec2(x0 + w1, top + 70.0f), accent_color(), rest);
    FontRef by = bold_font(10.0f);
    const ImVec2 bs = text_size(by, "by Harrowfen");
    paint_text(dl, by, ImVec2(cx - bs.x * 0.5f, top + 116.0f - bs.y * 0.5f), col::kHint, "by Harrowfen");

    Flags flags;
    // 180 px is half the card area's 360 px width, which centres the card.
    ImGui::SetCursorScreenPos(ImVec2(cx - 180.0f, top + 150.0f));
    {
        IdScope scope("login");
        Area area(360.0f);
        titled_card(p.register_mode() ? "Create account" : "Sign in", [&] {
            fix_width(available_width());
            login_form_body(p, flags);
        });
        // At the foot of the form area, not right under the card: the notice and the offline
        // link that a failed sign-in adds to the card do not move it.
        const float row_top = top + 490.0f - ImGui::GetFrameHeight();
        // The cursor only moves down: when the card already reaches past the fixed row, the row
        // follows the card.
        if (cursor().y < row_top) ImGui::SetCursorScreenPos(ImVec2(cursor().x, row_top));
        server_row(p, needs.api_url);
    }

    FontRef foot = font_of(Family::Proportional, 9.5f);
    const ImVec2 fs = text_size(foot, words::kLoginKept);
    paint_text(dl, foot, ImVec2(cx - fs.x * 0.5f, area.max.y - 14.0f - fs.y * 0.5f), col::kHint, words::kLoginKept);

    // Acted on after all drawing, from the flags the form set this frame.
    if (flags.submit) p.submit(needs.online_link());
    if (flags.offline) LoginPage::continue_offline(needs.login_state);
}

}  // namespace qm
