// The saved login (session.bin, only ever written protected for this user) and the jobs
// that talk to the server about the session.
#include <chrono>

#include "settings/config.hpp"
#include "core/fs.hpp"
#include "core/text.hpp"
#include "online/online.hpp"
#include "platform/system.hpp"

namespace qm {

std::filesystem::path session_path() { return settings_dir() / "session.bin"; }

std::optional<Session> load_session(int64_t now_unix) {
    auto bytes = read_file(session_path());
    if (!bytes) return std::nullopt;
    auto plain = unprotect_data(*bytes);
    if (!plain) return std::nullopt;
    auto s = session_from_json(*plain);
    if (!s) return std::nullopt;
    // An expired file stays where it is.
    if (now_unix >= s->expires_at) return std::nullopt;
    return std::move(*s);
}

std::optional<Session> load_session() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return load_session(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

Status save_session(const Session& s) {
    auto protected_bytes = QM_TRY(protect_data(session_to_json(s)));
    QM_TRY_VOID(create_dir_all(settings_dir()));
    return add_context(write_file_atomic(session_path(), protected_bytes), "saving login");
}

void delete_session() { (void)remove_file(session_path()); }

const std::string& LoginState::username() const {
    static const std::string none;
    return signed_in() ? session->user.username : none;
}

void login_job(Channel<LoginMsg>::Sender tx, Repaint repaint, ApiClient client, std::string username,
               std::string password, bool register_mode, bool remember) {
    spawn_job<LoginMsg>(std::move(tx), std::move(repaint),
                        [client = std::move(client), username = std::move(username), password = std::move(password),
                         register_mode, remember] {
                            return LoginMsg{.kind = LoginMsg::Kind::Login,
                                            .login = register_mode ? api_register(client, username, password, remember)
                                                                   : api_login(client, username, password, remember)};
                        });
}

void session_check_job(Channel<LoginMsg>::Sender tx, Repaint repaint, ApiClient client) {
    spawn_job<LoginMsg>(std::move(tx), std::move(repaint), [client = std::move(client)] {
        return LoginMsg{.kind = LoginMsg::Kind::SessionCheck, .check = api_me(client), .checked_token = client.token};
    });
}

void logout_job(Channel<LoginMsg>::Sender tx, Repaint repaint, ApiClient client) {
    spawn_job<LoginMsg>(std::move(tx), std::move(repaint), [client = std::move(client)] {
        (void)api_logout(client);  // the local sign-out has already happened
        return LoginMsg{.kind = LoginMsg::Kind::LoggedOut};
    });
}

std::optional<std::string> check_login_form(std::string_view username, std::string_view password,
                                            std::string_view confirm, bool register_mode) {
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

}  // namespace qm
