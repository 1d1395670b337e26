// The sign-in page without its window: the form, the sign-in, session-check and logout
// jobs, and the changes their results make to the sign-in state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/job.hpp"
#include "online/online.hpp"

namespace qm {

inline constexpr std::string_view kSessionExpired = "Your session has expired - please sign in again.";
inline constexpr std::string_view kSavedLoginExpired = "Your saved login has expired - please sign in again.";

// Who is signed in. The App holds it, since the header, the sign-in page and the Cloud page
// all go by it; the sign-in page makes its changes.
struct LoginState {
    enum class Kind : uint8_t { SignedOut, SignedIn, Offline };
    Kind kind = Kind::SignedOut;
    std::optional<Session> session;  // while SignedIn

    bool signed_in() const { return kind == Kind::SignedIn && session.has_value(); }
    // The signed-in user's name; empty otherwise.
    const std::string& username() const;
};

struct LoginMsg {
    enum class Kind : uint8_t { Login, SessionCheck, LoggedOut };
    Kind kind = Kind::LoggedOut;
    std::optional<ApiResult<Session>> login;
    std::optional<ApiResult<User>> check;
    std::optional<std::string> checked_token;  // SessionCheck: the token it asked about
};

// What one finished sign-in job leaves for the window.
struct LoginOutcome {
    std::vector<Result<std::string>> reports;  // in the order they happened
    // The server refused the saved login: the session ends with this notice. The App ends
    // it, since that also starts the Cloud page afresh.
    std::optional<std::string> end_session;
};

// The checks of the sign-in form before a request; the notice text when refused.
std::optional<std::string> check_login_form(std::string_view username, std::string_view password,
                                            std::string_view confirm, bool register_mode);
// The host part of an API address: the text between the second and the third "/".
std::string api_host(std::string_view url);

class LoginPage {
public:
    LoginPage() : LoginPage(Channel<LoginMsg>::make()) {}

    // The form, edited in place by the window.
    std::string username;
    std::string password;
    std::string confirm;
    bool remember = true;
    bool server_edit = false;  // the server's address shows as a field
    std::string address_before_edit;  // the address as it was when its field was entered
    bool focus_given = false;  // the first field has had the keyboard since the page opened

    bool register_mode() const { return register_mode_; }
    // Between signing in and creating an account; a switch clears the notice.
    void set_register_mode(bool on);
    // Why the last request or the form's checks failed; shown under the form.
    const std::optional<std::string>& notice() const { return notice_; }
    // A sign-in request is under way.
    bool busy() const { return busy_; }
    // The last request found no working server (not reached, failing, or something else
    // answering in its place): the page offers to go on offline. A refusal does not.
    bool unreachable() const { return unreachable_; }

    // At start: a saved, unexpired login signs in at once, and a job asks the server about it.
    void restore_saved(LoginState& state, const OnlineLink& link);
    // The form's checks, then the sign-in job (without a token). False when refused (the
    // notice says why) or while a request runs.
    bool submit(const OnlineLink& link);
    // One finished job's result applied to the state and the form; none when nothing waits.
    std::optional<LoginOutcome> take_result(LoginState& state);
    // Signs out on this computer: the saved login is deleted and the sign-in page shows
    // with the notice and an empty password.
    void end_session(LoginState& state, std::optional<std::string> notice);
    // Tells the server that the link's session ends, without waiting for its answer.
    void logout(const OnlineLink& link);
    // "Continue offline": the tabs without the cloud.
    static void continue_offline(LoginState& state);

private:
    explicit LoginPage(std::pair<Channel<LoginMsg>::Sender, Channel<LoginMsg>::Receiver> ends)
        : sender_(std::move(ends.first)), receiver_(std::move(ends.second)) {}

    Channel<LoginMsg>::Sender sender_;
    Channel<LoginMsg>::Receiver receiver_;
    std::optional<std::string> notice_;
    bool register_mode_ = false;
    bool busy_ = false;
    bool unreachable_ = false;
};

}  // namespace qm
