#include "ui/pages/login.hpp"

#include <fmt/format.h>
#include <imgui_internal.h>

#include "core/text.hpp"
#include "ui/color.hpp"
#include "ui/fonts.hpp"
#include "ui/reports.hpp"
#include "ui/text_field.hpp"
#include "ui/widgets.hpp"

namespace qm {

using namespace ui;

ApiClient api_client(const App& app) {
    std::optional<std::string> token;
    if (app.login_state.signed_in()) token = app.login_state.session->token;
    return new_api_client(app.config.online.api_url, std::move(token), app.seams.http_client);
}

void restore_saved_login(App& app) {
    std::optional<Session> s = load_session();
    if (!s) return;
    app.login_state = LoginState{LoginState::Kind::SignedIn, std::move(s)};
    session_check_job(app.login.sender, app.repaint, api_client(app));
}

void end_session(App& app, std::optional<std::string> notice) {
    delete_session();
    app.login_state = LoginState{};
    LoginPage& p = app.login;
    p.password.clear();
    p.confirm.clear();
    p.notice = std::move(notice);
    p.focus_given = false;
    // A new channel: results of cloud jobs still running are dropped.
    app.cloud = CloudPage();
}

void sign_out(App& app) {
    logout_job(app.login.sender, app.repaint, api_client(app));
    end_session(app, std::nullopt);
}

void poll_login_jobs(App& app) {
    LoginPage& p = app.login;
    while (std::optional<LoginMsg> m = p.receiver.try_recv()) {
        switch (m->kind) {
        case LoginMsg::Kind::Login: {
            if (!m->login) break;
            if (auto* e = std::get_if<ApiError>(&*m->login)) {
                p.busy = false;
                p.unreachable = e->kind == ApiError::Kind::Unreachable;
                p.notice = e->display();
                break;
            }
            Session s = std::get<Session>(std::move(*m->login));
            p.busy = false;
            p.notice.reset();
            p.password.clear();
            p.confirm.clear();
            if (p.remember) {
                if (Status st = save_session(s); !st)
                    toast_error(app, fmt::format("Couldn't remember the login: {}", st.error().display()));
            } else {
                // An older saved login must not come back at the next start.
                delete_session();
            }
            std::string welcome = fmt::format("Welcome, {}!", s.user.username);
            app.login_state = LoginState{LoginState::Kind::SignedIn, std::move(s)};
            toast_ok(app, std::move(welcome));
            break;
        }
        case LoginMsg::Kind::SessionCheck:
            if (m->check) {
                // A rejection ends only the session it was asked about, not one signed in since.
                const bool same = app.login_state.signed_in() && app.login_state.session->token == m->checked_token;
                if (auto* e = std::get_if<ApiError>(&*m->check); e && e->is_session_rejected() && same)
                    end_session(app, std::string(kSavedLoginExpired));
            }
            break;
        case LoginMsg::Kind::LoggedOut:
            break;
        }
    }
}

bool submit_login(App& app) {
    LoginPage& p = app.login;
    if (p.busy) return false;
    if (auto refused = check_login_form(p.username, p.password, p.confirm, p.register_mode)) {
        p.notice = std::move(*refused);
        return false;
    }
    p.busy = true;
    p.notice.reset();
    ApiClient client = new_api_client(app.config.online.api_url, std::nullopt, app.seams.http_client);
    login_job(p.sender, app.repaint, std::move(client), std::string(trim(p.username)), p.password,
              p.register_mode, p.remember);
    return true;
}

namespace {

constexpr ImU32 kNoticeRed = rgb(Rgb{230, 80, 80});
constexpr ImU32 kDimHost = rgb(0x787878);

// Painted text of its own font as one item; true when clicked.
bool text_item(std::string_view text, FontRef f, ImU32 color, bool clickable) {
    if (clickable) name_next_item(text);
    Response r = allocate(text_size(f, text), clickable ? Sense::Click : Sense::Hover);
    if (clickable && r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    paint_text(ImGui::GetWindowDrawList(), f, r.rect.min, color, text);
    return clickable && r.clicked;
}

void caption(std::string_view text) { text_item(text, font_of(Family::Proportional, 10.5f), col::kLabel, false); }

struct Flags {
    bool submit = false;
    bool offline = false;
};

void login_mode_switch(LoginPage& p) {
    FontRef f = bold_font(11.0f);
    const ImU32 accent = accent_color();
    if (text_item("Sign in", f, p.register_mode ? col::kHint : accent, true) && p.register_mode) {
        p.register_mode = false;
        p.notice.reset();
    }
    ImGui::SameLine(0.0f, 14.0f);
    if (text_item("Create account", f, p.register_mode ? accent : col::kHint, true) && !p.register_mode) {
        p.register_mode = true;
        p.notice.reset();
    }
}

void login_form_body(LoginPage& p, Flags& flags) {
    const float w = available_width();
    login_mode_switch(p);
    two_tone_separator();

    caption("Username");
    if (!p.focus_given) {
        ImGui::SetKeyboardFocusHere();
        p.focus_given = true;
    }
    text_field("username", p.username, "", w, {.max_chars = 24});

    caption("Password");
    text_field("password", p.password, "", w, {.masked = true});
    bool enter = !p.register_mode && ImGui::IsItemDeactivated() && enter_pressed();

    if (p.register_mode) {
        caption("Confirm password");
        text_field("confirm", p.confirm, "", w, {.masked = true});
        enter = ImGui::IsItemDeactivated() && enter_pressed();
        text_item("3-24 characters: letters, numbers, _ . -  \xC2\xB7  password 8+ characters",
                  font_of(Family::Proportional, 10.0f), col::kHint, false);
    }

    add_space(2.0f);
    toggle_chip(p.remember, "Remember me on this PC");
    add_space(4.0f);

    const char* label = p.busy ? "Please wait\xE2\x80\xA6" : p.register_mode ? "CREATE ACCOUNT" : "SIGN IN";
    Response r = flat_button(label, std::min(available_width(), 260.0f));
    if (p.busy) {
        // Faded and inert while the request runs.
        ImGui::GetWindowDrawList()->AddRectFilled(r.rect.min, r.rect.max, IM_COL32(23, 23, 23, 150));
    } else if (r.clicked || enter) {
        flags.submit = true;
    }

    if (p.notice) ui::label(StyledText{*p.notice, font_of(Family::Proportional, 10.5f), kNoticeRed});
    if (p.unreachable)
        if (text_item("Continue offline (cloud features disabled)", font_of(Family::Proportional, 10.5f),
                      accent_color(), true))
            flags.offline = true;
}

void server_row(App& app) {
    LoginPage& p = app.login;
    FontRef f = font_of(Family::Proportional, 10.0f);
    text_item("Server:", f, col::kHint, false);
    ImGui::SameLine(0.0f, 6.0f);
    if (!p.server_edit) {
        // Shown as stored, untrimmed.
        std::string host = api_host(app.config.online.api_url);
        if (text_item(host, f, kDimHost, true)) p.server_edit = true;
        return;
    }
    text_field("api_url", app.config.online.api_url, "", 250.0f);
    ImGui::SameLine();
    if (ImGui::Button("Default")) app.config.online.api_url = std::string(kDefaultApiUrl);
}

}  // namespace

void show_login_window(App& app, const Rect& page) {
    LoginPage& p = app.login;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    paint_hatched(dl, page);
    const float cx = page.center().x;
    const float top = page.min.y;

    // The product name in two colour runs.
    FontRef title = bold_font(30.0f);
    const std::string_view first = "Quell", rest = "mark";
    const float w1 = text_size(title, first).x, w2 = text_size(title, rest).x;
    const float x0 = cx - (w1 + w2) * 0.5f;
    paint_text(dl, title, ImVec2(x0, top + 70.0f), rgb(0xf0f0f0), first);
    paint_text(dl, title, ImVec2(x0 + w1, top + 70.0f), accent_color(), rest);
    FontRef by = bold_font(10.0f);
    const ImVec2 bs = text_size(by, "by Harrowfen");
    paint_text(dl, by, ImVec2(cx - bs.x * 0.5f, top + 116.0f - bs.y * 0.5f), col::kHint, "by Harrowfen");

    Flags flags;
    ImGui::SetCursorScreenPos(ImVec2(cx - 180.0f, top + 150.0f));
    {
        IdScope scope("login");
        Area area(360.0f);
        titled_card(p.register_mode ? "Create account" : "Sign in", [&] {
            fix_width(available_width());
            login_form_body(p, flags);
        });
        server_row(app);
    }

    FontRef foot = font_of(Family::Proportional, 9.5f);
    constexpr std::string_view kFooter = "Your login is kept only on this PC, encrypted for your Windows account.";
    const ImVec2 fs = text_size(foot, kFooter);
    paint_text(dl, foot, ImVec2(cx - fs.x * 0.5f, page.max.y - 14.0f - fs.y * 0.5f), col::kHint, kFooter);

    if (flags.submit) submit_login(app);
    if (flags.offline) app.login_state = LoginState{LoginState::Kind::Offline, std::nullopt};
}

}  // namespace qm
