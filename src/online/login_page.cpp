/*
 * Runs sign-in, session check and logout as background jobs, each sending one LoginMsg over the
 * page's channel, and applies their replies to the App's LoginState. submit checks the form, then
 * starts a login or register request without a token. restore_saved signs in from a saved session
 * at once and then asks the server whether that token is still accepted. take_result handles one
 * message per call. A successful login saves or deletes the stored session according to remember.
 * A rejected check ends the session only if the same token is still signed in. end_session clears
 * things locally, while logout only informs the server.
 */
#include "online/login_page.hpp"

#include <fmt/format.h>

#include "core/text.hpp"

namespace qm {

namespace {

// Job bodies; each sends one message and asks for a repaint.
void login_job(Channel<LoginMsg>::Sender tx, Repaint repaint, ApiClient client, std::string username,
               std::string password, bool register_mode, bool remember) {
    // On failure a Login message still arrives, carrying an unreachable error, so take_result
    // clears busy_ either way.
    spawn_job<LoginMsg>(std::move(tx), std::move(repaint),
                        [client = std::move(client), username = std::move(username), password = std::move(password),
                         register_mode, remember] {
                            return LoginMsg{.kind = LoginMsg::Kind::Login,
                                            .login = register_mode ? api_register(client, username, password, remember)
                                                                   : api_login(client, username, password, remember)};
                        },
                        [](std::string what) {
                            return LoginMsg{.kind = LoginMsg::Kind::Login, .login = ApiError::unreachable(std::move(what))};
                        });
}

void session_check_job(Channel<LoginMsg>::Sender tx, Repaint repaint, ApiClient client) {
    // The token is copied before the client moves into the job, so the failure message can still
    // name the token it was about.
    std::optional<std::string> token = client.token;
    spawn_job<LoginMsg>(
        std::move(tx), std::move(repaint),
        [client = std::move(client)] {
            return LoginMsg{.kind = LoginMsg::Kind::SessionCheck, .check = api_me(client), .checked_token = client.token};
        },
        // Not the server's refusal: the session stays.
        [token](std::string what) {
            return LoginMsg{.kind = LoginMsg::Kind::SessionCheck,
                            .check = ApiError::unreachable(std::move(what)),
                            .checked_token = token};
        });
}

void logout_job(Channel<LoginMsg>::Sender tx, Repaint repaint, ApiClient client) {
    spawn_job<LoginMsg>(
        std::move(tx), std::move(repaint),
        [client = std::move(client)] {
            (void)api_logout(client);  // the local sign-out has already happened
            return LoginMsg{.kind = LoginMsg::Kind::LoggedOut};
        },
        [](std::string) { return LoginMsg{.kind = LoginMsg::Kind::LoggedOut}; });
}

}  // namespace

const std::string& LoginState::username() const {
    // A static empty string keeps the returned reference valid while no one is signed in.
    static const std::string none;
    return signed_in() ? session->user.username : none;
}

std::optional<std::string> check_login_form(std::string_view username, std::string_view password,
                                            std::string_view confirm, bool register_mode) {
    // Only the username is trimmed for this test, so a password of spaces passes. Register mode
    // counts length in bytes (at least 8) and needs confirm to match; sign-in ignores confirm.
    if (trim(username).empty() || password.empty()) return "Enter a username and password.";
    if (register_mode) {
        if (password.size() < 8) return "Choose a password with at least 8 characters.";
        if (password != confirm) return "The passwords don't match.";
    }
    return std::nullopt;
}

std::string api_host(std::string_view url) {
    // The third piece when split at every "/".
    size_t start = 0;
    for (int i = 0; i < 2; ++i) {
        size_t slash = url.find('/', start);
        if (slash == std::string_view::npos) return {};
        start = slash + 1;
    }
    size_t end = url.find('/', start);
    return std::string(url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

void LoginPage::set_register_mode(bool on) {
    // Choosing the mode already set keeps the notice.
    if (register_mode_ == on) return;
    register_mode_ = on;
    notice_.reset();
}

void LoginPage::restore_saved(LoginState& state, const OnlineLink& link) {
    std::optional<Session> s = load_session();
    if (!s) return;
    // The state becomes SignedIn before the server answers, so the app is usable at once; only a
    // later rejection of this same token ends it.
    ApiClient client = new_api_client(link.api_url, s->token, link.http);
    state = LoginState{LoginState::Kind::SignedIn, std::move(s)};
    session_check_job(sender_, link.repaint, std::move(client));
}

bool LoginPage::submit(const OnlineLink& link) {
    // busy_ stays set until the Login reply, which blocks a second submit.
    if (busy_) return false;
    if (auto refused = check_login_form(username, password, confirm, register_mode_)) {
        notice_ = std::move(*refused);
        return false;
    }
    busy_ = true;
    notice_.reset();
    // The username is sent trimmed, while the password is sent exactly as typed.
    login_job(sender_, link.repaint, new_api_client(link.api_url, std::nullopt, link.http),
              std::string(trim(username)), password, register_mode_, remember);
    return true;
}

std::optional<LoginOutcome> LoginPage::take_result(LoginState& state) {
    std::optional<LoginMsg> m = receiver_.try_recv();
    if (!m) return std::nullopt;
    LoginOutcome out;
    switch (m->kind) {
    case LoginMsg::Kind::Login: {
        if (!m->login) break;
        if (auto* e = std::get_if<ApiError>(&*m->login)) {
            busy_ = false;
            unreachable_ = e->server_unavailable();
            notice_ = e->display();
            break;
        }
        Session s = std::get<Session>(std::move(*m->login));
        busy_ = false;
        notice_.reset();
        password.clear();
        confirm.clear();
        // A failed save still completes the sign-in; it only adds an error report ahead of the
        // welcome.
        if (remember) {
            if (Status st = save_session(s); !st)
                out.reports.push_back(Error(fmt::format("Couldn't remember the login: {}", st.error().display())));
        } else {
            // An older saved login must not come back at the next start.
            delete_session();
        }
        // The welcome is built before s is moved into the state.
        std::string welcome = fmt::format("Welcome, {}!", s.user.username);
        state = LoginState{LoginState::Kind::SignedIn, std::move(s)};
        out.reports.emplace_back(std::move(welcome));
        break;
    }
    case LoginMsg::Kind::SessionCheck:
        if (m->check) {
            // A rejection ends only the session it was asked about, not one signed in since.
            const bool same = state.signed_in() && state.session->token == m->checked_token;
            if (auto* e = std::get_if<ApiError>(&*m->check); e && e->is_session_rejected() && same)
                out.end_session = std::string(kSavedLoginExpired);
        }
        break;
    case LoginMsg::Kind::LoggedOut:
        break;
    }
    return out;
}

void LoginPage::end_session(LoginState& state, std::optional<std::string> notice) {
    // The saved login is deleted even if none was in use. Clearing focus_given lets the first
    // field take the keyboard again.
    delete_session();
    state = LoginState{};
    password.clear();
    confirm.clear();
    notice_ = std::move(notice);
    focus_given = false;
}

void LoginPage::logout(const OnlineLink& link) { logout_job(sender_, link.repaint, link.client()); }

// Offline has no session, so signed_in() is false and username() is empty.
void LoginPage::continue_offline(LoginState& state) { state = LoginState{LoginState::Kind::Offline, std::nullopt}; }

}  // namespace qm
